#pragma once
// Who may log in to the manager as its operator. The start asks for the login
// exactly when someone could pass it, so both use these rules: an active
// administrator (gauthority 2, delete_flag 0) logs in with the card whose id
// is his guser_id, or with a finger whose template v_login_fptpl lists and
// the template file holds.
#include <QString>

namespace zq::shell {

// The user id of the active administrator who holds this card; empty when
// `cardId` is not a card id of the build's card type (a placeholder, an
// empty or malformed id never matches) or no such administrator holds it.
// The id reaches the statement only as a bound value. Throws zq::db::DbError
// when the database refuses the statement; a lost connection finds nobody.
QString ActiveAdminOfCard(const QString &cardId);

// At least one active administrator could log in: one holds a real card id,
// or v_login_fptpl lists a template whose record in the template file
// (g_TemplatePath) is written. A listed record that is missing or all zeros
// matches no finger. Throws zq::db::DbError when that cannot be told (a
// statement refused, the connection lost, the template file unreadable), so
// that the caller can ask for the login rather than open the manager to
// anyone. When it is false although templates are listed, `unusable` (if
// given) names them and why none can be used.
bool AdminLoginPossible(QString *unusable = nullptr);

} // namespace zq::shell
