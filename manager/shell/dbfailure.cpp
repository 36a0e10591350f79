#include "manager/shell/dbfailure.h"

#include "dbaccess/dblogin.h"
#include "dbaccess/rdo_cntl.h"
#include "manager/shell/errorlog.h"

namespace zq::shell {

DbReason ReasonOf(const rdo_cntl &db)
{
    // An insert refused as a duplicate ran no statement: its reason is errMsg.
    if (db.LastWriteError().isEmpty())
        return {0, db.errMsg().toString()};
    return {db.LastWriteCode(), db.LastWriteError()};
}

DbReason ReasonOf(const zq::db::DbError &error)
{
    return {error.number(), error.text()};
}

void LogDbFailure(const QString &what, const DbReason &reason)
{
    // A failure without a number of the driver's still gets one that says
    // "the database", never 0 (which reads as "no error").
    const qint32 code = reason.code != 0 ? reason.code : qint32(zq::db::ErrDatabase);
    const QString why = reason.text.isEmpty() ? QStringLiteral("(no reason given)") : reason.text;
    WriteErrorLog(code, what.isEmpty() ? why : what + QStringLiteral(": ") + why);
}

QString WithReason(const QString &message, const QString &reason)
{
    return reason.isEmpty() ? message : message + QLatin1Char('\n') + reason;
}

QString LoggedFailureText(const QString &what, const DbReason &reason, const QString &message)
{
    LogDbFailure(what, reason);
    return WithReason(message, reason.text);
}

QString DbFailureText(const DbReason &reason)
{
    return WithReason(QStringLiteral("データベースの処理に失敗しました。"), reason.text);
}

} // namespace zq::shell
