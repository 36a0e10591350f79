#pragma once
// Test fixture: a fresh installed database (scripts/createdb) brought to the
// layout the manager's start leaves behind: the start-up upgrade for the card
// type and the request sequence of the mailbox.
#include "dbaccess/rdo_cntl.h"
#include "manager/gates/usermailbox.h"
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
        try {
            EnsureUserReqSeq();
        } catch (const zq::db::DbError &e) {
            err = e.text();
        }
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

} // namespace zq::test
