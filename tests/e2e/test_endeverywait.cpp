// The manager told to end (a real SIGTERM through its signal handling) in each
// kind of wait it has: a picker, a message box, a dialog run modally, the end
// question, the gate error dialog the supervision opens with its lock wait,
// and the end's own stop of the services. Each time the wait ends at once,
// the end runs only once the code that waited has returned, nothing is asked
// of the operator during the end, and no screen takes a click any more.
#include "tests/platform/progresswait.h"
#include "tests/e2e/daymaintefixture.h"
#include "tests/db/writelock.h"

#include "manager/gates/frmgateerror.h"
#include "manager/shell/masterscreen.h"
#include "manager/shell/public.h"
#include "manager/shell/runninghandlers.h"
#include "manager/shell/zqmstart.h"
#include "manager/users/frmjobman.h"
#include "manager/users/pickers/frmassist.h"
#include "manager/users/usershooks.h"
#include "platform/eventwait.h"
#include "platform/ui/personinput.h"
#include "tests/platform/gridinput.h"
#include "tests/platform/personactions.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <csignal>

namespace {

// A manager still not ended this long after the signal holds the end (its
// longest stop of the services here, with both answering, takes a few
// seconds).
constexpr int kHeldMs = zq::test::kStallMs;

QWidget *visibleTopLevel(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    }
    return nullptr;
}

// Raises SIGTERM from the event loop, inside whatever wait then runs, once
// `ready` holds. A manager not ended kHeldMs later, or a window still waiting
// for the operator then (`waiting`), is held: `unstick` (closing that window)
// lets the test go on to fail.
class SignalWhen : public QObject
{
public:
    SignalWhen(std::function<bool()> ready, std::function<bool()> ended, std::function<void()> unstick = {},
               std::function<bool()> waiting = {})
        : m_ready(std::move(ready))
        , m_ended(std::move(ended))
        , m_unstick(std::move(unstick))
        , m_waiting(std::move(waiting))
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (!m_raised) {
                if (!m_ready())
                    return;
                m_raised = true;
                m_since.start();
                ::raise(SIGTERM);
                return;
            }
            const bool waiting = m_waiting && m_waiting();
            if (m_ended() && !waiting)
                return;
            if (!m_held && m_since.elapsed() > kHeldMs) {
                m_held = true;
                if (m_unstick)
                    m_unstick();
            }
        });
        m_timer.start();
    }
    bool raised() const { return m_raised; }
    bool held() const { return m_held; }
    qint64 sinceSignalMs() const { return m_since.isValid() ? m_since.elapsed() : -1; }

private:
    std::function<bool()> m_ready;
    std::function<bool()> m_ended;
    std::function<void()> m_unstick;
    std::function<bool()> m_waiting;
    QTimer m_timer;
    QElapsedTimer m_since;
    bool m_raised = false;
    bool m_held = false;
};

} // namespace

class TestEndEveryWait : public QObject
{
    Q_OBJECT
    std::unique_ptr<zq::test::DayMainteRig> m_rig;

    mdifZQVM *startManager()
    {
        if (!m_rig->start())
            return nullptr;
        mdifZQVM *window = m_rig->window();
        CloseOnTerminate(window);
        return window;
    }

    bool ended() const { return !m_rig->ended.isEmpty(); }

    // The department screen opened with "部署管理", department 00001 clicked
    // in its list and `mode` chosen, as the operator does it.
    QPointer<frmJobMan> openDepartmentIn(mdifZQVM *main, int mode)
    {
        QTest::mouseClick(main->cmdMenu(0), Qt::LeftButton);
        QPointer<frmJobMan> screen = qobject_cast<frmJobMan *>(zq::shell::LoadedScreen(zq::shell::ScreenDepartments));
        if (!screen)
            return screen;
        zq::test::clickGridRow(screen->msfEmpList, 2);
        if (screen->txtId->text() != QLatin1String("00001"))
            return nullptr;
        QTest::mouseClick(screen->m_mode->opbFuncMode(mode), Qt::LeftButton);
        return screen;
    }

