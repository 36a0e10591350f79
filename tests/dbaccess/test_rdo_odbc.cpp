// The alternative database login: an ODBC data source by name, through
// unixODBC and the SQLite ODBC driver, defined in a test odbc.ini.
#include "dbaccess/boundstatement.h"
#include "dbaccess/rdo_cntl.h"
#include "platform/ui/flexgrid.h"
#include "testdb.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
const char *kDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
}

// The slots share one database and one ODBC setup, both made by initTestCase, and Qt Test runs
// them in the order they are declared. sharedConnectionByDataSourceName counts on finding just the
// one seeded user and leaves a second behind; boundStatements deletes the row it adds.
class TestRdoOdbc : public QObject
{
    Q_OBJECT
private:
    // Holds the ini files, the databases and the marker file; the folder is removed together with
    // the test object.
    QTemporaryDir m_dir;
    QString m_db;

    // The password is a distinctive text, so the failure tests can search the error message for it
    // and show that it does not appear there.
    static zq::db::DbLogin odbcLogin(const QString &dsn)
    {
        zq::db::DbLogin login;
        login.driver = QStringLiteral("ODBC");
        login.dsn = dsn;
        login.pwd = QStringLiteral("unused-secret");
        return login;
    }

    // The QFile closes when it goes out of scope, so the text is on disk by the time the ODBC
    // driver manager reads the file.
    void write(const QString &name, const QByteArray &text)
    {
        QFile f(m_dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the other test slots too, so a machine without the driver
        // reports no failures.
        if (!QFile::exists(QString::fromLatin1(kDriver)))
            QSKIP("the SQLite ODBC driver (libsqliteodbc) is not installed");
        m_db = m_dir.filePath(QStringLiteral("odbc.db"));
        QVERIFY(testdb::create(m_db, {
            QStringLiteral("CREATE TABLE m_user (user_id TEXT PRIMARY KEY, user_name TEXT)"),
            QStringLiteral("INSERT INTO m_user VALUES ('0000000001', '佐藤')"),
        }));
        // The section name is the link between the two files: Driver=SQLite3 in odbc.ini is looked
        // up here to find the library.
        write(QStringLiteral("odbcinst.ini"), QByteArray("[SQLite3]\nDriver=") + kDriver + "\n");
        // Three data sources on one driver: the first points to the database made above,
        // missing.db is never created, and foreign.db is made later by
        // missingOrForeignDatabaseFails.
        write(QStringLiteral("odbc.ini"), "[zq_test_dsn]\nDriver=SQLite3\nDatabase=" + m_db.toUtf8()
                                              + "\nTimeout=10000\n"
                                                "[zq_missing_dsn]\nDriver=SQLite3\nDatabase="
                                              + m_dir.filePath(QStringLiteral("missing.db")).toUtf8()
                                              + "\n[zq_foreign_dsn]\nDriver=SQLite3\nDatabase="
                                              + m_dir.filePath(QStringLiteral("foreign.db")).toUtf8() + "\n");
        // unixODBC finds odbcinst.ini through the folder in ODBCSYSINI and the data sources
        // through the file in ODBCINI, so both must be set before the first connection.
        qputenv("ODBCSYSINI", m_dir.path().toLocal8Bit());
        qputenv("ODBCINI", m_dir.filePath(QStringLiteral("odbc.ini")).toLocal8Bit());
    }

    void sharedConnectionByDataSourceName()
    {
        const zq::db::DbLogin login = odbcLogin(QStringLiteral("zq_test_dsn"));
        rdo_cntl r;
        QVERIFY2(r.InitMDB(login), qPrintable(rdo_cntl::LastConnectError()));
        QCOMPARE(r.DBName(), QStringLiteral("zq_test_dsn"));

        // The part before the dot is dropped: "velmqz_v1.m_user" becomes "m_user", the name the
        // table has in the SQLite file.
        r.letDataSource(QStringLiteral("velmqz_v1.m_user"));
        QCOMPARE(r.DataSource(), QStringLiteral("m_user"));
        r.SetData(QStringLiteral("user_id"), QStringLiteral("0000000002"), true, true);
        // The apostrophe would end a plain SQL string literal early, so reading the same name back
        // shows that it was escaped on the way in.
        r.SetData(QStringLiteral("user_name"), QStringLiteral("O'Neil"));
        QVERIFY(r.InsertData());
        r.letWhere(QStringLiteral("user_id = '0000000002'"));
        QCOMPARE(r.GetData(QStringLiteral("user_name")).toString(), QStringLiteral("O'Neil"));

        zq::FlexGrid g;
        // Empties the filter set for the second user, so that the grid load below covers both
        // rows.
        r.letWhere(QString());
        r.letOrder(QStringLiteral("user_id"));
        r.SetField(QStringLiteral("user_id"), QStringLiteral("0000000000"), false, true);
        r.SetField(QStringLiteral("user_name"));
        // Two users give 3 because grid row 0 is counted as well; the first user by user_id
        // therefore stands in row 1, with the name in column 1, the second field set.
        QCOMPARE(r.LoadGrid(&g), 3);
        QCOMPARE(g.TextMatrix(1, 1), QStringLiteral("佐藤"));

        // The path comes from the Database= entry of the data source, although the login gave only
        // its name.
        QCOMPARE(r.GetDBPath(), m_db);
        QCOMPARE(r.CompactDB(), QVariant(true));
        // The connection has to be usable after CompactDB; the count that follows runs on it and
        // must still find both users.
        QVERIFY(rdo_cntl::IsConnected());
        QCOMPARE(r.ExecFunction(QStringLiteral("SELECT count(*) FROM m_user")).toString(), QStringLiteral("2"));
        // Ended first, so that the rows are then read from the file by a connection that shares
        // nothing with this one.
        r.Term();
        QCOMPARE(testdb::rows(m_db, QStringLiteral("SELECT user_name FROM m_user ORDER BY user_id")),
                 (QStringList{"佐藤", "O'Neil"}));
    }

    // Bound statements on the shared connection over ODBC: rows copied out,
    // rows changed counted, a refused write with the database's reason.
    void boundStatements()
    {
        rdo_cntl r;
        QVERIFY2(r.InitMDB(odbcLogin(QStringLiteral("zq_test_dsn"))), qPrintable(rdo_cntl::LastConnectError()));
        using zq::db::RunBound;
        // Spliced into the SQL text, this name would close the string and start a DELETE. As a
        // bound value it is stored as it stands, and the SELECT below finds the row by the same
        // text.
        QCOMPARE(RunBound(QStringLiteral("INSERT INTO m_user (user_id, user_name) VALUES (?, ?)"),
                          {"0000000009", "x'); DELETE FROM m_user; --"})
                     .changed,
                 1);
        const zq::db::BoundRows rows =
            RunBound(QStringLiteral("SELECT user_id FROM m_user WHERE user_name = ?"), {"x'); DELETE FROM m_user; --"});
        QCOMPARE(rows.count(), 1);
        QCOMPARE(rows.text(0, 0), QStringLiteral("0000000009"));
        QCOMPARE(RunBound(QStringLiteral("DELETE FROM m_user WHERE user_id = ?"), {"0000000009"}).changed, 1);
        QString why;
        try {
            // 0000000001 is the user seeded by initTestCase, so the primary key refuses it. If
            // nothing were thrown, why would stay empty and the check below would fail.
            RunBound(QStringLiteral("INSERT INTO m_user (user_id, user_name) VALUES (?, ?)"), {"0000000001", "again"});
        } catch (const zq::db::DbError &e) {
            why = e.text();
        }
        QVERIFY2(why.contains(QStringLiteral("UNIQUE constraint failed")), qPrintable(why));
        r.Term();
    }

    // A data source whose database file does not exist is a failed
    // connection, never a new empty database; one that is not the installed
    // database fails for a login that requires the installed tables.
    void missingOrForeignDatabaseFails()
    {
        zq::db::DbLogin login = odbcLogin(QStringLiteral("zq_missing_dsn"));
        rdo_cntl r;
        QVERIFY(!r.Init(login));
        // SQLite by default creates a missing file when it opens one, so a failed Init alone would
        // not show that the folder was left as it was.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("missing.db"))));
        QVERIFY(!rdo_cntl::LastConnectError().contains(login.pwd));

        const QString foreign = m_dir.filePath(QStringLiteral("foreign.db"));
        QVERIFY(testdb::create(foreign, {QStringLiteral("CREATE TABLE notes (id INTEGER)")}));
        login = odbcLogin(QStringLiteral("zq_foreign_dsn"));
        // This list is what turns on the check for the installed tables; foreign.db opens as a
        // database but holds only notes.
        login.requiredTables = zq::db::installedTables();
        QVERIFY(!r.InitMDB(login));
        QVERIFY2(rdo_cntl::LastConnectError().contains(QStringLiteral("is not the installed database")),
                 qPrintable(rdo_cntl::LastConnectError()));
        // Write-ahead logging is a mode SQLite stores in the file itself. Reading "delete", the
        // default, shows that the refused login did not switch the foreign file over.
        QCOMPARE(testdb::rows(foreign, QStringLiteral("PRAGMA journal_mode")), QStringList{"delete"});
    }

    void unknownDataSourceFails()
    {
        const zq::db::DbLogin login = odbcLogin(QStringLiteral("zq_no_such_dsn"));
        rdo_cntl r;
        QVERIFY(!r.Init(login));
        QVERIFY(!rdo_cntl::LastConnectError().isEmpty());
        QVERIFY(!rdo_cntl::LastConnectError().contains(login.pwd));
        // GetData may still be called after a failed Init and gives an empty string.
        QCOMPARE(r.GetData(QStringLiteral("x")), QVariant(QString()));
    }

    // DSN is a name: a value that would add keys to the connection, a
    // library as its DRIVER above all, is refused with the reason and loads
    // nothing.
    void dsnThatIsNoNameIsRefused_data()
    {
        QTest::addColumn<QString>("dsn");
        const QString lib = QStringLiteral(ZQ_LOAD_MARKER_LIB);
        QTest::newRow("DRIVER= as the name") << QStringLiteral("DRIVER=") + lib;
        QTest::newRow("a name and a DRIVER") << QStringLiteral("zq_test_dsn;DRIVER=") + lib;
        QTest::newRow("braces") << QStringLiteral("{zq_test_dsn}");
        // The path names a real file, since the test writes x.dsn before it connects; the refusal
        // cannot come from a missing file.
        QTest::newRow("a file data source") << m_dir.filePath(QStringLiteral("x.dsn"));
    }
    void dsnThatIsNoNameIsRefused()
    {
        QFETCH(QString, dsn);
        const QString marker = m_dir.filePath(QStringLiteral("loaded"));
        qputenv("ZQ_LOAD_MARKER", QFile::encodeName(marker));
        write(QStringLiteral("x.dsn"), "[ODBC]\nDRIVER=" ZQ_LOAD_MARKER_LIB "\n");
        rdo_cntl r;
        const bool opened = r.Init(odbcLogin(dsn));
        // Unset before the checks, because a failing QVERIFY returns from the slot at once and
        // would leave the variable set for the next row.
        qunsetenv("ZQ_LOAD_MARKER");
        QVERIFY(!opened);
        QVERIFY2(rdo_cntl::LastConnectError().contains(QStringLiteral("data source name (DSN)")),
                 qPrintable(rdo_cntl::LastConnectError()));
        // The marker file is the sign that the library was loaded, so its absence is checked apart
        // from the failed Init.
        QVERIFY(!QFile::exists(marker));
    }

    // UID and PWD reach the driver as one value each, whatever they hold: a
    // password that reads as further keys connects all the same and loads
    // nothing.
    void loginValuesStayOneValue_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("pwd");
        const QString lib = QStringLiteral(ZQ_LOAD_MARKER_LIB);
        // A semicolon separates the keys of an ODBC connection string, so without quoting the
        // driver would see a second DRIVER key here.
        QTest::newRow("a DRIVER in the password") << "gate_manager" << "x;DRIVER=" + lib;
        // Braces alone are not enough for this value: plainly wrapped it would read
        // {x};DRIVER=...;y={}, three well-formed keys. The closing brace inside has to be doubled
        // to stay part of the password.
        QTest::newRow("a closing brace first") << "gate_manager" << "x};DRIVER=" + lib + ";y={";
        QTest::newRow("a DRIVER in the user") << "u;DRIVER=" + lib << "secret";
    }
    void loginValuesStayOneValue()
    {
        QFETCH(QString, uid);
        QFETCH(QString, pwd);
        const QString marker = m_dir.filePath(QStringLiteral("loaded"));
        qputenv("ZQ_LOAD_MARKER", QFile::encodeName(marker));
        zq::db::DbLogin login = odbcLogin(QStringLiteral("zq_test_dsn"));
        login.uid = uid;
        login.pwd = pwd;
        rdo_cntl r;
        const bool opened = r.Init(login);
        qunsetenv("ZQ_LOAD_MARKER");
        // An SQLite file has no accounts, so these made-up logins can connect; a failure would
        // point to how the connection string was put together.
        QVERIFY2(opened, qPrintable(rdo_cntl::LastConnectError()));
        QVERIFY(!QFile::exists(marker));
    }
};

QTEST_MAIN(TestRdoOdbc)
#include "test_rdo_odbc.moc"
