// fpgen: finger images for the simulated scanner (see README.md).
//
//   fpgen same  DIR [--finger N] [--capture K]   two captures of finger N (K and K+1)
//   fpgen other DIR [--finger N] [--capture K]   capture K of finger N, then of finger N+1
//   fpgen one   DIR [--finger N] [--capture K]   one capture (K: a new one each call)
//   fpgen blank DIR                              an empty scanner glass
//
// The files are written in the order named, with names that sort after what
// DIR holds, each first under a hidden name and then renamed, so a scanner
// reading DIR never takes half a file. Prints the paths written.
#include "devices/fpscanner/fingergen.h"

#include <QDateTime>
#include <QDir>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: fpgen same|other|one|blank DIR [--finger N] [--capture K]\n");
    return 2;
}

bool writeImage(const QDir &dir, const zq::fp::FpImage &img, const QString &name)
{
    const QString hidden = dir.filePath(QLatin1Char('.') + name);
    const QString path = dir.filePath(name);
    if (!zq::fp::saveImageFile(img, hidden) || !QDir().rename(hidden, path)) {
        QFile::remove(hidden);
        std::fprintf(stderr, "fpgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() < 2)
        return usage();
    const QString what = args.takeFirst();
    const QDir dir(args.takeFirst());
    quint32 finger = 1;
    // Without --capture every call makes new captures.
    quint32 capture = quint32(QDateTime::currentMSecsSinceEpoch() % 1000000) * 2 + 1;
    while (args.size() >= 2) {
        bool ok = false;
        const quint32 value = args.at(1).toUInt(&ok);
        if (!ok)
            return usage();
        if (args.at(0) == QLatin1String("--finger"))
            finger = value;
        else if (args.at(0) == QLatin1String("--capture"))
            capture = value;
        else
            return usage();
        args.remove(0, 2);
    }
    if (!args.isEmpty())
        return usage();

    std::vector<std::pair<zq::fp::FpImage, QString>> images;
    const auto name = [](quint32 f, quint32 c) { return QStringLiteral("finger%1-capture%2").arg(f).arg(c); };
    if (what == QLatin1String("same")) {
        images.emplace_back(zq::fp::fingerCapture(finger, capture), name(finger, capture));
        images.emplace_back(zq::fp::fingerCapture(finger, capture + 1), name(finger, capture + 1));
    } else if (what == QLatin1String("other")) {
        images.emplace_back(zq::fp::fingerCapture(finger, capture), name(finger, capture));
        images.emplace_back(zq::fp::fingerCapture(finger + 1, capture), name(finger + 1, capture));
    } else if (what == QLatin1String("one")) {
        images.emplace_back(zq::fp::fingerCapture(finger, capture), name(finger, capture));
    } else if (what == QLatin1String("blank")) {
        images.emplace_back(zq::fp::blankImage(), QStringLiteral("blank"));
    } else {
        return usage();
    }
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "fpgen: cannot create %s\n", qPrintable(dir.path()));
        return 1;
    }
    // A stamp and a running number keep the queue order the writing order.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    int n = 0;
    for (const auto &[img, label] : images) {
        if (!writeImage(dir, img, QStringLiteral("%1-%2-%3.png").arg(stamp).arg(++n).arg(label)))
            return 1;
    }
    return 0;
}
