// The manager told to end (SIGTERM) while a job of the gate screen waits:
// "ゲートに反映" for a user service that has stopped answering, the connection
// switch for a gate the log service holds. The wait ends, the job returns
// with its screen still there, and only then is the manager unloaded, its
// services stopped and the program told to end. On the sanitized build a
// screen freed under the job is reported as well.
#include "tests/e2e/daymaintefixture.h"

#include "manager/gates/frmgateman.h"
#include "manager/shell/public.h"
#include "manager/shell/zqmstart.h"
#include "tests/platform/gridinput.h"
#include "tests/platform/progresswait.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>

class TestEndInWait : public QObject
{
    Q_OBJECT
    std::unique_ptr<zq::test::DayMainteRig> m_rig;

private slots:
    void initTestCase() { zq::test::DayMainteRig::registerHooks(); }
    void init()
    {
        m_rig = std::make_unique<zq::test::DayMainteRig>();
        const QString err = m_rig->open(1);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
    void cleanup() { m_rig.reset(); }

    void sigtermWhileAGateScreenJobWaits_data()
    {
        QTest::addColumn<bool>("push"); // false: the connection switch
        QTest::newRow("ゲートに反映, the user service silent") << true;
        QTest::newRow("接続確認, the gate held by the log service") << false;
    }
    void sigtermWhileAGateScreenJobWaits()
    {
        QFETCH(bool, push);
        const QString gate = zq::test::Installation::gateId(1);
        m_rig->addCardUser(QStringLiteral("0000000001"), QStringLiteral("1001"), {1}, 1);
        if (!push)
            m_rig->db().exec(QStringLiteral("UPDATE m_gate SET use_flag = 0"));
        QVERIFY(m_rig->start());
        mdifZQVM *window = m_rig->window();
        CloseOnTerminate(window);
        // No supervision tick finds a service silent before the job asks.
        zq::shell::MainTimerSuspension quiet(zq::shell::AllMainTimers);

        // The operator opens the gate screen and the gate's detail settings.
        QTest::mouseClick(window->cmdMenu(2), Qt::LeftButton);
        QPointer<frmGateMan> screen = qobject_cast<frmGateMan *>(zq::shell::LoadedScreen(zq::shell::ScreenGates));
        QVERIFY(screen);
        zq::test::clickGridRow(screen->msfGateList, 1);
        QCOMPARE(screen->txtId->text(), gate);
        QTest::mouseClick(screen->m_mode->opbFuncMode(zq::shell::ModeDetail), Qt::LeftButton);
        QPushButton *button = push ? screen->cmdSendGUser : screen->cmdPollGate;
        ZQ_TRY_VERIFY(button->isEnabled());

        // The service the job waits for stops answering (the log service
        // holds the gate in the lock file and keeps it); the end comes once
        // the job waits.
        const zq::shell::SrvId silent = push ? zq::shell::SrvId::User : zq::shell::SrvId::Log;
        const pid_t service = m_rig->launcher().pid(silent);
        QVERIFY(service > 0);
        QCOMPARE(::kill(service, SIGSTOP), 0);
        auto wake = qScopeGuard([service] { ::kill(service, SIGCONT); });
        const auto holdGate = [&](bool hold) { return m_rig->holdGateForLogService(1, hold); };
        if (!push)
            QVERIFY(holdGate(true));
        const auto waiting = [&] {
            return push ? !m_rig->db().column(QStringLiteral("SELECT req_seq FROM t_userreq")).isEmpty()
                        : !button->isEnabled();
        };
        bool raised = false;
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (raised || !waiting())
                return;
            raised = true;
            ::raise(SIGTERM);
        });
        watch.start();
        QTest::mouseClick(button, Qt::LeftButton);
        watch.stop();
        // Woken again, it ends as the end's stop has told it.
        ::kill(service, SIGCONT);
        wake.dismiss();
        if (!push)
            QVERIFY(holdGate(false));

        QVERIFY(raised);
        // The signal counts as the end from its arrival, so the job may have
        // returned before the main loop ran the end's sequence.
        ZQ_TRY_VERIFY(window->isUnloaded());
        QCOMPARE(m_rig->ended, QList<int>{0});
        QVERIFY(!window->isVisible());
        // The job went no further: the user still pending on the gate, the
        // gate not enabled.
        QCOMPARE(m_rig->db().column(QStringLiteral("SELECT sync_flag FROM t_gate_permit WHERE gate_id = '%1'").arg(gate)),
                 QStringList{"1"});
        QCOMPARE(m_rig->db().column(QStringLiteral("SELECT use_flag FROM m_gate WHERE gate_id = '%1'").arg(gate)),
                 QStringList{push ? "1" : "0"});
        ZQ_TRY_VERIFY(screen.isNull());
        ZQ_TRY_VERIFY(!m_rig->launcher().isRunning(zq::shell::SrvId::User));
        ZQ_TRY_VERIFY(!m_rig->launcher().isRunning(zq::shell::SrvId::Log));
    }
};

QTEST_MAIN(TestEndInWait)
#include "test_endinwait.moc"
