// The manager told to end (SIGTERM) while the gate screen's "ゲートに反映"
// waits for a user service that has stopped answering: the wait ends, the
// push returns with its screen still there, and only then is the manager
// unloaded, its services stopped and the program told to end. On the
// sanitized build a screen freed under the push is reported as well.
#include "tests/e2e/daymaintefixture.h"

#include "manager/gates/frmgateman.h"
#include "manager/shell/public.h"
#include "manager/shell/zqmstart.h"
#include "tests/platform/gridinput.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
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

    void sigtermWhileThePushWaitsForTheUserService()
    {
        const QString gate = zq::test::Installation::gateId(1);
        m_rig->addCardUser(QStringLiteral("0000000001"), QStringLiteral("1001"), {1}, 1);
        QVERIFY(m_rig->start());
        mdifZQVM *window = m_rig->window();
        CloseOnTerminate(window);
        // No supervision tick finds the service silent before the push asks.
        zq::shell::MainTimerSuspension quiet(zq::shell::AllMainTimers);

        // The operator opens the gate screen and the gate's detail settings.
        QTest::mouseClick(window->cmdMenu(2), Qt::LeftButton);
        QPointer<frmGateMan> screen = qobject_cast<frmGateMan *>(zq::shell::LoadedScreen(zq::shell::ScreenGates));
        QVERIFY(screen);
        zq::test::clickGridRow(screen->msfGateList, 1);
        QCOMPARE(screen->txtId->text(), gate);
        QTest::mouseClick(screen->m_mode->opbFuncMode(zq::shell::ModeDetail), Qt::LeftButton);
        QTRY_VERIFY(screen->cmdSendGUser->isEnabled());

        // The user service stops answering; the end comes once the push's
        // request waits in the mailbox.
        const pid_t userService = m_rig->launcher().pid(zq::shell::SrvId::User);
        QVERIFY(userService > 0);
        QCOMPARE(::kill(userService, SIGSTOP), 0);
        bool raised = false;
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (raised || m_rig->db().column(QStringLiteral("SELECT req_seq FROM t_userreq")).isEmpty())
                return;
            raised = true;
            ::raise(SIGTERM);
            // Woken again, so that it can answer its stop request.
            ::kill(userService, SIGCONT);
        });
        watch.start();
        QTest::mouseClick(screen->cmdSendGUser, Qt::LeftButton);
        watch.stop();
        ::kill(userService, SIGCONT);

        QVERIFY(raised);
        QVERIFY(window->isUnloaded());
        QCOMPARE(m_rig->ended, QList<int>{0});
        QVERIFY(!window->isVisible());
        // The user is still pending on the gate, for the next push.
        QCOMPARE(m_rig->db().column(QStringLiteral("SELECT sync_flag FROM t_gate_permit WHERE gate_id = '%1'").arg(gate)),
                 QStringList{"1"});
        QTRY_VERIFY(screen.isNull());
        QTRY_VERIFY(!m_rig->launcher().isRunning(zq::shell::SrvId::User));
        QTRY_VERIFY(!m_rig->launcher().isRunning(zq::shell::SrvId::Log));
    }
};

QTEST_MAIN(TestEndInWait)
#include "test_endinwait.moc"
