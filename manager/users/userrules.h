#pragma once
// The user master's rules on the stored users, apart from the screen that
// shows them (as the log service stands apart from its window): what a user
// must hold to be saved, the save, the revival of an id used before and the
// deletion, each as one unit, and a change of the user's credentials saved
// together with the marking of the user's permissions for sending again. The
// screen turns the outcomes into its messages and shows the result.
#include <QString>

namespace zq::shell {
struct DbReason;
}

namespace zq::users {

// A user of m_user as the screen shows it, column by column, as text.
struct UserRecord
{
    QString userId;    // ten digits
    QString name;      // user_name
    QString yomi;      // user_yomi
    QString bikou;     // user_bikou
    QString empId;     // "00000" form; empty: no department chosen
    QString guserId;   // the card id, or the placeholder of a user without one
    QString gauthType; // "0" to "3": 1 fingerprint, 2 IC card
    QString gauthority;
    QString deleteFlag;
    QString registDt; // "yyyy/MM/dd"; empty: none
    QString refixDt;
};

// The ticks of the authentication boxes and what backs them.
struct AuthSupport
{
    bool fingerprint = false; // "指紋" ticked
    bool card = false;        // "ＩＣカード" ticked
    int fingerCount = 0;      // the user's enrolled fingers
    bool holdsCard = false;   // the user holds a real card id
    int permitsShown = 0;     // rows of the permission list as shown
};

// The first check a user fails, in the order the screen asks them.
enum class UserCheck {
    Ok,
    NoId,              // "ユーザIDを入力してください。"
    BadId,             // not ten digits
    NoName,
    NoYomi,
    NoDepartment,
    NoFingers,         // fingerprint ticked, no finger enrolled
    NoCard,            // card ticked, no card held
    NoAuthWithPermits, // neither ticked while a permission is shown
};

// 1, 2 or 3 for the last three checks above, 0 when the ticks stand.
int CheckAuthType(const AuthSupport &auth);
UserCheck CheckUser(const UserRecord &user, const AuthSupport &auth);
// The message of a failed check ("" for Ok).
QString UserCheckMessage(UserCheck check);

// The outcome of a revival.
struct Revival
{
    bool revived = false;
    // The live user who holds the card the revived user had (it was refused).
    QString cardTakenBy;
};

class UserRules
{
public:
    explicit UserRules(qint16 cardType);

    // A unit the database refused is rolled back and logged with the
    // database's reason, which `why` (when given) receives for the
    // operator's message.

    // Writes every column of `user` (an empty registration date as none, an
    // empty department as it was). False when the database refused it.
    bool Save(const UserRecord &user, zq::shell::DbReason *why = nullptr) const;
    // A change of the user's credentials: the save and the marking of the
    // user's permissions in step (0) as changed (2), as one unit.
    bool SaveChangedCredentials(const UserRecord &user, zq::shell::DbReason *why = nullptr) const;
    // Makes the deleted user live again with the refix date `today`, as one
    // unit; a card another live user holds now is refused: the user gets the
    // placeholder and loses card authentication. The department stays as
    // stored, also one that is gone.
    Revival Revive(const UserRecord &user, const QString &today, zq::shell::DbReason *why = nullptr) const;
    // The user's permissions, fingers and record, together or not at all.
    bool Delete(const QString &userId, zq::shell::DbReason *why = nullptr) const;
    // The live user other than `userId` who holds `card`, or empty.
    QString CardHolder(const QString &card, const QString &userId) const;
    // The user's permission rows, whatever their gate or state.
    int PermitCount(const QString &userId) const;

private:
    qint16 m_cardType;
};

} // namespace zq::users
