// The two batch jobs over all gates against three simulated gates and the
// real user service: the clock job's outcome per gate, the push of every
// pending permission, the stop between rows, and the gate-job guard that keeps
// a daily run due meanwhile waiting.
#include "gatejobrig.h"
#include "manager/gates/frmgateman.h"
#include "manager/gates/frmik_gtime.h"
#include "manager/gates/frmik_guser.h"
#include "manager/gates/permitpush.h"
#include "manager/shell/gatejob.h"
#include "manager/shell/shellctrl.h"
#include "manager/shell/shellhooks.h"
#include "platform/ui/flexgrid.h"
#include "tests/platform/progresswait.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

using zq::test::GateJobRig;

namespace {

// Runs the clock job dialog and the permission push dialog over three simulated gates and checks
// the grid, the closing text, the database, the gates and the lock file afterwards. One rig with
// its user service lasts for the whole run, and init brings gates, locks, tables and message
// answers back to a known state before each test. A test stores its rows first and then builds the
// dialog, whose grid is already filled when it is constructed. The click on the start button
// returns when the job is over, so anything that has to happen during the job is queued on a timer
// beforehand.
QStringList column(zq::FlexGrid *grid, int col)
{
    QStringList out;
    // Starting below the fixed heading rows makes a grid without data give an empty list.
    for (int r = grid->FixedRows(); r < grid->Rows(); ++r)
        out << grid->TextMatrix(r, col);
    return out;
}

// Clicks "中止" as soon as the first row has its outcome: the job sees the
// stop before its next row.
void stopAfterFirstRow(BatchGateDialog &d, int resultCol)
{
    // The dialog owns the timer, so it goes away with the dialog even if the first row never gets
    // an outcome. An interval of 0 fires whenever the running job lets events through.
    auto *timer = new QTimer(&d);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, &d, [&d, timer, resultCol] {
        if (!d.grid()->TextMatrix(1, resultCol).isEmpty()) {
            // Stopped before the click, because the click asks its question at once. After a "No"
            // the job goes on, and a timer still running would ask again.
            timer->stop();
            d.cmdCancel->click();
        }
    });
    timer->start();
}

} // namespace

class TestBatchJobs : public QObject
{
    Q_OBJECT
    GateJobRig m_rig;

    zq::test::ManagerDb &db() { return m_rig.db(); }
    QStringList permits()
    {
        // Gives one string per permission, such as "00001:0000000001:0" for gate, user and sync
        // flag. The fixed order lets tests compare whole lists.
        return db().column("SELECT gate_id || ':' || user_id || ':' || sync_flag FROM t_gate_permit "
                           "ORDER BY gate_id, user_id");
    }

private slots:
    void initTestCase()
    {
        const QString err = m_rig.open(3);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // Has to follow open(), which sets up the folder the service program is started from.
        QVERIFY(m_rig.startUserService());
    }

    void init()
    {
        // Covers mode, faults and journal; the ids stored on a gate need the separate clear
        // command below.
        QVERIFY(m_rig.sim().reset(3));
        for (int g = 1; g <= 3; ++g) {
            QCOMPARE(m_rig.sim().command(QStringLiteral("clear %1").arg(g)), QStringLiteral("OK"));
            // The "lock" row of the clock test leaves gate 2 held by the log service, so the hold
            // is taken back here.
            QVERIFY(m_rig.logServiceHolds(GateJobRig::gateId(g), false));
        }
        db().exec("DELETE FROM t_gate_permit");
        db().exec("DELETE FROM m_user");
        db().exec("UPDATE m_gate SET use_flag = 1");
        m_rig.messages.clear();
        // An answer set by stopsBetweenRows refers to that test's local variables and must not
        // outlive it. With none set, the rig answers Yes or OK.
        m_rig.answer = nullptr;
    }

