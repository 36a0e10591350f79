#pragma once
// A statement the database refused, told in one way by every screen and
// dialog: one error-log line with the driver's number and reason after what
// was being written or read, and the operator's message in Japanese with the
// reason on the line after it where the screen shows one.
#include <QString>
#include <QtGlobal>

class QWidget;
class rdo_cntl;

namespace zq::db {
class DbError;
}

namespace zq::shell {

// Why the database refused: the driver's number and its reason.
struct DbReason
{
    qint32 code = 0;
    QString text;
};

// The reason of the last write `db` refused (LastWriteError, or errMsg for
// an insert refused as a duplicate), and of an error a read or a statement
// threw.
DbReason ReasonOf(const rdo_cntl &db);
DbReason ReasonOf(const zq::db::DbError &error);

// One error-log line: the driver's number, then "<what>: <reason>". `what`
// names the table and the record ("m_gate gate_id = 00002").
void LogDbFailure(const QString &what, const DbReason &reason);

// The operator's message with the reason on its own line after it (the
// message alone when there is no reason).
QString WithReason(const QString &message, const QString &reason);

// A refused write of a screen: logged (LogDbFailure), and the text of the
// operator's message box: `message` ("登録に失敗しました。",
// "更新に失敗しました。", "削除に失敗しました。") with the reason after it, so
// the operator knows why (a duplicate, the database held by another program).
QString LoggedFailureText(const QString &what, const DbReason &reason, const QString &message);

// The reason of a failure that was caught inside a handler and shown to the
// operator as our own message box text: "データベースの処理に失敗しました。"
// and the reason.
QString DbFailureText(const DbReason &reason);

} // namespace zq::shell
