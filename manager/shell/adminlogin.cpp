#include "manager/shell/adminlogin.h"

#include "common/gateuserid.h"
#include "dbaccess/rdo_cntl.h"
#include "dbaccess/rowreader.h"
#include "manager/shell/public.h"

#include <QSqlDatabase>

namespace zq::shell {

namespace {
const QString kActiveAdmin = QStringLiteral("gauthority = 2 AND delete_flag = 0");
}

QString ActiveAdminOfCard(const QString &cardId)
{
    if (!zq::guser::isCardId(GetCardType(), cardId))
        return QString();
    rdo_cntl users;
    return users
        .ExecFunction(QStringLiteral("SELECT user_id FROM m_user WHERE guser_id = ? AND ") + kActiveAdmin, {cardId})
        .toString();
}

bool AdminLoginPossible()
{
    rdo_cntl fingers;
    // Re-opens a lost connection first; a connection that stays lost answers
    // nothing we could trust.
    const bool listed = fingers.ExecFunction(QStringLiteral("SELECT tpl_id FROM v_login_fptpl")).isValid();
    if (!rdo_cntl::IsConnected())
        throw zq::db::DbError(zq::db::ErrDatabase, QStringLiteral("データベースに接続できません。"));
    if (listed)
        return true;
    zq::db::RowReader admins(QSqlDatabase::database(rdo_cntl::ConnectionName(), false),
                             QStringLiteral("SELECT guser_id FROM m_user WHERE ") + kActiveAdmin);
    bool card = false;
    while (!card && admins.next())
        card = zq::guser::isCardId(GetCardType(), admins.text(0));
    admins.finish();
    return card;
}

} // namespace zq::shell
