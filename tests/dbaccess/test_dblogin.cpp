#include "dbaccess/dblogin.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace zq::db;

class TestDbLogin : public QObject
{
    Q_OBJECT
private:
    QString writeIni(const QTemporaryDir &dir, const QByteArray &text)
    {
        const QString path = dir.filePath(QStringLiteral("ZQM2.ini"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }

private slots:
    void defaultsWithoutSection()
    {
        QTemporaryDir dir;
        const DbLogin l = readDbLogin(writeIni(dir, "[FILE]\r\nF_GATELOCK=x\r\n"));
        QCOMPARE(l.driver, QStringLiteral("SQLITE"));
        QCOMPARE(l.path, dir.filePath(QStringLiteral("velmqz.db")));
        QCOMPARE(l.dsn, QStringLiteral("velmqz_mdb"));
        QCOMPARE(l.uid, QStringLiteral("gate_manager"));
        QVERIFY(l.pwd.isEmpty());
    }

    void readsSection()
    {
        QTemporaryDir dir;
        const DbLogin l = readDbLogin(writeIni(dir, "[database]\r\ndriver=odbc\r\nPATH=data/x.db\r\nDSN=other\r\n"
                                                    "UID=u1\r\nPWD=s;ecret\r\n"));
        QVERIFY(l.isOdbc());
        QCOMPARE(l.path, dir.filePath(QStringLiteral("data/x.db")));
        QCOMPARE(l.dsn, QStringLiteral("other"));
        QCOMPARE(l.uid, QStringLiteral("u1"));
        QCOMPARE(l.pwd, QStringLiteral("s;ecret"));
        QCOMPARE(l.requiredTables, installedTables()); // the programs' logins check for them
        const DbLogin abs = readDbLogin(writeIni(dir, "[DATABASE]\r\nPATH=/var/lib/x.db\r\n"));
        QCOMPARE(abs.path, QStringLiteral("/var/lib/x.db"));
        // A relative path lies in the data folder that [FILE] names.
        const DbLogin shared = readDbLogin(writeIni(dir, "[FILE]\r\nDATA_DIR=/var/opt/zq\r\n[DATABASE]\r\nPATH=x.db\r\n"));
        QCOMPARE(shared.path, QStringLiteral("/var/opt/zq/x.db"));
        const DbLogin absShared = readDbLogin(writeIni(dir, "[FILE]\r\nDATA_DIR=/var/opt/zq\r\n[DATABASE]\r\nPATH=/var/lib/x.db\r\n"));
        QCOMPARE(absShared.path, QStringLiteral("/var/lib/x.db"));
    }

    void missingFileIsAFailedConnection()
    {
        QTemporaryDir dir;
        DbLogin l;
        l.path = dir.filePath(QStringLiteral("none.db"));
        QString why;
        QVERIFY(!openDatabase(QStringLiteral("c1"), l, &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(!QFile::exists(l.path));
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("c1")));
    }

    // A file that is not the installed database (left empty by a mistyped
    // "sqlite3 velmqz.db", or another program's database) is a failed
    // connection for a login that requires the installed tables, and the file
    // stays exactly as it was: not switched to WAL, no journal files.
    void notTheInstalledDatabase_data()
    {
        QTest::addColumn<QStringList>("statements"); // empty: an empty file
        QTest::newRow("empty file") << QStringList();
        QTest::newRow("another database") << QStringList{"CREATE TABLE notes (id INTEGER)", "INSERT INTO notes VALUES (1)"};
        QTest::newRow("all but one table") << [] {
            QStringList all;
            for (const QString &t : installedTables())
                if (t != QLatin1String("t_srv_ctrl"))
                    all << QStringLiteral("CREATE TABLE %1 (x)").arg(t);
            return all;
        }();
    }
    void notTheInstalledDatabase()
    {
        QFETCH(QStringList, statements);
        QTemporaryDir dir;
        DbLogin l;
        l.path = dir.filePath(QStringLiteral("velmqz.db"));
        l.requiredTables = installedTables();
        if (statements.isEmpty()) {
            QFile f(l.path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(testdb::create(l.path, statements));
        }
        QFile f(l.path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        QString why;
        QVERIFY(!openDatabase(QStringLiteral("c5"), l, &why));
        QVERIFY2(why.contains(QStringLiteral("is not the installed database")), qPrintable(why));
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("c5")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"velmqz.db"});
        // With the tables in place the same login connects.
        for (const QString &t : installedTables())
            QVERIFY(testdb::create(l.path, {QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (x)").arg(t)}));
        QVERIFY2(openDatabase(QStringLiteral("c5"), l, &why), qPrintable(why));
        closeDatabase(QStringLiteral("c5"));
    }

    // A file that cannot be read as a database keeps the driver's reason in
    // the error text; "missing tables" is said only of a file that opened
    // and lacks them. The disk that is full is had through a file size limit
    // of nothing, so the shared-memory file of the WAL journal cannot grow.
    void unreadableDatabaseKeepsTheReason_data()
    {
        QTest::addColumn<QString>("damage"); // "text", "truncated", "full"
        QTest::addColumn<QString>("reason");
        QTest::newRow("not an SQLite file") << "text" << "file is not a database";
        QTest::newRow("truncated to its first page") << "truncated" << "malformed";
        QTest::newRow("disk full at the start") << "full" << "disk I/O error";
    }
    void unreadableDatabaseKeepsTheReason()
    {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        DbLogin l;
        l.path = dir.filePath(QStringLiteral("velmqz.db"));
        l.requiredTables = installedTables();
        if (damage == QLatin1String("text")) {
            QFile f(l.path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("user_id,user_name\r\n").repeated(300));
        } else {
            // A catalogue of several pages, in the WAL journal.
            QStringList statements{QStringLiteral("PRAGMA journal_mode = WAL")};
            QStringList columns;
            for (int i = 0; i < 40; ++i)
                columns << QStringLiteral("column_number_%1 TEXT").arg(i);
            for (const QString &t : installedTables())
                statements << QStringLiteral("CREATE TABLE %1 (%2)").arg(t, columns.join(QStringLiteral(", ")));
            QVERIFY(testdb::create(l.path, statements));
            if (damage == QLatin1String("truncated"))
                QVERIFY(QFile::resize(l.path, 4096));
        }
        QString why;
        bool opened = false;
        if (damage == QLatin1String("full")) {
            struct sigaction ignore{}, old{};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(SIGXFSZ, &ignore, &old);
            rlimit limit{}, saved{};
            ::getrlimit(RLIMIT_FSIZE, &saved);
            limit = saved;
            limit.rlim_cur = 0;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            opened = openDatabase(QStringLiteral("c6"), l, &why);
            ::setrlimit(RLIMIT_FSIZE, &saved);
            ::sigaction(SIGXFSZ, &old, nullptr);
        } else {
            opened = openDatabase(QStringLiteral("c6"), l, &why);
        }
        QVERIFY(!opened);
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("c6")));
        QFETCH(QString, reason);
        QVERIFY2(why.contains(reason) && why.contains(l.path), qPrintable(why));
        QVERIFY2(!why.contains(QStringLiteral("missing tables")), qPrintable(why));
    }

    void sqliteSettings()
    {
        QTemporaryDir dir;
        DbLogin l;
        l.path = dir.filePath(QStringLiteral("a?b#c%d.db")); // URI-special characters
        QVERIFY(testdb::create(l.path, {QStringLiteral("CREATE TABLE t (a TEXT)")}));
        QString why;
        QVERIFY2(openDatabase(QStringLiteral("c2"), l, &why), qPrintable(why));
        {
            QSqlQuery q(QSqlDatabase::database(QStringLiteral("c2")));
            QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
            QVERIFY(q.exec(QStringLiteral("PRAGMA synchronous")) && q.next());
            QCOMPARE(q.value(0).toInt(), 1); // NORMAL
            QVERIFY(q.exec(QStringLiteral("PRAGMA busy_timeout")) && q.next());
            QVERIFY(q.value(0).toInt() >= 10000);
            QVERIFY(q.exec(QStringLiteral("PRAGMA database_list")) && q.next());
            QCOMPARE(q.value(2).toString(), l.path);
        }
        closeDatabase(QStringLiteral("c2"));
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("c2")));
    }

    void passwordNeverInErrorText()
    {
        DbLogin l;
        l.driver = QStringLiteral("ODBC");
        l.dsn = QStringLiteral("no_such_dsn_zq");
        l.pwd = QStringLiteral("Pa55word!");
        QString why;
        QVERIFY(!openDatabase(QStringLiteral("c3"), l, &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(!why.contains(l.pwd));
        l.driver = QStringLiteral("ORACLE");
        QVERIFY(!openDatabase(QStringLiteral("c3"), l, &why));
        QVERIFY(why.contains(QStringLiteral("ORACLE")));
    }

    // The ODBC connection string: the DSN by name, UID and PWD one value each
    // whatever characters they hold.
    void odbcConnectString_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<QString>("connect");
        QTest::newRow("plain") << "gate_manager" << "Pa55word!"
                               << "DSN=velmqz_mdb;NoCreat=1;UID=gate_manager;PWD=Pa55word!";
        QTest::newRow("no password") << "gate_manager" << "" << "DSN=velmqz_mdb;NoCreat=1;UID=gate_manager";
        QTest::newRow("semicolon and key") << "gate_manager" << "a;DRIVER=/home/x/x.so"
                                           << "DSN=velmqz_mdb;NoCreat=1;UID=gate_manager;PWD={a;DRIVER=/home/x/x.so}";
        QTest::newRow("equals sign") << "u=v" << "p" << "DSN=velmqz_mdb;NoCreat=1;UID={u=v};PWD=p";
        QTest::newRow("closing brace doubled") << "gate_manager" << "a};DRIVER=x;{"
                                               << "DSN=velmqz_mdb;NoCreat=1;UID=gate_manager;PWD={a}};DRIVER=x;{}";
        QTest::newRow("opening brace") << "{u" << "p" << "DSN=velmqz_mdb;NoCreat=1;UID={{u};PWD=p";
        QTest::newRow("spaces at the ends") << "gate_manager" << " p " << "DSN=velmqz_mdb;NoCreat=1;UID=gate_manager;PWD={ p }";
    }
    void odbcConnectString()
    {
        QFETCH(QString, uid);
        QFETCH(QString, pwd);
        QFETCH(QString, connect);
        DbLogin l;
        l.driver = QStringLiteral("ODBC");
        l.uid = uid;
        l.pwd = pwd;
        QString why;
        QCOMPARE(zq::db::odbcConnectString(l, &why), connect);
        QVERIFY(why.isEmpty());
    }

    // A DSN that is not a plain name gives no connection string, and says why.
    void odbcDsnThatIsNoName_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::newRow("a driver") << "DRIVER=/home/x/x.so";
        QTest::newRow("a second key") << "velmqz_mdb;DRIVER=/home/x/x.so";
        QTest::newRow("braces") << "{velmqz_mdb}";
        QTest::newRow("a file data source") << "/home/x/a.dsn";
        QTest::newRow("empty") << "";
    }
    void odbcDsnThatIsNoName()
    {
        QFETCH(QString, dsn);
        DbLogin l;
        l.driver = QStringLiteral("ODBC");
        l.dsn = dsn;
        QString why;
        QCOMPARE(zq::db::odbcConnectString(l, &why), QString());
        QVERIFY(why.contains(QStringLiteral("data source name (DSN)")));
        QCOMPARE(zq::db::odbcDsnFault(dsn), why);
        QVERIFY(!openDatabase(QStringLiteral("c4"), l, &why));
        QVERIFY(why.contains(QStringLiteral("data source name (DSN)")));
    }

    void quoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << "abc" << "'abc'";
        QTest::newRow("empty") << "" << "''";
        QTest::newRow("quote") << "O'Brien" << "'O''Brien'";
        QTest::newRow("injection") << "x' OR '1'='1" << "'x'' OR ''1''=''1'";
        QTest::newRow("japanese") << "山田'太郎" << "'山田''太郎'";
    }
    void quoting()
    {
        QFETCH(QString, value);
        QFETCH(QString, literal);
        QCOMPARE(sqlQuote(value), literal);
    }

