// The simulated fingerprint scanner: its matcher on generated fingers, the
// queue folder, the settings that choose it, and the generator program.
#include "devices/fpscanner/fingergen.h"
#include "devices/fpscanner/fpsettings.h"
#include "devices/fpscanner/fpsim.h"
#include "devices/fpscanner/fptemplate.h"
#include "tests/platform/progresswait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace zq::fp;

namespace {
using Tpl = std::array<char, kTemplateSize>;

// A helper that returns a value cannot use QVERIFY, so an image without a template ends the whole
// program; callers can rely on the result being usable.
Tpl templateOf(const FpImage &img)
{
    Tpl t{};
    if (!makeTemplate(img, t.data()))
        qFatal("no template");
    return t;
}

// The file name decides when the scanner takes the image. mkpath also succeeds when the folder is
// already there.
void queueImage(const SimScanner &s, const FpImage &img, const QString &name)
{
    QVERIFY(QDir().mkpath(s.queueFolder()));
    QVERIFY(saveImageFile(img, QDir(s.queueFolder()).filePath(name)));
}
} // namespace

// The slots share no state: the matcher tests work in memory, the others each on a temporary
// folder of their own.
class TestFpScanner : public QObject
{
    Q_OBJECT

private slots:
    void matcherTellsFingersApart()
    {
        // Every new capture of a finger matches its template; no capture of
        // another finger comes near the threshold.
        constexpr int kFingers = 24;
        // Filled in order from finger 1, so finger f is found at index f - 1.
        std::vector<Tpl> tpls;
        for (int f = 1; f <= kFingers; ++f)
            tpls.push_back(templateOf(fingerCapture(f, 1)));
        for (int f = 1; f <= kFingers; ++f) {
            // The templates come from capture 1, so a match here is between two different images
            // of a finger and not an image with itself.
            for (quint32 c : {2u, 7u}) {
                const ImageProbe probe(fingerCapture(f, c));
                QVERIFY2(probe.matches(tpls[f - 1].data()), qPrintable(QStringLiteral("finger %1").arg(f)));
                // Other fingers are compared for capture 2 only, which makes 24 x 23 = 552 scores
                // instead of twice that.
                if (c != 2)
                    continue;
                for (int g = 1; g <= kFingers; ++g) {
                    // The score must stay 0.15 below the threshold, not just under it, so a
                    // matcher that begins to mix fingers up fails here before it reports a false
                    // match.
                    if (g != f)
                        QVERIFY2(probe.score(tpls[g - 1].data()) < ImageProbe::kMatchThreshold - 0.15,
                                 qPrintable(QStringLiteral("finger %1 against %2").arg(f).arg(g)));
                }
            }
        }
    }

    void blankAndUnwrittenNeverMatch()
    {
        Tpl unused{};
        QVERIFY(!makeTemplate(blankImage(), unused.data()));
        QVERIFY(isBlankImage(blankImage()));
        QVERIFY(!isBlankImage(fingerCapture(3, 1)));

        const Tpl good = templateOf(fingerCapture(3, 1));
        QVERIFY(isValidTemplate(good.data()));
        QCOMPARE(QByteArray(good.data(), 4), QByteArray("ZQFP"));
        Tpl damaged = good;
        // Flips a single bit well past the four-byte tag at the start, so refusing this template
        // takes a check of the data behind the tag.
        damaged[400] = char(damaged[400] ^ 0x40);
        const Tpl zeros{};

        const ImageProbe same(fingerCapture(3, 2));
        // Shown to match the intact template first; the refusals below are then due to the
        // templates and not to the probe.
        QVERIFY(same.matches(good.data()));
        QVERIFY(!same.matches(damaged.data()));
        QVERIFY(!same.matches(zeros.data()));
        QVERIFY(!ImageProbe(blankImage()).matches(good.data()));
    }

