#pragma once
// Test fixture: a fresh installed database in a temporary program folder, opened
// the way the manager opens it (the shared rdo_cntl connection in MDB mode, then
// the start-up upgrade), plus a connection of the test's own to set up and read
// rows, and the error log redirected into the folder.
#include "dbaccess/rdo_cntl.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/upgradedbschema.h"
#include "platform/codepage.h"
#include "tests/db/installeddb.h"
#include "tests/platform/ownfolder.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>

namespace zq::test {

class ManagerDb
{
public:
    static inline const QString kConn = QStringLiteral("test_inspect");

    ManagerDb() = default;
    // The folder is made inside `parent` (for a program folder that must lie
    // on the same file system as the build's programs).
    explicit ManagerDb(const QString &parent)
        : m_dir(parent + QStringLiteral("/zqtest-XXXXXX"))
    {
        if (m_dir.isValid())
            zq::test::removeWithTheRun(m_dir.path());
    }

    // Empty on success, else what went wrong.
    QString open()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        m_login.path = m_dir.filePath(QStringLiteral("velmqz.db"));
        if (const QString err = createInstalledDb(m_login.path); !err.isEmpty())
            return err;
        SetErrorLogPath(errorLogPath());
        m_main = std::make_unique<rdo_cntl>();
        if (!m_main->InitMDB(m_login))
            return QStringLiteral("InitMDB failed");
        UpgradeDbSchema(2);
        QString why;
        if (!zq::db::openDatabase(kConn, m_login, &why))
            return why;
        return QString();
    }

    ~ManagerDb()
    {
        zq::db::closeDatabase(kConn);
        if (m_main)
            m_main->Term();
        SetErrorLogPath(zq::test::ownErrorLogPath());
    }

    QString folder() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString errorLogPath() const { return m_dir.filePath(QStringLiteral("errorlog.txt")); }
    const zq::db::DbLogin &login() const { return m_login; }

    // Runs a statement with '?' values; a failure ends the test program (the
    // fixture's own statements are not what a test examines).
    void exec(const QString &sql, const QVariantList &binds = {}) const
    {
        QSqlQuery q(QSqlDatabase::database(kConn));
        q.prepare(sql);
        for (const QVariant &v : binds)
            q.addBindValue(v);
        if (!q.exec())
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    // Another program's transaction holding the database's write lock until
    // released; the test's own reads still see the rows.
    void holdWriteLock() const { exec(QStringLiteral("BEGIN IMMEDIATE")); }
    void releaseWriteLock() const { exec(QStringLiteral("ROLLBACK")); }

    QList<QStringList> rows(const QString &sql) const { return queryRows(kConn, sql); }
    QStringList column(const QString &sql) const { return queryColumn(kConn, sql); }

    // An enabled (or disabled) gate with its lock_gate row, as the gate
    // screen registers one.
    void addGate(const QString &id, const QString &ip, const QString &port = QStringLiteral("3001"),
                 int useFlag = 1) const
    {
        exec(QStringLiteral("INSERT INTO m_gate (gate_id, gate_name, zone_name, ip_addr, gate_mode, use_flag, "
                            "port_no) VALUES (?, ?, 'zone', ?, 1, ?, ?)"),
             {id, QStringLiteral("gate ") + id, ip, useFlag, port});
        exec(QStringLiteral("INSERT INTO lock_gate (gate_id, lock_flg, server_id) VALUES (?, 0, 0)"), {id});
    }

    // The error log's lines, decoded.
    QStringList errorLines() const
    {
        QFile f(errorLogPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out = zq::fromCp932(f.readAll()).split(QStringLiteral("\r\n"));
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
    // The code and text of each error line (date and time left out).
    QStringList errorEntries() const
    {
        QStringList out;
        for (const QString &l : errorLines())
            out << l.section(QLatin1Char(','), 2);
        return out;
    }

private:
    QTemporaryDir m_dir;
    zq::db::DbLogin m_login;
    std::unique_ptr<rdo_cntl> m_main;
};

} // namespace zq::test
