#pragma once
// Test fixture: a fresh installed database (scripts/createdb) brought to the
// layout the manager's start leaves behind: the start-up upgrade for the card
// type.
#include "dbaccess/rdo_cntl.h"
#include "manager/shell/upgradedbschema.h"
#include "tests/db/installeddb.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace zq::test {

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
        main.Term();
    }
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

// Takes `column` out of `table` on `connection`, as in a database the
// manager's start has not upgraded yet. The table is made anew: SQLite's
// DROP COLUMN checks every view and refuses over the installed log views.
inline void withoutColumn(const QString &connection, const QString &table, const QString &column)
{
    QSqlDatabase db = QSqlDatabase::database(connection);
    QStringList keep;
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(table));
        while (q.next())
            if (q.value(0).toString() != column)
                keep << q.value(0).toString();
    }
    const QString old = table + QStringLiteral("_old");
    for (const QString &sql : {QStringLiteral("PRAGMA legacy_alter_table = ON"),
                               QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(table, old),
                               QStringLiteral("CREATE TABLE %1 AS SELECT %2 FROM %3")
                                   .arg(table, keep.join(QStringLiteral(", ")), old),
                               QStringLiteral("DROP TABLE %1").arg(old),
                               QStringLiteral("PRAGMA legacy_alter_table = OFF")}) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
}

} // namespace zq::test
