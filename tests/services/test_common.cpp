// What both services share: statements from format strings, record sets over
// the database login, and the t_srv_ctrl answers.
#include "services/common/rssrvctrl.h"
#include "services/common/sqlformat.h"
#include "tests/services/svcdb.h"

#include <QTemporaryDir>
#include <QTest>

using zq::svc::CRsSrvCtrl;
using zq::svc::ServiceStatus;

// All tests share one database file. Those that need a request first set its row in t_srv_ctrl
// with an UPDATE, so they do not depend on each other's order, but the rows for servers 1 and 2
// must already exist after installation.
class TestCommon : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    zq::db::DbLogin m_login;
    // The test's own connection, used to set up rows and to check what CRsSrvCtrl wrote through
    // its separate login.
    const QString kConn = QStringLiteral("inspect");

    void exec(const QString &sql) { zq::test::queryRows(kConn, sql); }
    QList<QStringList> rows(const QString &sql) { return zq::test::queryRows(kConn, sql); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_login.path = m_dir.filePath(QStringLiteral("velmqz.db"));
        const QString err = zq::test::openServiceDb(m_login.path, kConn);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
    // Closes the file before m_dir, destroyed with the test object, removes the directory.
    void cleanupTestCase() { zq::db::closeDatabase(kConn); }

    void sqlFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "a %1 b %2" << QStringList{"x", "y"} << "a x b y";
        // The inserted text '%2' must survive: replacing the markers one after the other would
        // expand it too and give "'z', z".
        QTest::newRow("value holding a marker") << "%1, %2" << QStringList{"'%2'", "z"} << "'%2', z";
        // With one argument, %3 has no value and stays as written, as does %%.
        QTest::newRow("repeated and unknown") << "%1%1 %3 %%" << QStringList{"q"} << "qq %3 %%";
    }
    void sqlFormat()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        // The arguments go in as a braced list, whose length is fixed in the source, hence one
        // branch per count. A data row must therefore bring one or two arguments.
        const QString got = args.size() == 1 ? zq::svc::sqlFormat(format, {args[0]})
                                             : zq::svc::sqlFormat(format, {args[0], args[1]});
        QCOMPARE(got, expected);
    }

    // A request is pending when req_cmd is not 0 and result is still 0; the command code itself is
    // not judged.
    void findRequest_data()
    {
        QTest::addColumn<int>("reqCmd");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("found");
        QTest::newRow("pending status") << 198 << 0 << true;
        QTest::newRow("answered") << 198 << 1 << false;
        QTest::newRow("no request") << 0 << 0 << false;
        QTest::newRow("unknown code stays pending") << 197 << 0 << true;
    }
    void findRequest()
    {
        QFETCH(int, reqCmd);
        QFETCH(int, result);
        QFETCH(bool, found);
        exec(QStringLiteral("UPDATE t_srv_ctrl SET req_cmd = %1, result = %2 WHERE server_id = 1").arg(reqCmd).arg(result));
        CRsSrvCtrl rs(m_login);
        const auto r = rs.FindSrvRequest(1);
        QCOMPARE(r.has_value(), found);
        if (found)
            QCOMPARE(r->reqCmd, reqCmd);
    }

    // An empty answer alone looks like "no request", so the error text has to tell the two apart.
    void databaseErrorIsNoRequest()
    {
        zq::db::DbLogin missing;
        missing.path = m_dir.filePath(QStringLiteral("absent.db"));
        CRsSrvCtrl rs(missing);
        QVERIFY(!rs.FindSrvRequest(1));
        QVERIFY(!rs.errorText().isEmpty());
        // SQLite by default creates a missing file when opening it; the login must not leave an
        // empty database behind.
        QVERIFY(!QFile::exists(missing.path));
    }

    // Replays a race: 198 is read, 199 replaces it, and the reply to 198 must then leave the row
    // alone.
    void replyGoesOnlyToTheRequestRead()
    {
        exec("UPDATE t_srv_ctrl SET req_cmd = 198, result = 0, res_detail = '' WHERE server_id = 1");
        CRsSrvCtrl rs(m_login);
        const auto read = rs.FindSrvRequest(1);
        QVERIFY(read);
        // The manager posts a stop meanwhile.
        exec("UPDATE t_srv_ctrl SET req_cmd = 199, result = 0, res_detail = '' WHERE server_id = 1");
        ServiceStatus st;
        // Starts as the opposite of the expected value, so the check proves that the call wrote
        // it.
        bool answered = true;
        // The return value reports that the statement ran, `answered` whether it met the request;
        // a request overtaken by another is no error.
        QVERIFY(rs.ReplySrvRequest(*read, st, true, &answered));
        QVERIFY(!answered);
        QCOMPARE(rows("SELECT req_cmd, result, res_detail FROM t_srv_ctrl WHERE server_id = 1"),
                 (QList<QStringList>{{"199", "0", ""}}));
        // The stop is found and answered on the next look.
        const auto next = rs.FindSrvRequest(1);
        QVERIFY(next && next->reqCmd == 199);
        st.set(zq::svc::SrvStopped, zq::svc::stoppedText());
        QVERIFY(rs.ReplySrvRequest(*next, st, true, &answered));
        QVERIFY(answered);
        // The stopped status leaves result at 0, so only res_detail and `answered` show that this
        // reply was written.
        QCOMPARE(rows("SELECT req_cmd, result, res_detail FROM t_srv_ctrl WHERE server_id = 1"),
                 (QList<QStringList>{{"199", "0", "終了"}}));
    }

    // With the gate, its id and name replace req_arg1 and req_arg2; without it, the arguments a1
    // and a2 posted with the request must remain. The apostrophe in the gate name would end an SQL
    // literal early if it were not escaped or bound.
    void replyWritesStatusAndGate_data()
    {
        QTest::addColumn<int>("server");
        QTest::addColumn<bool>("withGate");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("log service") << 1 << true
                                     << QStringList{"2", "<<< Device ERROR-[1.2.3.4] >>>", "00007", "門's"};
        QTest::newRow("user service") << 2 << false << QStringList{"2", "<<< Device ERROR-[1.2.3.4] >>>", "a1", "a2"};
    }
    void replyWritesStatusAndGate()
    {
        QFETCH(int, server);
        QFETCH(bool, withGate);
        QFETCH(QStringList, expected);
        exec(QStringLiteral("UPDATE t_srv_ctrl SET req_cmd = 42, result = 0, req_arg1 = 'a1', req_arg2 = 'a2' "
                            "WHERE server_id = %1").arg(server));
        CRsSrvCtrl rs(m_login);
        const auto read = rs.FindSrvRequest(server);
        QVERIFY(read);
        ServiceStatus st;
        st.serverId = server;
        st.set(zq::svc::SrvGateError, "<<< Device ERROR-[1.2.3.4] >>>");
        // Set for both rows, so the user service's row proves that withGate = false keeps them
        // out.
        st.gateId = "00007";
        st.gateName = "門's";
        bool answered = false;
        QVERIFY(rs.ReplySrvRequest(*read, st, withGate, &answered));
        QVERIFY(answered);
        QCOMPARE(rows(QStringLiteral("SELECT result, res_detail, req_arg1, req_arg2 FROM t_srv_ctrl WHERE server_id = %1")
                          .arg(server)),
                 QList<QStringList>{expected});
    }
};

// Runs without a window system, but still creates the application object that Qt's SQL driver
// plugins need.
QTEST_GUILESS_MAIN(TestCommon)
#include "test_common.moc"
