#pragma once
// Test fixture: a fresh installed database (scripts/createdb) brought to the
// layout the manager's start leaves behind: the start-up upgrade for the card
// type and the request sequence of the mailbox. The FeliCa build's log view is
// added when the upgrade did not make it.
#include "dbaccess/rdo_cntl.h"
#include "manager/gates/usermailbox.h"
#include "manager/shell/upgradedbschema.h"
#include "tests/db/installeddb.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace zq::test {

// The FeliCa build's view of pending log rows: card ids match m_user.guser_id,
// fingerprint ids ("999999999" + user_id, 19 characters) match the user id.
inline QString felicaLogViewSql()
{
    const QString select = QStringLiteral(
        "SELECT log_velmqz.log_id, log_velmqz.log_dt, log_velmqz.log_type, m_glog_define.log_message, "
        "log_velmqz.guser_id, m_user.user_id, m_user.user_name, m_emp.emp_id, m_emp.emp_name, m_gate.gate_id, "
        "m_gate.gate_name, m_gate.gate_mode, m_gate.ip_addr, m_gate.zone_name, m_gauth_type.gauth_type_name, "
        "m_user.gauth_type, log_velmqz.write_ok_flag "
        "FROM log_velmqz INNER JOIN m_glog_define ON log_velmqz.log_type = m_glog_define.log_type "
        "LEFT JOIN m_gate ON m_gate.gate_id = log_velmqz.gate_id "
        "LEFT JOIN m_user ON %1 "
        "LEFT JOIN m_emp ON m_emp.emp_id = m_user.emp_id "
        "LEFT JOIN m_gauth_type ON m_gauth_type.gauth_type_id = m_user.gauth_type "
        "WHERE %2");
    const QString fingerprintId = QStringLiteral(
        "(length(COALESCE(log_velmqz.guser_id, '')) = 19 AND substr(log_velmqz.guser_id, 1, 9) = '999999999')");
    return QStringLiteral("CREATE VIEW v_make_log_velmqz_plusX_F AS ")
        + select.arg(QStringLiteral("m_user.guser_id = log_velmqz.guser_id"), QStringLiteral("NOT ") + fingerprintId)
        + QStringLiteral(" UNION ALL ")
        + select.arg(QStringLiteral("'999999999' || m_user.user_id = log_velmqz.guser_id"), fingerprintId);
}

// Creates the database at `path`; an empty text on success, else what failed.
inline QString prepareServiceDb(const QString &path, qint16 cardType = 2)
{
    QString err = createInstalledDb(path);
    if (!err.isEmpty())
        return err;
    zq::db::DbLogin login;
    login.path = path;
    {
        rdo_cntl main;
        if (!main.InitMDB(login))
            return QStringLiteral("cannot open %1").arg(path);
        UpgradeDbSchema(cardType);
        try {
            EnsureUserReqSeq();
        } catch (const zq::db::DbError &e) {
            err = e.text();
        }
        main.Term();
    }
    if (!err.isEmpty())
        return err;
    const QString conn = QStringLiteral("prepareServiceDb");
    if (!zq::db::openDatabase(conn, login, &err))
        return err;
    {
        QSqlQuery q(QSqlDatabase::database(conn));
        if (q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'v_make_log_velmqz_plusX_F'")) && !q.next()
            && !q.exec(felicaLogViewSql()))
            err = q.lastError().text();
    }
    zq::db::closeDatabase(conn);
    return err;
}

// prepareServiceDb, then opens the connection `connection` on it for the
// test's own statements; an empty text on success.
inline QString openServiceDb(const QString &path, const QString &connection, qint16 cardType = 2)
{
    QString err = prepareServiceDb(path, cardType);
    if (err.isEmpty()) {
        zq::db::DbLogin login;
        login.path = path;
        zq::db::openDatabase(connection, login, &err);
    }
    return err;
}

} // namespace zq::test
