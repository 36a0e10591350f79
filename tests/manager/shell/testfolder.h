#pragma once
// A temporary program folder: ZQM2.ini, a fresh installed database made by
// scripts/createdb, and (on request) the stand-in service programs under the
// services' names.
#include "tests/db/installeddb.h"
#include "tests/platform/progresswait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <csignal>

namespace shelltest {

class TestFolder
{
public:
    QTemporaryDir dir;

    QString path() const { return dir.path(); }
    QString file(const QString &name) const { return dir.filePath(name); }

    // [FILE] with both keys unless told otherwise, and [DATABASE] PATH.
    void writeIni(bool withGateLock = true, bool withTemplate = true, const QString &dbPath = QStringLiteral("velmqz.db"))
    {
        QByteArray ini = "[FILE]\r\n";
        if (withGateLock)
            ini += "F_GATELOCK=GateLock.dat\r\n";
        if (withTemplate)
            ini += "F_TEMPLATE=template.dat\r\n";
        ini += "[DATABASE]\r\nDRIVER=SQLITE\r\nPATH=" + dbPath.toUtf8() + "\r\n";
        QFile f(file(QStringLiteral("ZQM2.ini")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(ini);
    }

    // Empty on success, else why not.
    QString createDb() { return zq::test::createInstalledDb(file(QStringLiteral("velmqz.db"))); }

    // Copies the stand-in service under both services' names (card type 2).
    bool installFakeServices()
    {
        const QString fake = QCoreApplication::applicationDirPath() + QStringLiteral("/zq_fake_srvpump");
        for (const char *name : {"LogpumpMF1", "UserpumpMF1"}) {
            const QString target = file(QLatin1String(name));
            QFile::remove(target);
            if (!QFile::copy(fake, target))
                return false;
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        return true;
    }
    // Copies the build's manager program into the folder and starts it there,
    // offscreen, with its single-instance lock in `runtimeDir` and the
    // variables of `extra` added; false when it did not start.
    bool startManager(QProcess &manager, const QString &runtimeDir, const QProcessEnvironment &extra = {})
    {
        const QString program = file(QStringLiteral("ZQM2_Mifare"));
        if (!QFile::exists(program)
            && !QFile::copy(qEnvironmentVariable("ZQ_BIN_DIR") + QStringLiteral("/ZQM2_Mifare"), program))
            return false;
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(extra);
        manager.setProcessEnvironment(env);
        manager.setWorkingDirectory(path());
        manager.start(program, QStringList());
        return manager.waitForStarted(zq::test::kStallMs);
    }
    // Kills the stand-in services that wrote their pid files here, so that
    // whatever a test's outcome, none outlives it.
    void killFakeServices()
    {
        for (const char *name : {"LogpumpMF1", "UserpumpMF1"}) {
            QFile f(file(QLatin1String(name) + QStringLiteral(".pid")));
            if (f.open(QIODevice::ReadOnly))
                ::kill(pid_t(f.readAll().toLongLong()), SIGKILL);
        }
    }
    void setMode(const QString &program, const QString &mode)
    {
        QFile f(file(program + QStringLiteral(".mode")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(mode.toUtf8());
    }

    // A plain SQL connection of the test's own to the folder's database.
    QSqlDatabase sql(const QString &name = QStringLiteral("testfolder"))
    {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file(QStringLiteral("velmqz.db")));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        db.open();
        return db;
    }
    // req_cmd, result, res_detail of a t_srv_ctrl row, as stored.
    QVariantList srvRow(int serverId)
    {
        QSqlQuery q(sql());
        q.prepare(QStringLiteral("SELECT req_cmd, result, res_detail FROM t_srv_ctrl WHERE server_id = ?"));
        q.addBindValue(serverId);
        if (!q.exec() || !q.next())
            return {};
        return {q.value(0), q.value(1), q.value(2)};
    }
    bool exec(const QString &statement)
    {
        QSqlQuery q(sql());
        return q.exec(statement);
    }
    ~TestFolder()
    {
        if (QSqlDatabase::contains(QStringLiteral("testfolder"))) {
            QSqlDatabase::database(QStringLiteral("testfolder")).close();
            QSqlDatabase::removeDatabase(QStringLiteral("testfolder"));
        }
    }
};

} // namespace shelltest

