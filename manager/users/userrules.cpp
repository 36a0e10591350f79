/*
 * Checks a user's input and changes the stored user. CheckUser runs the field checks and then
 * CheckAuthType, stops at the first failure, and UserCheckMessage gives its text; neither reads
 * the database. The UserRules methods that write hand their statements as a lambda to
 * runAsOneUnit, so that a refused statement or a DbError undoes the whole change. Save and
 * SaveChangedCredentials share saveUser, and Revive asks CardHolder about the card inside its own
 * unit.
 */
#include "manager/users/userrules.h"

#include "common/digits.h"
#include "common/gateuserid.h"
#include "dbaccess/rdo_cntl.h"
#include "manager/shell/dbfailure.h"

#include <QVariant>

#include <functional>

namespace zq::users {

namespace {

constexpr int kUserIdDigits = 10;

// An empty text is bound as SQL NULL, which the coalesce and the date columns in saveUser rely on.
QVariant orNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Runs `work` as one unit on the shared connection: committed when it
// answers true, otherwise rolled back, the database's reason logged for the
// user `userId` and kept in `why` (when given). True when committed.
bool runAsOneUnit(const QString &userId, const std::function<bool(rdo_cntl &)> &work, zq::shell::DbReason *why)
{
    rdo_cntl db;
    zq::shell::DbReason reason;
    try {
        db.BeginTrans();
        if (work(db)) {
            db.CommitTrans();
            return true;
        }
        // The reason is read before RollbackTrans, a further call on the same object, so that the
        // refused statement is what gets reported.
        reason = zq::shell::ReasonOf(db);
        db.RollbackTrans();
    } catch (const zq::db::DbError &e) {
        // A reason already present means that work was refused and the rollback then threw; the
        // first cause is kept.
        if (reason.text.isEmpty())
            reason = zq::shell::ReasonOf(e);
        // BeginTrans, the work, CommitTrans or the rollback above may have thrown, so a unit may
        // or may not be open here. A second failure must not leave this function, which reports by
        // returning false.
        try {
            db.RollbackTrans();
        } catch (const zq::db::DbError &) {
            // nothing was begun
        }
    }
    zq::shell::LogDbFailure(QStringLiteral("m_user user_id = ") + userId, reason);
    if (why)
        *why = reason;
    return false;
}

bool saveUser(rdo_cntl &db, const UserRecord &u)
{
    // The values follow the order of the placeholders, with the user id last for the WHERE. An
    // empty department arrives as NULL and coalesce keeps the stored emp_id, while an empty date
    // does overwrite its column with NULL.
    return db.Execute(QStringLiteral("UPDATE m_user SET user_name = ?, user_yomi = ?, user_bikou = ?, "
                                     "emp_id = coalesce(?, emp_id), guser_id = ?, gauth_type = ?, gauthority = ?, "
                                     "delete_flag = ?, regist_dt = ?, refix_dt = ? WHERE user_id = ?"),
                      {u.name, u.yomi, u.bikou, orNull(u.empId), u.guserId, u.gauthType, u.gauthority, u.deleteFlag,
                       orNull(u.registDt), orNull(u.refixDt), u.userId});
}

} // namespace

// The order decides which failure is told: with both boxes ticked, no finger enrolled and no card
// held, the answer is 1, and 2 comes up once a finger is enrolled. With neither ticked, 3 is given
// if at least one permission is shown.
int CheckAuthType(const AuthSupport &auth)
{
    if (auth.fingerprint && auth.fingerCount == 0)
        return 1;
    if (auth.card && !auth.holdsCard)
        return 2;
    if (auth.permitsShown > 0 && !auth.fingerprint && !auth.card)
        return 3;
    return 0;
}

UserCheck CheckUser(const UserRecord &user, const AuthSupport &auth)
{
    if (user.userId.isEmpty())
        return UserCheck::NoId;
    // Only an id the gates and the services can use.
    if (!IsFixedDigitId(user.userId, kUserIdDigits))
        return UserCheck::BadId;
    if (user.name.isEmpty())
        return UserCheck::NoName;
    if (user.yomi.isEmpty())
        return UserCheck::NoYomi;
    if (user.empId.isEmpty())
        return UserCheck::NoDepartment;
    switch (CheckAuthType(auth)) {
    case 1:
        return UserCheck::NoFingers;
    case 2:
        return UserCheck::NoCard;
    case 3:
        return UserCheck::NoAuthWithPermits;
    default:
        return UserCheck::Ok;
    }
}

QString UserCheckMessage(UserCheck check)
{
    switch (check) {
    case UserCheck::Ok:
        return QString();
    case UserCheck::NoId:
        return QStringLiteral("ユーザIDを入力してください。");
    case UserCheck::BadId:
        return QStringLiteral("ユーザIDを正しく入力してください。");
    case UserCheck::NoName:
        return QStringLiteral("ユーザ名を入力してください。");
    case UserCheck::NoYomi:
        return QStringLiteral("ユーザ名（ローマ字）を入力してください。");
    case UserCheck::NoDepartment:
        return QStringLiteral("部署名を選択してください。");
    case UserCheck::NoFingers:
        return QStringLiteral("指紋認証を行う為には、指紋の登録が必要です。");
    case UserCheck::NoCard:
        return QStringLiteral("ICカードで認証する為には、ICカードの登録が必要です。");
    case UserCheck::NoAuthWithPermits:
        return QStringLiteral("通行を許可されたゲートがあります。認証方法を指定してください。");
    }
    // Reached only by a value outside the enumeration. Having no default label lets the compiler
    // warn when a new check lacks its message.
    return QString();
}

UserRules::UserRules(qint16 cardType)
    : m_cardType(cardType)
{
}

bool UserRules::Save(const UserRecord &user, zq::shell::DbReason *why) const
{
    return runAsOneUnit(user.userId, [&](rdo_cntl &db) { return saveUser(db, user); }, why);
}

bool UserRules::SaveChangedCredentials(const UserRecord &user, zq::shell::DbReason *why) const
{
    // The && skips the marking when the save is refused, and a refused marking undoes the save.
    // Rows whose sync_flag is not 0 keep their value.
    return runAsOneUnit(user.userId, [&](rdo_cntl &db) {
        return saveUser(db, user)
               && db.Execute(QStringLiteral("UPDATE t_gate_permit SET sync_flag = 2 WHERE user_id = ? AND "
                                            "sync_flag = 0"),
                             {user.userId});
    }, why);
}

Revival UserRules::Revive(const UserRecord &user, const QString &today, zq::shell::DbReason *why) const
{
    Revival r;
    // Working copies, as `user` is const: the lambda changes them when the card is taken, and the
    // UPDATE writes them in either case.
    QString card = user.guserId;
    int authType = user.gauthType.toInt();
    r.revived = runAsOneUnit(user.userId, [&](rdo_cntl &db) {
        // A placeholder id stands for no card, so only a real card is looked up with other users.
        if (zq::guser::holdsCard(m_cardType, card)) {
            r.cardTakenBy = CardHolder(card, user.userId);
            if (!r.cardTakenBy.isEmpty()) {
                card = zq::guser::placeholderId(m_cardType, user.userId);
                // Clears the card bit and leaves the fingerprint bit: 3 becomes 1, 2 becomes 0 and
                // 1 stays 1.
                authType &= ~2;
            }
        }
        return db.Execute(QStringLiteral("UPDATE m_user SET delete_flag = 0, refix_dt = ?, guser_id = ?, "
                                         "gauth_type = ? WHERE user_id = ?"),
                          {today, card, authType, user.userId});
    }, why);
    // After a rollback the card was not replaced, so the caller must not be told of a refused
    // card.
    if (!r.revived)
        r.cardTakenBy.clear();
    return r;
}

bool UserRules::Delete(const QString &userId, zq::shell::DbReason *why) const
{
    return runAsOneUnit(userId, [&](rdo_cntl &db) {
        // The rows that refer to the user go before the m_user record, and the first refusal ends
        // the loop and undoes the earlier deletions. A table name cannot be a bound value, so it
        // is put into the text from this fixed list.
        for (const char *table : {"t_gate_permit", "l_fptpl", "m_user"})
            if (!db.Execute(QStringLiteral("DELETE FROM %1 WHERE user_id = ?").arg(QLatin1String(table)), {userId}))
                return false;
        return true;
    }, why);
}

// Deleted users do not count as holders, so their cards can be given out again. A DbError is not
// caught here: in Revive it reaches runAsOneUnit, elsewhere the caller.
QString UserRules::CardHolder(const QString &card, const QString &userId) const
{
    rdo_cntl db;
    return db.ExecFunction(QStringLiteral("SELECT user_id FROM m_user WHERE guser_id = ? AND user_id <> ? AND "
                                          "delete_flag = 0"),
                           {card, userId})
        .toString();
}

int UserRules::PermitCount(const QString &userId) const
{
    if (userId.isEmpty())
        return 0;
    rdo_cntl db;
    return db.ExecFunction(QStringLiteral("SELECT count(*) FROM t_gate_permit WHERE user_id = ?"), {userId}).toInt();
}

} // namespace zq::users
