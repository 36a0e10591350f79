// The manager told to end (a real SIGTERM through its signal handling) in each
// kind of wait it has: a picker, a message box, a dialog run modally, the end
// question, the gate error dialog the supervision opens with its lock wait,
// and the end's own stop of the services. Each time the wait ends at once,
// the end runs only once the code that waited has returned, nothing is asked
// of the operator during the end, and no screen takes a click any more.
#include "tests/platform/progresswait.h"
#include "tests/e2e/daymaintefixture.h"
#include "tests/db/writelock.h"

#include "manager/gates/batchgatedialog.h"
#include "manager/gates/frmgateerror.h"
#include "manager/gates/gatewait.h"
#include "manager/logs/csvfiledialog.h"
#include "manager/logs/importframe.h"
#include "manager/shell/endstop.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/masterscreen.h"
#include "manager/shell/public.h"
#include "manager/shell/runninghandlers.h"
#include "manager/shell/zqmstart.h"
#include "manager/users/frmjobman.h"
#include "manager/users/pickers/frmassist.h"
#include "manager/users/usershooks.h"
#include "platform/eventwait.h"
#include "platform/codepage.h"
#include "tests/manager/gates/gatetestsupport.h"
#include "platform/ui/personinput.h"
#include "tests/platform/gridinput.h"
#include "tests/platform/personactions.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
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
    // `pollMs` 0 asks `ready` each time events are let through.
    SignalWhen(std::function<bool()> ready, std::function<bool()> ended, std::function<void()> unstick = {},
               std::function<bool()> waiting = {}, int pollMs = 20)
        : m_ready(std::move(ready))
        , m_ended(std::move(ended))
        , m_unstick(std::move(unstick))
        , m_waiting(std::move(waiting))
    {
        m_timer.setInterval(pollMs);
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

// The log service stands still, stopped outside a write of its own (stopped
// inside one, it would hold the database for the rest of the test), until
// resume() or the end of the scope.
class StoppedLogService
{
public:
    explicit StoppedLogService(zq::test::DayMainteRig &rig)
        : m_pid(rig.launcher().pid(zq::shell::SrvId::Log))
    {
        if (m_pid <= 0) {
            m_error = QStringLiteral("no log service");
            return;
        }
        m_error = zq::test::waitForStep(QStringLiteral("the log service stopped outside a write"), [&] {
            ::kill(m_pid, SIGSTOP);
            if (testdb::writeLockFree(rig.db().login().path))
                return true;
            ::kill(m_pid, SIGCONT);
            zq::waitWithEvents(20);
            return false;
        });
    }
    ~StoppedLogService() { resume(); }
    StoppedLogService(const StoppedLogService &) = delete;
    StoppedLogService &operator=(const StoppedLogService &) = delete;
    void resume()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        m_pid = 0;
    }
    // Empty once it stands still.
    QString error() const { return m_error; }

private:
    pid_t m_pid = 0;
    QString m_error;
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
        // The log service stands still with a connection error of the gate.
        StoppedLogService logService(*m_rig);
        QVERIFY2(logService.error().isEmpty(), qPrintable(logService.error()));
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
        logService.resume();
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

    // SIGTERM while "ゲートに日時を設定" runs over gates that do not answer: the
    // job waits for the first gate's lock when the signal comes, and that gate
    // comes free the moment the manager has the end. From then on no gate is
    // contacted (not the free one, not the ones after it), the job stops as
    // its own "中止" stops it, and the error log says how far it came.
    void sigtermInTheClockJobContactsNoFurtherGate()
    {
        constexpr int kGates = 4;
        m_rig = std::make_unique<zq::test::DayMainteRig>();
        const QString err = m_rig->open(kGates);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        mdifZQVM *main = startManager();
        QVERIFY(main);
        zq::shell::MainTimerSuspension quiet(zq::shell::AllMainTimers);
        // Only the manager talks to the gates from here on.
        StoppedLogService logService(*m_rig);
        QVERIFY2(logService.error().isEmpty(), qPrintable(logService.error()));
        for (int g = 1; g <= kGates; ++g) {
            QCOMPARE(m_rig->sim().command(QStringLiteral("mode %1 mute").arg(g)), QStringLiteral("OK mute"));
            QCOMPARE(m_rig->sim().command(QStringLiteral("journal %1 clear").arg(g)), QStringLiteral("OK"));
        }
        QVERIFY(m_rig->holdGateForLogService(1, true));
        // The job waits for that gate until the end, however slowly it runs.
        const zqgates::GatePauses pauses = zqgates::gatePauses();
        auto restorePauses = qScopeGuard([pauses] { zqgates::setGatePauses(pauses); });
        zqgates::GatePauses longWait = pauses;
        longWait.lockWaitSec = 3600;
        zqgates::setGatePauses(longWait);

        // The operator presses "開始" once the dialog is there.
        QPointer<BatchGateDialog> dialog;
        QTimer operatorTimer;
        operatorTimer.setInterval(20);
        connect(&operatorTimer, &QTimer::timeout, this, [&] {
            if (dialog)
                return;
            dialog = qobject_cast<BatchGateDialog *>(visibleTopLevel("frmIK_GTime"));
            if (dialog)
                QTest::mouseClick(dialog->cmdStart, Qt::LeftButton);
        });
        operatorTimer.start();
        // Once the manager has the end, the first gate comes free. Once the job
        // is over too, what the gates saw of the manager is complete, and the
        // log service goes on (the end's stop of the services waits for it).
        const auto gateContacts = [&] {
            QStringList out;
            for (int g = 1; g <= kGates; ++g) {
                const QString journal = m_rig->sim().command(QStringLiteral("journal %1").arg(g));
                if (journal.section(QLatin1Char(' '), 1, 1) != QLatin1String("0"))
                    out << QStringLiteral("gate %1: %2").arg(g).arg(journal);
            }
            return out;
        };
        bool freed = false;
        bool jobOver = false;
        QStringList contacts;
        QTimer watcher;
        watcher.setInterval(5);
        connect(&watcher, &QTimer::timeout, this, [&] {
            if (!zq::endAsked())
                return;
            if (!freed)
                freed = m_rig->holdGateForLogService(1, false);
            if (!jobOver && (!dialog || !dialog->running())) {
                jobOver = true;
                contacts = gateContacts();
                logService.resume();
            }
        });
        watcher.start();
        SignalWhen signal([&] { return dialog && dialog->running(); }, [this] { return ended(); },
                          [&] {
                              if (dialog)
                                  dialog->cmdCancel->click();
                          },
                          [&] { return dialog && dialog->isVisible(); });
        QAction *action = main->findChild<QAction *>(QStringLiteral("mnuGSetDate"));
        QVERIFY(action);
        action->trigger();
        operatorTimer.stop();
        watcher.stop();
        logService.resume();
        QVERIFY(m_rig->holdGateForLogService(1, false));
        QVERIFY(signal.raised());
        QVERIFY(jobOver);
        QVERIFY2(contacts.isEmpty(), qPrintable(contacts.join(QLatin1Char('\n'))));
        QVERIFY2(!signal.held(), "the job held the end");
        checkEnded(main);
        qInfo("ended %lld ms after the signal", signal.sinceSignalMs());
        const QString stopped = QString::number(zq::shell::kStoppedByEndCode) + QLatin1Char(',')
                                + zq::shell::EndStop::text(QStringLiteral("ゲートに日時を設定"), QStringLiteral("ゲート"),
                                                           QStringLiteral("処理済み"), kGates, 0);
        QVERIFY2(gatetest::errorLogLines(ErrorLogPath()).contains(stopped), qPrintable(stopped));
    }

    // SIGTERM while the user import checks its file: nothing of the file is
    // written, the import stops as a refused record stops it, and the error
    // log says so.
    void sigtermInTheImportsCheckingPassWritesNothing()
    {
        constexpr int kRecords = 300;
        mdifZQVM *main = startManager();
        QVERIFY(main);
        zq::shell::MainTimerSuspension quiet(zq::shell::AllMainTimers);
        const QString csv = m_rig->inst().folder() + QStringLiteral("/users.csv");
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            for (int i = 1; i <= kRecords; ++i)
                f.write(zq::toCp932(QStringLiteral("%1,利用者%1,User %1,00000,無所属,,1\r\n").arg(1000 + i)));
        }
        // The window repaints after every record, so the signal is taken
        // between two of them.
        frmIK_Import::setProgressInterval(0);
        auto interval = qScopeGuard([] { frmIK_Import::setProgressInterval(250); });
        zq::logs::SetCsvFileChooser([&](QWidget *, const zq::logs::CsvFileRequest &) { return csv; });
        auto chooser = qScopeGuard([] { zq::logs::SetCsvFileChooser({}); });

        QPointer<frmIK_Import> dialog;
        QTimer operatorTimer;
        operatorTimer.setInterval(20);
        connect(&operatorTimer, &QTimer::timeout, this, [&] {
            if (dialog)
                return;
            dialog = qobject_cast<frmIK_Import *>(visibleTopLevel("frmIK_ImportUser"));
            if (!dialog)
                return;
            QTest::mouseClick(dialog->cmdFileSearch(), Qt::LeftButton);
            QTest::mouseClick(dialog->cmdStart(), Qt::LeftButton);
        });
        operatorTimer.start();
        // Once a record has been checked.
        const auto checking = [&] {
            const QString progress = dialog ? dialog->lblProgress()->text() : QString();
            return progress.startsWith(QStringLiteral("チェック中：")) && !progress.startsWith(QStringLiteral("チェック中： 0 /"));
        };
        SignalWhen signal(checking, [this] { return ended(); }, [&] {
            if (dialog)
                dialog->reject();
        }, [&] { return dialog && dialog->isVisible(); }, 0);
        QAction *action = main->findChild<QAction *>(QStringLiteral("mnuImportUser"));
        QVERIFY(action);
        action->trigger();
        operatorTimer.stop();

        QVERIFY(signal.raised());
        QVERIFY2(!signal.held(), "the import held the end");
        checkEnded(main);
        qInfo("ended %lld ms after the signal", signal.sinceSignalMs());
        QCOMPARE(m_rig->db().column(QStringLiteral("SELECT COUNT(*) FROM m_user WHERE user_id > '0000001000'")),
                 QStringList{"0"});
        const QString stopped = QString::number(zq::shell::kStoppedByEndCode) + QLatin1Char(',')
                                + zq::shell::EndStop::text(QStringLiteral("ユーザをインポート"), QStringLiteral("件"),
                                                           QStringLiteral("登録済み"), kRecords, 0);
        QVERIFY2(gatetest::errorLogLines(ErrorLogPath()).contains(stopped), qPrintable(stopped));
    }
};

QTEST_MAIN(TestEndEveryWait)
#include "test_endeverywait.moc"