    void queueFolderFeedsTheScanner()
    {
        QTemporaryDir dir;
        SimScanner s(dir.filePath(QStringLiteral("fpscan")));
        quint8 h = 0;
        // Here 0 means found and 1 not found, the reverse of GetImageWait and the flags, where 1
        // is success.
        QCOMPARE(s.ScannforDevice(1, h), qint16(0));
        QCOMPARE(h, SimScanner::kHandle);
        QVERIFY(QFileInfo(s.queueFolder()).isDir());

        // Nothing taken yet: no template, no match; an empty queue waits its time and gives 0.
        Tpl tpl{};
        // Starts at 1 so that the 0 checked below must have been written by CreateTemplate.
        qint16 flag = 1;
        s.CreateTemplate(h, tpl.data(), flag);
        QCOMPARE(flag, qint16(0));
        FpImage img{};
        QCOMPARE(s.GetImageWait(h, img.data(), 30), qint16(0));

        // Name order; a file that is no image is moved aside and skipped.
        queueImage(s, fingerCapture(5, 2), QStringLiteral("b.png"));
        // Queued after b.png but due before it, so the order of taking has to come from the names
        // and not from the time of writing.
        queueImage(s, fingerCapture(5, 1), QStringLiteral("a.png"));
        QFile junk(QDir(s.queueFolder()).filePath(QStringLiteral("0.png")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not an image");
        // Closing puts the text on disk before the scanner looks at the file.
        junk.close();

        // "0.png" sorts first, so this one call meets the junk file, sets it aside and still
        // returns a.png with 1.
        QCOMPARE(s.GetImageWait(h, img.data(), 100), qint16(1));
        QVERIFY(img == fingerCapture(5, 1));
        s.CreateTemplate(h, tpl.data(), flag);
        QCOMPARE(flag, qint16(1));
        QVERIFY(tpl == templateOf(fingerCapture(5, 1)));
        QCOMPARE(s.GetImageWait(h, img.data(), 100), qint16(1));
        // The scanner compares the image it took last, b.png, with the template made from a.png:
        // two captures of finger 5.
        s.VerifyMatch(h, tpl.data(), flag);
        QCOMPARE(flag, qint16(1));

        QCOMPARE(QDir(s.queueFolder()).entryList(QDir::Files), QStringList());
        // Taken images keep their names in the taken folder; a file that could not be read gets
        // ".unreadable" added.
        QCOMPARE(QDir(s.takenFolder()).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("0.png.unreadable"), QStringLiteral("a.png"), QStringLiteral("b.png")}));
        // The entry for the junk file comes before the result of the call that met it, since that
        // call went on to a.png.
        QCOMPARE(s.trace(), (QStringList{QStringLiteral("ScannforDevice=0"), QStringLiteral("CreateTemplate=0"),
                                         QStringLiteral("GetImageWait=0"), QStringLiteral("unreadable 0.png"),
                                         QStringLiteral("GetImageWait=1 a.png"), QStringLiteral("CreateTemplate=1"),
                                         QStringLiteral("GetImageWait=1 b.png"), QStringLiteral("VerifyMatch=1")}));

        // A file of another size is scaled; a wrong handle takes nothing.
        QImage big(304, 400, QImage::Format_Grayscale8);
        // One even grey, because scaling leaves it at 200 everywhere; checking the first pixel is
        // then enough.
        big.fill(200);
        QVERIFY(big.save(QDir(s.queueFolder()).filePath(QStringLiteral("c.png"))));
        // c.png must survive this call, as the next one takes it. That one also shows that a
        // waiting time of 0 still takes a file already in the queue.
        QCOMPARE(s.GetImageWait(h + 1, img.data(), 0), qint16(0));
        QCOMPARE(s.GetImageWait(h, img.data(), 0), qint16(1));
        QCOMPARE(int(img[0]), 200);

        // Unplugged: not found, and nothing is taken.
        QFile plug(QDir(s.folder()).filePath(QStringLiteral("unplugged")));
        // The file stays empty; that it exists is what makes the scanner count as unplugged.
        QVERIFY(plug.open(QIODevice::WriteOnly));
        plug.close();
        QCOMPARE(s.ScannforDevice(1, h), qint16(1));
        queueImage(s, fingerCapture(5, 3), QStringLiteral("d.png"));
        QCOMPARE(s.GetImageWait(h, img.data(), 0), qint16(0));
    }