    void clockJobMarksEachGate_data()
    {
        // Empty leaves gate 2 alone and "lock" lets the log service hold it; any other text is
        // sent to the simulator as a control line.
        QTest::addColumn<QString>("gate2");
        QTest::newRow("online") << "";
        QTest::newRow("offline") << "mode 2 offline";
        QTest::newRow("lock held by the log service") << "lock";
        QTest::newRow("clock refused") << "fault 2 settime code 3202 always";
    }
    void clockJobMarksEachGate()
    {
        QFETCH(QString, gate2);
        if (gate2 == "lock")
            QVERIFY(m_rig.logServiceHolds("00002", true));
        else if (!gate2.isEmpty())
            QVERIFY(m_rig.sim().command(gate2).startsWith("OK"));
        // A gate with use_flag 0, there to show that the grid leaves it out. It must be stored
        // before the dialog is built.
        db().exec("INSERT INTO m_gate (gate_id, gate_name, zone_name, ip_addr, use_flag, port_no) "
                  "VALUES ('00009', '停止中', 'zone', '127.0.0.1', 0, '1')");

        frmIK_GTime d;
        QCOMPARE(column(d.grid(), 1), (QStringList{"00001", "00002", "00003"})); // gates in use, by id
        QCOMPARE(d.txtUseFlagMsg->text(), QStringLiteral("【開始】ボタンを押してください。"));
        QVERIFY(d.cmdStart->isEnabled());
        d.cmdStart->click();
        const QString second = gate2.isEmpty() ? "完了" : "失敗";
        // Gate 2's failure stays in its own row: gate 3 comes after it and is still set.
        QCOMPARE(column(d.grid(), 5), (QStringList{"完了", second, "完了"}));
        QCOMPARE(d.txtUseFlagMsg->text(), QStringLiteral("時計あわせを完了しました。"));
        // A finished job cannot be started again from the same dialog.
        QVERIFY(!d.cmdStart->isEnabled());
        QCOMPARE(d.cmdCancel->text(), QStringLiteral("閉じる"));
        QCOMPARE(m_rig.messages, QStringList());
        // Gate 2 is left out because in the "lock" case the log service still holds it.
        for (const char *g : {"00001", "00003"})
            QVERIFY(m_rig.lockFree(QString::fromLatin1(g)));
        // init sets use_flag to 1 on every gate, so a row left behind would turn up as a fourth
        // gate in later tests.
        db().exec("DELETE FROM m_gate WHERE gate_id = '00009'");
    }

    void stopsBetweenRows_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void stopsBetweenRows()
    {
        QFETCH(bool, confirm);
        QStringList questions;
        m_rig.answer = [&](const zq::MsgRequest &r) {
            questions << r.text;
            return confirm ? zq::MsgResult::Yes : zq::MsgResult::No;
        };
        frmIK_GTime d;
        // Must be armed before the click, which does not return until the job has ended.
        stopAfterFirstRow(d, 5);
        d.cmdStart->click();
        QCOMPARE(questions, QStringList{"中止しますか？"});
        // On Yes the first row keeps its outcome and the other two stay blank; on No the job
        // carries on through all three.
        const QStringList expected = confirm ? QStringList{"完了", "", ""} : QStringList{"完了", "完了", "完了"};
        QCOMPARE(column(d.grid(), 5), expected);
        QCOMPARE(d.txtUseFlagMsg->text(), QStringLiteral("時計あわせを完了しました。"));
    }

