#include "devices/fpscanner/fpsim.h"

#include "devices/fpscanner/fingergen.h"
#include "devices/fpscanner/fptemplate.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace zq::fp {
namespace {
constexpr int kPollMs = 20;

// A name in `dir` that is not taken yet: "a.png", "a~1.png", "a~2.png" ...
QString freeName(const QDir &dir, const QString &name)
{
    if (!dir.exists(name))
        return name;
    const QFileInfo fi(name);
    const QString suffix = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    for (int i = 1;; ++i) {
        const QString candidate = fi.completeBaseName() + QLatin1Char('~') + QString::number(i) + suffix;
        if (!dir.exists(candidate))
            return candidate;
    }
}
} // namespace

SimScanner::SimScanner(const QString &folder) : m_folder(folder) {}

SimScanner::~SimScanner() = default;

QString SimScanner::queueFolder() const { return QDir(m_folder).filePath(QStringLiteral("queue")); }
QString SimScanner::takenFolder() const { return QDir(m_folder).filePath(QStringLiteral("taken")); }

qint16 SimScanner::ScannforDevice(quint8 n, quint8 &hDev)
{
    const QDir dir(m_folder);
    m_found = n == 1 && !dir.exists(QStringLiteral("unplugged")) && dir.mkpath(QStringLiteral("queue"))
              && dir.mkpath(QStringLiteral("taken"));
    if (m_found)
        hDev = kHandle;
    const qint16 result = m_found ? 0 : 1;
    m_trace << QStringLiteral("ScannforDevice=%1").arg(result);
    return result;
}

bool SimScanner::takeNext(FpImage &image, QString *name)
{
    QDir queue(queueFolder());
    // Names starting with "." are files still being written (fpgen writes
    // ".name" and renames it when complete).
    const QStringList files = queue.entryList(QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const bool ok = loadImageFile(queue.filePath(file), image);
        const QDir taken(takenFolder());
        const QString aside = freeName(taken, ok ? file : file + QStringLiteral(".unreadable"));
        QDir().rename(queue.filePath(file), taken.filePath(aside));
        if (ok) {
            *name = file;
            return true;
        }
        m_trace << QStringLiteral("unreadable %1").arg(file);
    }
    return false;
}

qint16 SimScanner::GetImageWait(quint8 hDev, quint8 *image, qint32 waitMs)
{
    if (!m_found || hDev != kHandle) {
        m_trace << QStringLiteral("GetImageWait=0 no scanner");
        return 0;
    }
    const QDeadlineTimer deadline(std::max(0, waitMs));
    FpImage taken;
    QString name;
    for (;;) {
        if (takeNext(taken, &name)) {
            std::copy(taken.begin(), taken.end(), image);
            m_last = taken;
            m_hasLast = true;
            m_probe.reset();
            m_trace << QStringLiteral("GetImageWait=1 %1").arg(name);
            return 1;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(std::min<qint64>(kPollMs, std::max<qint64>(1, deadline.remainingTime())));
    }
    m_trace << QStringLiteral("GetImageWait=0");
    return 0;
}

qint16 SimScanner::CreateTemplate(quint8 hDev, char *tpl, qint16 &flag)
{
    flag = (m_found && hDev == kHandle && m_hasLast && makeTemplate(m_last, tpl)) ? 1 : 0;
    m_trace << QStringLiteral("CreateTemplate=%1").arg(flag);
    return flag ? 0 : 1;
}

const ImageProbe &SimScanner::probe()
{
    if (!m_probe)
        m_probe = std::make_unique<ImageProbe>(m_last);
    return *m_probe;
}

qint16 SimScanner::VerifyMatch(quint8 hDev, const char *tpl, qint16 &flag)
{
    flag = (m_found && hDev == kHandle && m_hasLast && probe().matches(tpl)) ? 1 : 0;
    m_trace << QStringLiteral("VerifyMatch=%1").arg(flag);
    return flag ? 0 : 1;
}

} // namespace zq::fp