    void settingsChooseTheScanner_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("folder"); // relative to the program folder, or absolute
        QTest::newRow("no file") << QByteArray() << true << "fpscan";
        QTest::newRow("other sections") << QByteArray("[FILE]\r\nF_TEMPLATE=t.dat\r\n") << true << "fpscan";
        // Section and key are in mixed case and the path has a backslash: names are matched
        // regardless of case, and "scan\x" becomes "scan/x" under the program folder.
        QTest::newRow("own folder") << QByteArray("[devices]\r\nfp_scanner=sim\r\nFP_SIM_DIR=scan\\x\r\n") << true
                                    << "scan/x";
        QTest::newRow("absolute") << QByteArray("[DEVICES]\r\nFP_SIM_DIR=/tmp/zq-fp-abs\r\n") << true
                                  << "/tmp/zq-fp-abs";
        // NONE only makes the scanner not found; the folder setting keeps its default.
        QTest::newRow("none") << QByteArray("[DEVICES]\r\nFP_SCANNER=NONE\r\n") << false << "fpscan";
    }
    void settingsChooseTheScanner()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, found);
        QFETCH(QString, folder);
        QTemporaryDir dir;
        const QString iniPath = dir.filePath(QStringLiteral("ZQM2.ini"));
        // The "no file" row writes nothing, so the defaults are also tested with the ini file
        // missing.
        if (!ini.isEmpty()) {
            QFile f(iniPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini);
        }
        const FpScannerSettings s = readFpScannerSettings(iniPath, dir.path());
        // folder is this row's own copy, so replacing the backslashes in place changes nothing for
        // other rows.
        QCOMPARE(s.simFolder, QDir::cleanPath(QDir(dir.path()).absoluteFilePath(folder.replace('\\', '/'))));
        if (!s.simFolder.startsWith(dir.path()))
            return; // not created outside the test's folder
        quint8 h = 0;
        QCOMPARE(openFpScanner(s)->ScannforDevice(1, h) == 0, found);
    }

    void generatorMakesPairs()
    {
        const QString fpgen = QDir(qEnvironmentVariable("ZQ_BIN_DIR")).filePath(QStringLiteral("fpgen"));
        QTemporaryDir dir;
        // Gives the lines the program printed, one image path each. A timeout or a non-zero exit
        // code gives an empty list, which the size checks below then refuse.
        const auto run = [&](const QStringList &args) {
            QProcess p;
            p.start(fpgen, args);
            if (!p.waitForFinished(zq::test::kStallMs) || p.exitCode() != 0)
                return QStringList();
            return QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        };
        const QString queue = dir.filePath(QStringLiteral("queue"));
        const QStringList same = run({QStringLiteral("same"), queue, QStringLiteral("--finger"), QStringLiteral("4")});
        const QStringList other = run({QStringLiteral("other"), queue, QStringLiteral("--finger"), QStringLiteral("4")});
        const QStringList blank = run({QStringLiteral("blank"), queue});
        // The sizes are checked before the lists are indexed below; a failed QCOMPARE leaves the
        // slot, so a missing path is never read.
        QCOMPARE(same.size(), 2);
        QCOMPARE(other.size(), 2);
        QCOMPARE(blank.size(), 1);
        // Written in order: the queue takes them in the order they were made.
        QStringList all = same + other + blank;
        // Sorting must change nothing: the names have to rise from one run of the program to the
        // next, because the queue is taken by name.
        QStringList sorted = all;
        sorted.sort();
        QCOMPARE(sorted, all);
        // An unknown command must not print any path.
        QVERIFY(run({QStringLiteral("twice"), queue}).isEmpty());

        FpImage a{}, b{}, c{}, d{}, e{};
        for (auto [path, img] : {std::pair{same[0], &a}, {same[1], &b}, {other[0], &c}, {other[1], &d}, {blank[0], &e}})
            QVERIFY(loadImageFile(path, *img));
        // The "same" pair has to be two different images that still match; two copies of one image
        // would pass the match but prove nothing.
        QVERIFY(a != b);
        QVERIFY(ImageProbe(b).matches(templateOf(a).data()));
        QVERIFY(!ImageProbe(d).matches(templateOf(c).data()));
        QVERIFY(isBlankImage(e));
    }
};

QTEST_GUILESS_MAIN(TestFpScanner)
#include "test_fpscanner.moc"