    void userJobPushesAroundABusyGate()
    {
        for (const char *id : {"0000000001", "0000000002", "0000000003", "0000000004", "0000000005"})
            m_rig.addCardUser(QString::fromLatin1(id));
        // Flag 1 waits to be added, 3 to be removed and 2 to be sent again; flag 0 is in step, so
        // user 5 does not appear in the job's grid.
        m_rig.permit("0000000001", "00001", 1);
        m_rig.permit("0000000002", "00001", 3);
        m_rig.permit("0000000003", "00002", 1);
        m_rig.permit("0000000004", "00003", 2);
        m_rig.permit("0000000005", "00003", 0);
        // Puts user 2 on gate 1 so that the removal has something to remove.
        QCOMPARE(m_rig.sim().command("adduser 1 0000000002 card user"), QStringLiteral("OK 1"));
        QVERIFY(m_rig.logServiceHolds("00002", true));

        // The gate screen is open on gate 1 and hears of the outcome.
        frmGateMan screen;
        screen.txtId->setText("00001");
        screen.m_mode->selectMode(zq::shell::ModeView);
        zq::shell::SetLoadedScreen(zq::shell::ScreenGates, &screen);
        // Declared after the screen, so it runs first and the shell never keeps a pointer to a
        // destroyed screen.
        auto forget = qScopeGuard([] { zq::shell::SetLoadedScreen(zq::shell::ScreenGates, nullptr); });
        QCOMPARE(screen.msfGateUserList->TextMatrix(1, 5), QStringLiteral("追加待ち"));

        frmIK_GUser d;
        QCOMPARE(column(d.grid(), 1), (QStringList{"00001", "00001", "00002", "00003"}));
        QCOMPARE(column(d.grid(), 3), (QStringList{"0000000001", "0000000002", "0000000003", "0000000004"}));
        d.cmdStart->click();
        QCOMPARE(m_rig.messages, QStringList());
        // The row whose gate was busy was not sent, and the end says so.
        QCOMPARE(column(d.grid(), 8), (QStringList{"済", "済", "失敗", "済"}));
        QCOMPARE(d.txtUseFlagMsg->text(), QStringLiteral("終了しました。反映できなかったユーザがあります。"));
        // The flags of sent rows drop to 0 and the removed permission of user 2 is gone. User 3 on
        // the busy gate keeps flag 1 and so stays pending for a later run.
        QCOMPARE(permits(), (QStringList{"00001:0000000001:0", "00002:0000000003:1", "00003:0000000004:0",
                                         "00003:0000000005:0"}));
        QCOMPARE(m_rig.gateIds(1), QStringList{"0000000001"});
        QCOMPARE(m_rig.gateIds(2), QStringList());
        QCOMPARE(m_rig.gateIds(3), QStringList{"0000000004"});
        QVERIFY(m_rig.lockFree("00001"));
        QVERIFY(m_rig.lockFree("00003"));
        QCOMPARE(screen.msfGateUserList->TextMatrix(1, 5), QStringLiteral("済"));
    }

    void userJobCompletesWhenEveryRowWasSent()
    {
        m_rig.addCardUser("0000000001");
        m_rig.permit("0000000001", "00003", 1);
        frmIK_GUser d;
        // No row is left unsent here, so the closing text is the plain one, without the remark
        // about users not passed on.
        QTest::mouseClick(d.cmdStart, Qt::LeftButton);
        QCOMPARE(m_rig.messages, QStringList());
        QCOMPARE(column(d.grid(), 8), QStringList{"済"});
        QCOMPARE(d.txtUseFlagMsg->text(), QStringLiteral("完了しました。"));
    }

    // With the user service gone the job sends nothing and says why at once;
    // it can be started again once the service answers.
    void userJobStartsOnlyWhenTheUserServiceAnswers()
    {
        m_rig.addCardUser("0000000001");
        m_rig.permit("0000000001", "00001", 1);
        QVERIFY(m_rig.silenceUserService());
        // Brings the service back if a check below fails, since the following tests need it.
        auto restart = qScopeGuard([this] { m_rig.reviveUserService(); });

        frmIK_GUser d;
        QTest::mouseClick(d.cmdStart, Qt::LeftButton);
        QCOMPARE(m_rig.messages, QStringList{zq::gates::UserServiceSilentText()});
        QCOMPARE(d.txtUseFlagMsg->text(), zq::gates::UserServiceSilentText());
        QCOMPARE(column(d.grid(), 8), QStringList{"追加待ち"});
        QCOMPARE(permits(), QStringList{"00001:0000000001:1"});
        QVERIFY(d.cmdStart->isEnabled());
        QCOMPARE(d.cmdCancel->text(), QStringLiteral("閉じる"));

        // The test now restarts the service itself; the guard must not start it a second time.
        restart.dismiss();
        QVERIFY(m_rig.reviveUserService());
        m_rig.messages.clear();
        // The same dialog is used again: a refused start leaves its rows and its start button as
        // they were.
        QTest::mouseClick(d.cmdStart, Qt::LeftButton);
        QCOMPARE(m_rig.messages, QStringList());
        QCOMPARE(column(d.grid(), 8), QStringList{"済"});
        QCOMPARE(permits(), QStringList{"00001:0000000001:0"});
    }

