/*
 * Decides whether an operator login can succeed and which administrator a card belongs to.
 * AdminLoginPossible tries the listed fingerprint templates first, then the cards, and throws only
 * when neither gave a yes and the template file could not be read. Both public functions use the
 * same administrator condition and the same card check, so they agree on which cards count.
 */
#include "manager/shell/adminlogin.h"

#include "common/gateuserid.h"
#include "common/tplfile.h"
#include "dbaccess/boundstatement.h"
#include "dbaccess/rdo_cntl.h"
#include "dbaccess/rowreader.h"
#include "manager/shell/inifile.h"
#include "manager/shell/public.h"

namespace zq::shell {

namespace {
const QString kActiveAdmin = QStringLiteral("gauthority = 2 AND delete_flag = 0");
}

QString ActiveAdminOfCard(const QString &cardId)
{
    // Checked before any database access, so a placeholder stored as guser_id cannot be matched by
    // presenting the same text.
    if (!zq::guser::isCardId(GetCardType(), cardId))
        return QString();
    rdo_cntl users;
    return users
        .ExecFunction(QStringLiteral("SELECT user_id FROM m_user WHERE guser_id = ? AND ") + kActiveAdmin, {cardId})
        .toString();
}

namespace {
// The first value of every row, copied out; the statement is finished.
QStringList columnOf(const QString &sql)
{
    zq::db::RowReader rows(zq::db::SharedConnection(), sql);
    QStringList values;
    while (rows.next())
        values << rows.text(0);
    rows.finish();
    return values;
}

// Unknown is kept apart from NoneUsable because an unreadable record might hold a usable finger;
// the caller must not take it as a no.
enum class Fingers { Usable, NoneUsable, Unknown };

// Whether a listed template could identify a finger: its record is written.
// `why` says which were not usable, or why the file could not be read.
Fingers listedFingers(const QStringList &listed, QString *why)
{
    zq::TplData file;
    file.InitTplFile(g_TemplatePath);
    QStringList missing, blank;
    QString unreadable;
    for (const QString &value : listed) {
        qint16 id = qint16(zq::TemplateIdOf(value));
        // Id 0 counts as no template. If every listed value ends here, the reason becomes the "no
        // valid tpl_id" text below.
        if (id == 0)
            continue;
        zq::FpTemplate tpl;
        if (file.GetTplData(id, tpl) == zq::TplData::Done) {
            // One written record is enough, so the search ends here, even if an earlier record
            // could not be read.
            if (!zq::IsBlankRecord(tpl))
                return Fingers::Usable;
            blank << QString::number(id);
        } else if (file.lastMissing()) {
            missing << QString::number(id);
        } else if (unreadable.isEmpty()) {
            unreadable = file.lastError();
        }
    }
    // Outranks the missing and blank records: with even one record unread, "none usable" is not
    // proven.
    if (!unreadable.isEmpty()) {
        *why = QStringLiteral("テンプレートファイルを読めません：") + unreadable;
        return Fingers::Unknown;
    }
    QStringList parts;
    if (!missing.isEmpty())
        parts << QStringLiteral("記録なし tpl_id %1").arg(missing.join(QLatin1Char(',')));
    if (!blank.isEmpty())
        parts << QStringLiteral("記録が空 tpl_id %1").arg(blank.join(QLatin1Char(',')));
    if (parts.isEmpty())
        parts << QStringLiteral("有効な tpl_id なし");
    *why = QStringLiteral("管理者の指紋テンプレートが使えません（%1：%2）")
               .arg(parts.join(QStringLiteral("、")), file.tplFilePath());
    return Fingers::NoneUsable;
}
} // namespace

bool AdminLoginPossible(QString *unusable)
{
    rdo_cntl probe;
    // Re-opens a lost connection first; a connection that stays lost answers
    // nothing we could trust.
    probe.ExecFunction(QStringLiteral("SELECT tpl_id FROM v_login_fptpl"));
    // The probe's value is ignored; only the connection state after it matters. Without this check
    // a lost connection could pass for an empty list, and so for "nobody can log in".
    if (!rdo_cntl::IsConnected())
        throw zq::db::DbError(zq::db::ErrDatabase, QStringLiteral("データベースに接続できません。"));
    const QStringList listed = columnOf(QStringLiteral("SELECT tpl_id FROM v_login_fptpl"));
    QString why;
    // With nothing listed, the reason stays empty, and `unusable` then receives an empty text.
    const Fingers fingers = listed.isEmpty() ? Fingers::NoneUsable : listedFingers(listed, &why);
    if (fingers == Fingers::Usable)
        return true;
    // Also runs when the template file was unreadable, since one administrator with a real card
    // settles the question without it.
    for (const QString &guserId : columnOf(QStringLiteral("SELECT guser_id FROM m_user WHERE ") + kActiveAdmin)) {
        if (zq::guser::isCardId(GetCardType(), guserId))
            return true;
    }
    if (fingers == Fingers::Unknown)
        throw zq::db::DbError(zq::db::ErrPathFileAccess, why);
    if (unusable)
        *unusable = why;
    return false;
}

} // namespace zq::shell
