// The user request mailbox against a scripted answering service: a timer in
// this process that reads the row on its own connection and answers as the
// script says, the way the user service does.
#include "gatetestsupport.h"
#include "dbaccess/dblogin.h"
#include "manager/gates/gatecalls.h"
#include "manager/gates/gatelock.h"
#include "manager/gates/gatewait.h"
#include "manager/gates/tcpcomlib.h"
#include "manager/gates/usermailbox.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/gatejob.h"
#include "manager/shell/inifile.h"
#include "platform/codepage.h"
#include "platform/ui/messagebox.h"
#include "tests/db/installeddb.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <dlfcn.h>
#include <functional>

namespace {

// One scripted reaction to a pending request. A default Step is result 1 with detail "0", which
// the tests use as success; result 2 with a number in detail is a failure.
struct Step
{
    // Stale ignores result and detail and writes its own values. Silent uses up the step but
    // leaves the row pending, so the next tick applies the following step to the same request.
    enum Kind { Answer, Stale, Silent } kind = Answer;
    int result = 1;
    QString detail = QStringLiteral("0");
};
using Script = QList<Step>;

// Builds n equal answers; appending Step{} adds a final success. For example, repeat(9, 2, "3269")
// << Step{} has ten steps, and the request succeeds on the tenth send.
Script repeat(int n, int result, const QString &detail)
{
    return Script(n, Step{Step::Answer, result, detail});
}

// Copy of the request columns, taken before any answer is written, so a test can check what the
// manager sent after the row has changed again.
struct SeenRequest
{
    int cmd = 0;
    QString ip, port, userId, guserId;
    int gauthority = 0, gauthType = 0;
    qint64 seq = 0;
};

// The answering side: answers each pending request with the next step.
class ScriptedService : public QObject
{
public:
    // The timer lives in the test's own thread, so it fires only while the manager's wait
    // processes events. Create the service before sending the request.
    ScriptedService(const QString &connection, Script script)
        : m_conn(connection), m_script(std::move(script))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start(5);
    }
    // One entry for each request number, in order of arrival. Its size is the number of sends, not
    // the number of times the row was read.
    QList<SeenRequest> seen;
    std::function<void()> onRequest; // runs inside the manager's wait

private:
    // Handles at most one pending row and at most one script step per tick. Result 0 marks a
    // request as pending; once any other result is written, the query finds nothing until the next
    // send.
    void tick()
    {
        QSqlDatabase db = QSqlDatabase::database(m_conn);
        QSqlQuery q(db);
        // Here QVERIFY marks the running test as failed but returns from tick() only; the timer
        // and the manager's wait carry on.
        QVERIFY(q.exec("SELECT req_cmd, ip_addr, port_no, user_id, guser_id, gauthority, gauth_type, req_seq "
                       "FROM t_userreq WHERE result = 0"));
        if (!q.next())
            return;
        // Aggregate initialisation: the SELECT columns, these values and the fields of SeenRequest
        // have to keep the same order.
        SeenRequest r{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                      q.value(4).toString(), q.value(5).toInt(), q.value(6).toInt(), q.value(7).toLongLong()};
        // Ends the SELECT before onRequest or an UPDATE runs, so this connection holds no open
        // read while the row is being written.
        q.finish();
        // An unanswered request is read again on every tick. Comparing the number counts it once:
        // with an empty script and a 300 ms timeout, up to about 60 ticks still leave one entry.
        if (seen.isEmpty() || seen.last().seq != r.seq) {
            seen << r;
            // Runs before the answer is written, so the row is still pending and the manager is
            // still waiting.
            if (onRequest)
                onRequest();
        }
        if (m_script.isEmpty())
            return; // a dead service
        const Step step = m_script.takeFirst();
        if (step.kind == Step::Silent)
            return;
        // The first UPDATE stores a success under number seq - 1. Ticks in between find no pending
        // row, as result is 1, until the delayed UPDATE puts the real number back with a failure.
        if (step.kind == Step::Stale) {
            // A late answer to an older request, carrying that request's number;
            // the answer to the request itself (capacity full) follows a little
            // later, after the manager has read the row a few times.
            QSqlQuery u(db);
            // Unlike answer(), this has no condition on req_seq or result, because it has to force
            // a number into the row that does not belong to the current request.
            QVERIFY(u.prepare("UPDATE t_userreq SET result = 1, detail = '0', req_seq = ? WHERE req_id = '1'"));
            u.addBindValue(r.seq - 1);
            QVERIFY(u.exec());
            // The number is captured by value since r is gone when the timer fires. With this as
            // context, the shot is dropped if the service is destroyed first.
            QTimer::singleShot(100, this, [this, seq = r.seq] {
                QSqlQuery v(QSqlDatabase::database(m_conn));
                v.prepare("UPDATE t_userreq SET result = 2, detail = '3293', req_seq = ? WHERE req_id = '1'");
                v.addBindValue(seq);
                v.exec();
            });
            return;
        }
        answer(db, step.result, step.detail, r.seq);
    }

public:
    // The service's answer statement: it applies to the request read only.
    static int answer(QSqlDatabase db, int result, const QString &detail, qint64 seq)
    {
        // Returns 1 when the answer was applied and 0 when the request was withdrawn, renumbered
        // or already answered. Both conditions in the WHERE clause are needed for that;
        // startCancelsPendingRequest calls this directly to test it.
        QSqlQuery u(db);
        u.prepare("UPDATE t_userreq SET result = ?, detail = ? WHERE req_id = '1' AND req_seq = ? AND result = 0");
        u.addBindValue(result);
        u.addBindValue(detail);
        u.addBindValue(seq);
        u.exec();
        return u.numRowsAffected();
    }

private:
    QString m_conn;
    Script m_script;
    QTimer m_timer;
};

} // namespace