    void userJobEndsAtTheFirstFailedRequest()
    {
        for (const char *id : {"0000000001", "0000000002", "0000000003"})
            m_rig.addCardUser(QString::fromLatin1(id));
        m_rig.permit("0000000001", "00001", 1);
        m_rig.permit("0000000002", "00001", 1);
        m_rig.permit("0000000003", "00003", 1);
        // Gate 1 takes one user card, so user 1 fits and user 2 is refused with code 3202's
        // neighbour in the message below, 3293.
        QCOMPARE(m_rig.sim().command("cap 1 user card 1"), QStringLiteral("OK"));
        frmIK_GUser d;
        d.cmdStart->click();
        QCOMPARE(m_rig.messages,
                 QStringList{"【3293】ユーザ権限のカードの最大登録数を超えています。反映を中止します。\n\tユーザID = 0000000002"});
        QCOMPARE(d.txtUseFlagMsg->text(), QStringLiteral("中止しました。"));
        // A refusal by the gate ends the whole job, unlike a busy gate, which costs just its own
        // row. The row for gate 3 is not tried and still waits.
        QCOMPARE(column(d.grid(), 8), (QStringList{"済", "失敗", "追加待ち"}));
        QCOMPARE(permits(), (QStringList{"00001:0000000001:0", "00001:0000000002:1", "00003:0000000003:1"}));
        QCOMPARE(m_rig.gateIds(3), QStringList());
        QVERIFY(m_rig.lockFree("00001"));
    }

    // A user's changed credentials mark only the permissions in step.
    void markUserResync()
    {
        for (const char *id : {"0000000001", "0000000002"})
            m_rig.addCardUser(QString::fromLatin1(id));
        m_rig.permit("0000000001", "00001", 0);
        m_rig.permit("0000000001", "00002", 1);
        m_rig.permit("0000000001", "00003", 3);
        m_rig.permit("0000000002", "00001", 0);
        QVERIFY(zq::gates::MarkUserResync("0000000001"));
        // User 1's flag 0 on gate 1 becomes 2, while the pending 1 and 3 keep their meaning. User
        // 2 has flag 0 as well but is not the user named.
        QCOMPARE(permits(), (QStringList{"00001:0000000001:2", "00001:0000000002:0", "00002:0000000001:1",
                                         "00003:0000000001:3"}));
    }

    void nothingPendingOffersNoStart()
    {
        frmIK_GUser d;
        // The one row is the heading.
        QCOMPARE(d.grid()->Rows(), 1);
        QVERIFY(!d.cmdStart->isEnabled());
        d.cmdCancel->click();
        QVERIFY(!d.isVisible());
    }

    void aDailyRunDueMeanwhileWaitsForTheJob()
    {
        frmIK_GTime d;
        bool ran = false;
        bool ranWhileRunning = false;
        // Queued before the click, so it fires inside the running job, when the job lets events
        // through.
        QTimer::singleShot(0, &d, [&] {
            QVERIFY(zq::shell::GateJobInProgress());
            zq::shell::RunWhenGateJobsDone(QStringLiteral("test-daily"), [&] {
                ran = true;
                // Taken at the moment of the callback, as the dialog is no longer running by the
                // time the test can look.
                ranWhileRunning = d.running();
            });
        });
        d.cmdStart->click();
        // The end of the job does not call the waiting run directly; it comes with the event loop,
        // which the next line turns.
        QVERIFY(!ran);
        ZQ_TRY_VERIFY(ran);
        QVERIFY(!ranWhileRunning);
        QCOMPARE(column(d.grid(), 5), (QStringList{"完了", "完了", "完了"}));
    }
};

QTEST_MAIN(TestBatchJobs)
#include "test_batchjobs.moc"
