/*
 * Recognises a full disk by its error text and reports it once per shortage. g_reported is shared
 * by the whole process, so a success noted by one caller re-arms the report for all.
 */
#include "manager/shell/diskfull.h"

#include "manager/shell/errorlog.h"
#include "platform/ui/messagebox.h"

namespace zq::shell {

namespace {
constexpr int kDiskFullCode = 61;
bool g_reported = false;
} // namespace

bool IsDiskFullError(const QString &errorText)
{
    return errorText.contains(QLatin1String("database or disk is full"), Qt::CaseInsensitive)
        || errorText.contains(QLatin1String("No space left on device"), Qt::CaseInsensitive);
}

QString DiskFullMessage()
{
    return QStringLiteral("ディスクの空き容量が不足しているため、データベースに書き込めません。 空き容量を確保して下さい。");
}

bool NoteDiskFull(const QString &where, const QString &errorText, QWidget *parent, bool show)
{
    if (!IsDiskFullError(errorText))
        return false;
    // Still true, so the caller learns the cause although nothing is logged or shown again.
    if (g_reported)
        return true;
    // Set before the box opens, so a failure while it is up is not reported twice.
    g_reported = true;
    WriteErrorLog(kDiskFullCode, QStringLiteral("ディスク容量不足：%1: %2").arg(where, errorText));
    if (show)
        zq::msgBox(DiskFullMessage(), zq::MsgIcon::Critical, zq::MsgButtons::Ok, parent);
    return true;
}

void NoteWriteSucceeded()
{
    g_reported = false;
}

} // namespace zq::shell