// Lets addColumn and QFETCH carry a Script in a test table. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Script)

class TestUserMailbox : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_dbPath;
    QString m_logPath;
    QStringList m_messages;
    QList<zq::MsgIcon> m_icons;
    // Handle on the same fake library file that the manager is told to load. The loader keeps one
    // copy per process, so the fake_ functions control and count what the manager's calls use.
    void *m_fake = nullptr;

    void fakeReachable(bool on)
    {
        // The compiler cannot check a dlsym cast, so the signature written here has to match the
        // one in the fake library.
        reinterpret_cast<void (*)(int)>(dlsym(m_fake, "fake_tcpcom_set_reachable"))(on ? 1 : 0);
    }
    // Connections made since the reset in init(), so each test and each table row counts from the
    // start.
    int fakeConnects() { return reinterpret_cast<int (*)()>(dlsym(m_fake, "fake_tcpcom_connects"))(); }

    QStringList logLines() { return gatetest::errorLogLines(m_logPath); }
    // Reads the mailbox over a connection of its own, as result, detail, req_seq, req_cmd. If the
    // row is absent the list is empty, and value(0).toInt() then gives 0, so the checks for "not
    // pending" fail rather than pass.
    QVariantList row()
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("check")));
        q.exec("SELECT result, detail, req_seq, req_cmd FROM t_userreq WHERE req_id = '1'");
        QVariantList out;
        if (q.next())
            out << q.value(0) << q.value(1) << q.value(2) << q.value(3);
        return out;
    }
    // The parameters take the type first, while GateUser takes the authority first; the body swaps
    // them. In the answers table, type 2 gives the card wording, and authority 1 the user wording.
    static GateUser user(qint16 gauthType = 2, qint16 gauthority = 1)
    {
        return GateUser{QStringLiteral("0000000001"), QStringLiteral("CARD0001"), gauthority, gauthType};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_dbPath = m_dir.filePath(QStringLiteral("velmqz.db"));
        QCOMPARE(zq::test::createInstalledDb(m_dbPath), QString());
        zq::db::DbLogin login;
        login.path = m_dbPath;
        // Separate connections for the manager, the answering service and the test's own checks,
        // so what one side sees has really been written to the database by the other.
        for (const char *name : {"manager", "service", "check"})
            QVERIFY(zq::db::openDatabase(QString::fromLatin1(name), login));
        // The start-up upgrade adds port_no and req_seq; this test runs without it.
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("check")));
        QVERIFY(q.exec("ALTER TABLE t_userreq ADD COLUMN port_no TEXT"));
        QVERIFY(q.exec("ALTER TABLE t_userreq ADD COLUMN req_seq INTEGER NOT NULL DEFAULT 0"));
        SetUserReqConnectionName(QStringLiteral("manager"));

        m_logPath = m_dir.filePath(QStringLiteral("errorlog.txt"));
        SetErrorLogPath(m_logPath);
        gatetest::recordMessages(&m_messages, &m_icons);
        zqgates::SetTcpComLibraryPath(QStringLiteral(FAKE_TCPCOM));
        // Opened by the test as well, only to reach the fake_ control functions; the manager binds
        // the library through the path set above.
        m_fake = dlopen(FAKE_TCPCOM, RTLD_NOW);
        QVERIFY(m_fake);
        zqgates::GatePauses p = gatetest::shortPauses();
        p.pollRetryMs = 1;
        p.passPauseMs = 5;
        p.answerPollMs = 2;
        // Long enough for the 100 ms delay of a Stale step. Tests with a dead service shorten it
        // to 300 ms and have to put 3000 back.
        p.answerTimeoutMs = 3000;
        zqgates::setGatePauses(p);
    }
    // Runs before each test and each table row. The mailbox row is not reset, so tests compare it
    // with an earlier reading or look only at relations between numbers.
    void init()
    {
        QFile::remove(m_logPath);
        m_messages.clear();
        m_icons.clear();
        // Also undoes fakeReachable(false), which cleanupEndsWhenTheGateIsGone leaves behind;
        // nestedGateJobsAreRefused later needs a connection that succeeds.
        reinterpret_cast<void (*)()>(dlsym(m_fake, "fake_tcpcom_reset"))();
    }

    // The first call brings the mailbox to its start-up state; the second then meets a request
    // made pending by hand, as if left over from an earlier run.
    void startCancelsPendingRequest()
    {
        PrepareUserRequestMailbox();
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("check")));
        QVERIFY(q.exec("UPDATE t_userreq SET result = 0, req_seq = 41 WHERE req_id = '1'"));
        PrepareUserRequestMailbox();
        const QVariantList r = row();
        QCOMPARE(r.value(0).toInt(), 2);
        // The number moves from 41 to 42, so an answer carrying 41 no longer matches the row, and
        // result 2 rules it out as well.
        QCOMPARE(r.value(2).toLongLong(), 42);
        // A late answer of the service to the cancelled request applies to nothing.
        QCOMPARE(ScriptedService::answer(QSqlDatabase::database("service"), 1, "0", 41), 0);
        QCOMPARE(row().value(0).toInt(), 2);
    }

    // Flags outside 1 to 3 count as settled; the answers table covers 1, 2 and 3.
    void sendsNothingForSettledFlags_data()
    {
        QTest::addColumn<int>("syncFlag");
        QTest::newRow("in step") << 0;
        QTest::newRow("flag 4") << 4;
        QTest::newRow("negative") << -1;
    }
    // No service runs here, so a request sent by mistake would time out and fail. Comparing the
    // whole row also shows that no request number was used up.
    void sendsNothingForSettledFlags()
    {
        QFETCH(int, syncFlag);
        const QVariantList before = row();
        QVERIFY(SendGateUserRequest(syncFlag, "127.0.0.2", "3001", user(), true));
        QCOMPARE(row(), before);
        QVERIFY(logLines().isEmpty());
    }

    // The sends column is the expected number of requests with different numbers. An empty logLine
    // or message means that nothing may be logged or shown.
    void answers_data()
    {
        QTest::addColumn<int>("syncFlag");
        QTest::addColumn<int>("gauthType");
        QTest::addColumn<int>("gauthority");
        QTest::addColumn<Script>("script");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<bool>("show");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<int>("sends");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QString>("message");

        // Shared end of the message texts. The box names the user on a second line, while the log
        // line puts the ID straight after the text.
        const QString tail = QStringLiteral("反映を中止します。\n\tユーザID = 0000000001");
        QTest::newRow("done at once") << 1 << 2 << 1 << Script{Step{}} << true << true << true << 1
                                      << QString() << QString();
        QTest::newRow("retry nine times then done")
            << 2 << 2 << 1 << (repeat(9, 2, "3269") << Step{}) << true << true << true << 10 << QString()
            << QString();
        // Nine 3294 answers and one 20101 use up the first ten sends; the success comes with the
        // eleventh, the first of the second pass.
        QTest::newRow("pass ends on the tenth send, second pass succeeds")
            << 1 << 1 << 1 << (repeat(9, 2, "3294") << Step{Step::Answer, 2, "20101"} << Step{}) << true << true
            << true << 11 << QString() << QString();
        QTest::newRow("user card capacity")
            << 1 << 2 << 1 << repeat(1, 2, "3293") << true << true << false << 1
            << "3293,ユーザ権限のカードの最大登録数を超えています。0000000001"
            << "【3293】ユーザ権限のカードの最大登録数を超えています。" + tail;
        // Type 3 covers card and fingerprint but is reported with the fingerprint wording, like
        // type 1.
        QTest::newRow("user fingerprint capacity (card and fingerprint)")
            << 1 << 3 << 1 << repeat(1, 2, "3293") << true << true << false << 1
            << "3293,ユーザ権限の指紋の最大登録数を超えています。0000000001"
            << "【3293】ユーザ権限の指紋の最大登録数を超えています。" + tail;
        QTest::newRow("administrator card capacity")
            << 1 << 2 << 2 << repeat(1, 2, "3295") << true << true << false << 1
            << "3295,管理者権限のカードの最大登録数を超えています。0000000001"
            << "【3295】管理者権限のカードの最大登録数を超えています。" + tail;
        // With messages off the failure is still logged; only the box is left out.
        QTest::newRow("administrator fingerprint capacity, messages off")
            << 1 << 1 << 2 << repeat(1, 2, "3295") << true << false << false << 1
            << "3295,管理者権限の指紋の最大登録数を超えています。0000000001" << QString();
        // 20105 ends the request after one send although the gate is reachable. Flag 3 also makes
        // this the row that expects command 202.
        QTest::newRow("other failure")
            << 3 << 2 << 1 << repeat(1, 2, "20105") << true << true << false << 1
            << "20105,ゲートへの反映中にエラーが発生しました。0000000001"
            << "【20105】ゲートへの反映中にエラーが発生しました。" + tail;
        // Only one send is expected because the gate cannot be reached when the manager tests the
        // connection before sending again.
        QTest::newRow("gate gone before the re-send")
            << 1 << 2 << 1 << repeat(1, 2, "20100") << false << true << false << 1
            << "20100,ゲートへの反映中にエラーが発生しました。0000000001"
            << "【20100】ゲートへの反映中にエラーが発生しました。" + tail;
        // Three passes of ten sends. A thirty-first send would find the script empty and end with
        // 9120 instead of 3278, so the log line checks the limit too.
        QTest::newRow("thirty failed sends")
            << 1 << 2 << 1 << repeat(30, 2, "3278") << true << true << false << 30
            << "3278,ゲートへの反映中にエラーが発生しました。0000000001"
            << "【3278】ゲートへの反映中にエラーが発生しました。" + tail;
        // 9120 comes from the manager's own timeout; the script never writes it.
        QTest::newRow("no answer")
            << 1 << 2 << 1 << Script{} << true << true << false << 1
            << "9120,ユーザ配信サービスから応答がありません。0000000001"
            << "【9120】ユーザ配信サービスから応答がありません。" + tail;
        // Taking the older answer would return true, as it carries result 1. The expected 3293
        // shows that the manager went on waiting for its own number.
        QTest::newRow("late answer to an older request is not taken")
            << 1 << 2 << 1 << Script{Step{Step::Stale}} << true << true << false << 1
            << "3293,ユーザ権限のカードの最大登録数を超えています。0000000001"
            << "【3293】ユーザ権限のカードの最大登録数を超えています。" + tail;
    }
    void answers()
    {
        QFETCH(int, syncFlag);
        QFETCH(int, gauthType);
        QFETCH(int, gauthority);
        QFETCH(Script, script);
        QFETCH(bool, reachable);
        QFETCH(bool, show);
        QFETCH(bool, expected);
        QFETCH(int, sends);
        QFETCH(QString, logLine);
        QFETCH(QString, message);

        // Only the dead service case waits for the whole timeout, so only that one is shortened.
        if (script.isEmpty()) {
            zqgates::GatePauses p = zqgates::gatePauses();
            p.answerTimeoutMs = 300;
            zqgates::setGatePauses(p);
        }
        fakeReachable(reachable);
        ScriptedService service(QStringLiteral("service"), script);
        const bool ok = SendGateUserRequest(syncFlag, QStringLiteral("127.0.0.2"), QStringLiteral("3001"),
                                            user(qint16(gauthType), qint16(gauthority)), show);
        // Restored before the first check: a failing QCOMPARE returns at once and would leave the
        // short timeout to the following tests.
        zqgates::GatePauses p = zqgates::gatePauses();
        p.answerTimeoutMs = 3000;
        zqgates::setGatePauses(p);

        QCOMPARE(ok, expected);
        // Has to come before seen.first(), which needs at least one entry; every row expects one
        // send or more.
        QCOMPARE(service.seen.size(), sends);
        const SeenRequest &r = service.seen.first();
        // Flags 1 and 2 are both sent as 201, and flag 3 as 202.
        QCOMPARE(r.cmd, syncFlag == 3 ? 202 : 201);
        QCOMPARE(r.ip, QStringLiteral("127.0.0.2"));
        QCOMPARE(r.port, QStringLiteral("3001"));
        QCOMPARE(r.userId, QStringLiteral("0000000001"));
        QCOMPARE(r.guserId, QStringLiteral("CARD0001"));
        QCOMPARE(r.gauthority, gauthority);
        QCOMPARE(r.gauthType, gauthType);
        // Each send needs a higher number than the last, or a late answer to an earlier send could
        // pass for the answer to this one.
        for (int i = 1; i < service.seen.size(); ++i)
            QVERIFY(service.seen[i].seq > service.seen[i - 1].seq);
        // At most one log line per call, even after thirty failed sends.
        QCOMPARE(logLines(), logLine.isEmpty() ? QStringList() : QStringList{logLine});
        QCOMPARE(m_messages, message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty())
            QCOMPARE(m_icons.first(), zq::MsgIcon::Critical);
        // Nothing is left pending for the service.
        QVERIFY(row().value(0).toInt() != 0);
    }

    // Five failures and one success make six sends. The connection is tested once before each
    // repeat, hence five connects, and none before the first send.
    void cleanupRetriesAfterConnectionTests()
    {
        ScriptedService service(QStringLiteral("service"), repeat(5, 2, "1") << Step{});
        QVERIFY(SendGateCleanupRequest(QStringLiteral("127.0.0.3"), QStringLiteral("3001")));
        QCOMPARE(service.seen.size(), 6);
        QCOMPARE(service.seen.first().cmd, 217);
        QCOMPARE(service.seen.first().ip, QStringLiteral("127.0.0.3"));
        QCOMPARE(fakeConnects(), 5);
        QVERIFY(logLines().isEmpty());
        QVERIFY(m_messages.isEmpty());
    }

    // The first failure leads to a connection test, which fails, so the other two steps stay
    // unused. Unlike a user request, this failure is neither logged nor shown.
    void cleanupEndsWhenTheGateIsGone()
    {
        fakeReachable(false);
        ScriptedService service(QStringLiteral("service"), repeat(3, 2, "20100"));
        QVERIFY(!SendGateCleanupRequest(QStringLiteral("127.0.0.3"), QStringLiteral("3001")));
        QCOMPARE(service.seen.size(), 1);
        QVERIFY(logLines().isEmpty());
        QVERIFY(m_messages.isEmpty());
    }

    // A clean-up the user service never answers fails with one error-log
    // line naming the gate; still nothing is shown.
    void cleanupWithoutAnswerIsLogged()
    {
        zqgates::GatePauses p = zqgates::gatePauses();
        p.answerTimeoutMs = 300;
        zqgates::setGatePauses(p);
        ScriptedService service(QStringLiteral("service"), Script{});
        const bool ok = SendGateCleanupRequest(QStringLiteral("127.0.0.3"), QStringLiteral("3001"));
        // p still holds the other pauses, so only the timeout is put back, again before any check
        // can leave the function.
        p.answerTimeoutMs = 3000;
        zqgates::setGatePauses(p);
        QVERIFY(!ok);
        QCOMPARE(service.seen.size(), 1);
        // The log line ends with the gate's address where a user request has the user ID.
        QCOMPARE(logLines(), QStringList{"9120,ユーザ配信サービスから応答がありません。127.0.0.3"});
        QVERIFY(m_messages.isEmpty());
        QVERIFY(row().value(0).toInt() != 0); // withdrawn, not left pending
    }

    // Makes five gate calls from inside a waiting request. All have to be refused without changing
    // the row, or the outer request would lose its place in the single mailbox.
    void nestedGateJobsAreRefused()
    {
        QTemporaryDir lockDir;
        g_GateLockPath = lockDir.filePath(QStringLiteral("GateLock.dat"));
        ScriptedService service(QStringLiteral("service"), Script{Step{}});
        QStringList nested;
        service.onRequest = [&] {
            // Something started by a window message while the request waits.
            QVERIFY(zq::shell::GateJobInProgress());
            const QVariantList before = row();
            // The calls name another gate than the outer request, so the refusal cannot depend on
            // both using the same gate.
            nested << (SendGateUserRequest(1, "127.0.0.9", "3001", user(), true) ? "sent" : "refused")
                   << (SendGateCleanupRequest("127.0.0.9", "3001") ? "sent" : "refused")
                   << (TestGateConnection("127.0.0.9", "3001") ? "tested" : "refused")
                   << (WaitLockGate("00009", 1) ? "locked" : "refused")
                   << (WaitUnlockGate("00009", 1) ? "unlocked" : "refused");
            QCOMPARE(row(), before);
        };
        QVERIFY(SendGateUserRequest(1, QStringLiteral("127.0.0.2"), QStringLiteral("3001"), user(), true));
        // Exactly five entries also show that the callback ran to its end, and only once.
        QCOMPARE(nested, QStringList({"refused", "refused", "refused", "refused", "refused"}));
        QCOMPARE(service.seen.size(), 1);
        // The refused connection test never got as far as the library, and the outer request
        // succeeded without needing one.
        QCOMPARE(fakeConnects(), 0);
        QVERIFY(!zq::shell::GateJobInProgress());
        // Once idle, the same calls run again.
        QVERIFY(TestGateConnection("127.0.0.9", "3001"));
    }

    // General number parsers often accept a sign or a leading blank, so those forms are listed
    // beside the plainly wrong ones. 99999999999 does not fit into 32 bits.
    void notPlainPortsFail_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("letters") << QStringLiteral("30a1");
        QTest::newRow("empty") << QString();
        QTest::newRow("sign") << QStringLiteral("-3001");
        QTest::newRow("too large") << QStringLiteral("99999999999");
        QTest::newRow("blank") << QStringLiteral(" 3001");
    }
    void notPlainPortsFail()
    {
        QFETCH(QString, port);
        QVERIFY(!TestGateConnection(QStringLiteral("127.0.0.2"), port));
        QVERIFY(!SetGateTime(QStringLiteral("127.0.0.2"), port));
        zq::gate::DeviceProperties block{};
        QVERIFY(!ReadGateProperties(QStringLiteral("00001"), QStringLiteral("127.0.0.2"), port, block));
        QVERIFY(!WriteGateProperties(QStringLiteral("00001"), QStringLiteral("127.0.0.2"), port, block));
        // The last digit of the address is a full-width 2, which a check for Unicode digits would
        // let through; the port here is valid.
        QVERIFY(!TestGateConnection(QStringLiteral("127.0.0.２"), QStringLiteral("3001")));
        // Every call above has to fail before it reaches the library, not through a failed
        // connection.
        QCOMPARE(fakeConnects(), 0);
    }
};

QTEST_MAIN(TestUserMailbox)
#include "test_usermailbox.moc"