    // The end has come: the window unloaded, the program told to end once,
    // both services stopped.
    void checkEnded(mdifZQVM *window)
    {
        ZQ_TRY_VERIFY(ended());
        QCOMPARE(m_rig->ended, QList<int>{0});
        QVERIFY(window->isUnloaded());
        QVERIFY(!window->isVisible());
        ZQ_TRY_VERIFY(!m_rig->launcher().isRunning(zq::shell::SrvId::User));
        ZQ_TRY_VERIFY(!m_rig->launcher().isRunning(zq::shell::SrvId::Log));
    }

private slots:
    void initTestCase()
    {
        zq::test::DayMainteRig::registerHooks();
        RegisterUsersHooks(zq::shell::shellHooks());
        // The person's input as the real program has it (the accessibility
        // interface's actions included).
        zq::ui::installPersonInput(*qApp);
    }
    void init()
    {
        m_rig = std::make_unique<zq::test::DayMainteRig>();
        const QString err = m_rig->open(1);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
    void cleanup() { m_rig.reset(); }

    // Each kind of wait that ends when a window closes, opened as the
    // operator opens it; SIGTERM once its window is shown.
    void sigtermInEachKindOfWait_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("window"); // the object name of the window waited for
        QTest::newRow("picker 部署情報 (部署管理 → 検索)") << QStringLiteral("picker") << QByteArray("frmJobAssist");
        QTest::newRow("message box (部署ID=00000 を削除)") << QStringLiteral("message") << QByteArray("qt_msgbox");
        QTest::newRow("end question (終了)") << QStringLiteral("question") << QByteArray("qt_msgbox");
        QTest::newRow("バージョン情報") << QStringLiteral("about") << QByteArray("frmAbout");
        QTest::newRow("job dialog ゲートに日時を設定") << QStringLiteral("job") << QByteArray("frmIK_GTime");
    }
    void sigtermInEachKindOfWait()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, window);
        mdifZQVM *main = startManager();
        QVERIFY(main);
        zq::shell::MainTimerSuspension quiet(zq::shell::AllMainTimers);
        // Real message boxes: nothing answers them but the operator or the end.
        zq::setMsgHandler({});

        const auto waited = [&] {
            QWidget *w = visibleTopLevel(window.constData());
            if (!w && window == "qt_msgbox")
                w = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            return w;
        };
        SignalWhen signal([&] { return waited() != nullptr; }, [this] { return ended(); },
                          [&] {
                              if (QWidget *w = waited())
                                  w->close();
                          },
                          [&] { return waited() != nullptr; });
        if (kind == QLatin1String("picker") || kind == QLatin1String("message")) {
            QTest::mouseClick(main->cmdMenu(0), Qt::LeftButton);
            auto *screen = qobject_cast<frmJobMan *>(zq::shell::LoadedScreen(zq::shell::ScreenDepartments));
            QVERIFY(screen);
            if (kind == QLatin1String("picker")) {
                QTest::mouseClick(screen->cmdSearch, Qt::LeftButton);
            } else {
                zq::test::clickGridRow(screen->msfEmpList, 1); // 00000
                QTest::mouseClick(screen->m_mode->opbFuncMode(zq::shell::ModeEdit), Qt::LeftButton);
                ZQ_TRY_VERIFY(screen->cmdDelete->isEnabled());
                QTest::mouseClick(screen->cmdDelete, Qt::LeftButton);
            }
        } else if (kind == QLatin1String("question")) {
            QTest::mouseClick(main->cmdMenu(6), Qt::LeftButton);
        } else {
            const char *item = kind == QLatin1String("about") ? "mnuVers" : "mnuGSetDate";
            QAction *action = main->findChild<QAction *>(QString::fromLatin1(item));
            QVERIFY(action);
            action->trigger();
        }
        QVERIFY(signal.raised());
        QVERIFY2(!signal.held(), "the wait held the end");
        checkEnded(main);
        qInfo("%s: ended %lld ms after the signal", qPrintable(kind), signal.sinceSignalMs());
        QVERIFY(!waited());
    }

    // SIGTERM while "接続を有効にする" of the gate error dialog that the
    // supervision opened waits for the gate's lock: the wait ends, the dialog's
    // gate job goes no further, the supervision's tick returns before the end
    // runs, and nothing replaces the stop requests in t_srv_ctrl.
    void sigtermInTheGateErrorDialogsLockWait()
    {
        const QString gate = zq::test::Installation::gateId(1);
        mdifZQVM *main = startManager();
        QVERIFY(main);
        zq::shell::MainTimerSuspension quiet(zq::shell::AllMainTimers);
        const pid_t logService = m_rig->launcher().pid(zq::shell::SrvId::Log);
        QVERIFY(logService > 0);
        // The log service stands still with a connection error of the gate,
        // stopped outside a write of its own (stopped inside one, it would
        // hold the database for the rest of the test).
        auto wake = qScopeGuard([logService] { ::kill(logService, SIGCONT); });
        const QString stopped = zq::test::waitForStep(QStringLiteral("the log service stopped outside a write"), [&] {
            ::kill(logService, SIGSTOP);
            if (testdb::writeLockFree(m_rig->db().login().path))
                return true;
            ::kill(logService, SIGCONT);
            zq::waitWithEvents(20);
            return false;
        });
        QVERIFY2(stopped.isEmpty(), qPrintable(stopped));
        m_rig->db().exec(QStringLiteral("UPDATE t_srv_ctrl SET req_cmd = 198, req_arg1 = ?, result = 2, "
                                        "res_detail = '<<< Device ERROR-[127.0.0.1] >>>' WHERE server_id = 1"),
                         {gate});
        m_rig->sim().command(QStringLiteral("journal 1 clear"));

        // The operator presses "接続を有効にする" while the log service holds the
        // gate; the signal comes while the dialog waits for the lock.
        QPointer<frmGateError> dialog;
        bool clicked = false;
        bool unloadedWhenTheJobReturned = false;
        QTimer operatorTimer;
        operatorTimer.setInterval(20);
        connect(&operatorTimer, &QTimer::timeout, this, [&] {
            if (clicked)
                return;
            dialog = qobject_cast<frmGateError *>(visibleTopLevel("frmGateError"));
            if (!dialog)
                return;
            clicked = true;
            QVERIFY(m_rig->holdGateForLogService(1, true));
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdYuukou")), Qt::LeftButton);
            unloadedWhenTheJobReturned = main->isUnloaded();
        });
        operatorTimer.start();
        SignalWhen signal([&] { return dialog && !dialog->findChild<QPushButton *>(QStringLiteral("cmdYuukou"))->isEnabled(); },
                          [this] { return ended(); },
                          [&] {
                              m_rig->holdGateForLogService(1, false);
                              if (dialog)
                                  dialog->reject();
                          },
                          [&] { return dialog && dialog->isVisible(); });
        main->timSrvChkSend_Timer();
        const bool unloadedWhenTheTickReturned = main->isUnloaded();
        operatorTimer.stop();
        ::kill(logService, SIGCONT);
        wake.dismiss();
        QVERIFY(m_rig->holdGateForLogService(1, false));

        QVERIFY(clicked);
        QVERIFY(signal.raised());
        QVERIFY2(!signal.held(), "the dialog held the end");
        QVERIFY2(!unloadedWhenTheJobReturned, "the end ran inside the dialog's wait");
        QVERIFY2(!unloadedWhenTheTickReturned, "the end ran inside the supervision's tick");
        checkEnded(main);
        qInfo("ended %lld ms after the signal", signal.sinceSignalMs());
        QVERIFY(!dialog);
        // The dialog's job went no further: the gate was never spoken to.
        for (const QString &entry : m_rig->sim().journal(1))
            QVERIFY2(!entry.startsWith(QLatin1String("connect")), qPrintable(entry));
        // The last requests written are the stops, answered.
        QCOMPARE(m_rig->db().column(QStringLiteral("SELECT req_cmd FROM t_srv_ctrl ORDER BY server_id")),
                 (QStringList{"199", "299"}));
        QCOMPARE(m_rig->db().column(QStringLiteral("SELECT res_detail FROM t_srv_ctrl ORDER BY server_id")),
                 (QStringList{"終了", "終了"}));
    }

    // The user service reports an error (result 3) that would be shown after
    // its first two minutes, and the manager is told to end: the stop
    // requests go out, the error is not shown (nobody is there to answer it),
    // and the end comes.
    void theEndAsksNothingOfAUserServiceError()
    {
        mdifZQVM *main = startManager();
        QVERIFY(main);
        zq::shell::MainTimerSuspension quiet(zq::shell::AllMainTimers);
        main->supervisor()->SetUserSrvStartTime(m_rig->clock.addSecs(-600));
        m_rig->messages.clear();
        const pid_t userService = m_rig->launcher().pid(zq::shell::SrvId::User);
        QVERIFY(userService > 0);
        QCOMPARE(::kill(userService, SIGSTOP), 0);
        auto wake = qScopeGuard([userService] { ::kill(userService, SIGCONT); });
        m_rig->db().exec(QStringLiteral("UPDATE t_srv_ctrl SET req_cmd = 298, result = 3, "
                                        "res_detail = 'no such table: t_userreq' WHERE server_id = 2"));

        SignalWhen signal([] { return true; }, [this] { return ended(); });
        // Woken once the stop request is there, it answers it.
        QTimer waker;
        waker.setInterval(20);
        connect(&waker, &QTimer::timeout, this, [&] {
            if (m_rig->db().column(QStringLiteral("SELECT req_cmd FROM t_srv_ctrl WHERE server_id = 2")) == QStringList{"299"}) {
                ::kill(userService, SIGCONT);
                waker.stop();
            }
        });
        waker.start();
        ZQ_TRY_VERIFY(signal.raised());
        checkEnded(main);
        wake.dismiss();
        qInfo("ended %lld ms after the signal", signal.sinceSignalMs());
        QCOMPARE(m_rig->messageTexts(), QStringList());
    }

    // SIGTERM while the department-member picker's own "選択" asks whether to
    // move a user of another department: the question ends, the rows after it
    // stay where they are, and the picker is closed only once its handler has
    // returned (closed under it, it would be freed while the handler still
    // runs).
    void sigtermInAPickersOwnQuestion()
    {
        m_rig->db().exec(QStringLiteral("INSERT INTO m_emp (emp_id, emp_name) VALUES ('00001', 'sales'), ('00002', 'plant')"));
        m_rig->db().exec(QStringLiteral("INSERT INTO m_user (user_id, user_name, emp_id, guser_id, gauthority, gauth_type, "
                                        "delete_flag) VALUES ('0000000901', 'moved', '00002', '', 1, 0, 0), "
                                        "('0000000902', 'new', '00000', '', 1, 0, 0)"));
        mdifZQVM *main = startManager();
        QVERIFY(main);
        zq::shell::MainTimerSuspension quiet(zq::shell::AllMainTimers);
        zq::setMsgHandler({}); // the real question
        QPointer<frmJobMan> screen = openDepartmentIn(main, zq::shell::ModeDetail);
        QVERIFY(screen);
        ZQ_TRY_VERIFY(screen->cmdAddEmpUser->isEnabled());

        // The picker as it hides: was a handler of its own still running?
        class HideWatch : public QObject
        {
        public:
            bool hidden = false;
            bool underItsHandler = false;

        protected:
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Hide && !hidden) {
                    hidden = true;
                    underItsHandler = zq::shell::HandlerRunsIn(static_cast<QWidget *>(watched));
                }
                return false;
            }
        } watch;
        QPointer<zq::pickers::frmAssist> picker;
        bool chosen = false;
        QTimer operatorTimer;
        operatorTimer.setInterval(20);
        connect(&operatorTimer, &QTimer::timeout, this, [&] {
            if (chosen || !zq::pickers::frmUserAssist_Job().window() || !zq::pickers::frmUserAssist_Job().window()->isVisible())
                return;
            chosen = true;
            picker = zq::pickers::frmUserAssist_Job().window();
            picker->installEventFilter(&watch);
            const QStringList ids = picker->listedIds();
            const int first = int(ids.indexOf(QStringLiteral("0000000901"))) + 1;
            const int second = int(ids.indexOf(QStringLiteral("0000000902"))) + 1;
            QVERIFY(first > 0 && second == first + 1);
            zq::test::clickGridRow(picker->grid(), first);
            zq::test::clickGridRow(picker->grid(), second, Qt::ShiftModifier);
            QTest::mouseClick(picker->cmdSelect(), Qt::LeftButton);
        });
        operatorTimer.start();
        const auto question = [] { return qobject_cast<QDialog *>(QApplication::activeModalWidget()); };
        SignalWhen signal([&] { return chosen && question() && question() != picker.data(); },
                          [this] { return ended(); },
                          [&] {
                              if (QDialog *q = question())
                                  q->close();
                          });
        QTest::mouseClick(screen->cmdAddEmpUser, Qt::LeftButton);
        operatorTimer.stop();
        QVERIFY(chosen);
        QVERIFY(signal.raised());
        QVERIFY2(!signal.held(), "the question held the end");
        checkEnded(main);
        QVERIFY(watch.hidden);
        QVERIFY2(!watch.underItsHandler, "the end closed the picker under its own handler");
        ZQ_TRY_VERIFY(picker.isNull());
        // Neither the user asked about nor the one after it was moved.
        QCOMPARE(m_rig->db().column(QStringLiteral("SELECT emp_id FROM m_user WHERE user_id IN ('0000000901', '0000000902') "
                                                   "ORDER BY user_id")),
                 (QStringList{"00002", "00000"}));
    }

    // A click on the department screen's "削除" during the end (the services
    // being stopped), with the mouse or as the accessibility interface's
    // press, deletes nothing: from the moment the end starts no screen takes
    // input of any kind.
    void aClickDuringTheEndDoesNothing_data()
    {
        QTest::addColumn<bool>("accessible");
        QTest::newRow("mouse") << false;
        QTest::newRow("accessibility press") << true;
    }
    void aClickDuringTheEndDoesNothing()
    {
        QFETCH(bool, accessible);
        m_rig->db().exec(QStringLiteral("INSERT INTO m_emp (emp_id, emp_name) VALUES ('00001', 'sales')"));
        mdifZQVM *main = startManager();
        QVERIFY(main);
        QPointer<frmJobMan> screen = openDepartmentIn(main, zq::shell::ModeEdit);
        QVERIFY(screen);
        ZQ_TRY_VERIFY(screen->cmdDelete->isEnabled());

        bool clicked = false;
        QTimer operatorTimer;
        operatorTimer.setInterval(20);
        connect(&operatorTimer, &QTimer::timeout, this, [&] {
            if (clicked || !main->isUnloaded() || !screen)
                return;
            clicked = true;
            if (accessible)
                QVERIFY(zq::test::AccessibleAction(screen->cmdDelete, QAccessibleActionInterface::pressAction()));
            else
                QTest::mouseClick(screen->cmdDelete, Qt::LeftButton);
        });
        operatorTimer.start();
        SignalWhen signal([] { return true; }, [this] { return ended(); });
        ZQ_TRY_VERIFY(signal.raised());
        checkEnded(main);
        operatorTimer.stop();
        QVERIFY(clicked);
        QCOMPARE(m_rig->db().column(QStringLiteral("SELECT emp_id FROM m_emp WHERE emp_id = '00001'")),
                 QStringList{"00001"});
    }
};

QTEST_MAIN(TestEndEveryWait)
#include "test_endeverywait.moc"