    void quotedValueRoundTrips()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("q.db"));
        QVERIFY(testdb::create(path, {QStringLiteral("CREATE TABLE t (a TEXT)")}));
        DbLogin l;
        l.path = path;
        QVERIFY(openDatabase(QStringLiteral("c4"), l));
        const QString nasty = QStringLiteral("a'); DROP TABLE t; --");
        {
            QSqlQuery q(QSqlDatabase::database(QStringLiteral("c4")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO t VALUES (") + sqlQuote(nasty) + QStringLiteral(")")));
        }
        closeDatabase(QStringLiteral("c4"));
        QCOMPARE(testdb::rows(path, QStringLiteral("SELECT a FROM t")), QStringList{nasty});
    }

    void dateLiterals()
    {
        const QDateTime dt(QDate(2024, 1, 5), QTime(7, 8, 9));
        QCOMPARE(sqlDateTimeText(dt), QStringLiteral("2024/01/05 07:08:09"));
        QCOMPARE(sqlDateText(dt.date()), QStringLiteral("2024/01/05"));
        QCOMPARE(sqlDateTimeLiteral(dt), QStringLiteral("'2024/01/05 07:08:09'"));
        QCOMPARE(sqlDateLiteral(dt.date()), QStringLiteral("'2024/01/05'"));
    }

    void errorCarriesNumberAndText()
    {
        const DbError e(9, QStringLiteral("Subscript out of range"));
        QCOMPARE(e.number(), 9);
        QCOMPARE(e.text(), QStringLiteral("Subscript out of range"));
        QVERIFY(QByteArray(e.what()).contains("Subscript"));
    }
};

QTEST_GUILESS_MAIN(TestDbLogin)
#include "test_dblogin.moc"
