// The manager's end (SIGTERM, the window system's close request) asked for while a
// screen's handler is inside a wait: a wait that lets events through (as the
// gate calls and the user service's mailbox do), a message box over the
// screen, a dialog over the screen. The wait ends at once; the screen and the
// boxes built on the handler's stack stay until the handler has returned, and
// only then is the manager unloaded and ended. Run on the sanitized build a
// screen freed under its handler is reported there as well.
#include "shelltestutil.h"
#include "testfolder.h"

#include "manager/shell/handlerguard.h"
#include "manager/shell/masterscreen.h"
#include "manager/shell/mdifzqvm.h"
#include "manager/shell/public.h"
#include "manager/shell/runninghandlers.h"
#include "manager/shell/timersuspend.h"
#include "manager/shell/zqmstart.h"
#include "platform/eventwait.h"
#include "tests/platform/progresswait.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

#include <csignal>
#include <limits>

using namespace zq::shell;
using namespace shelltest;

namespace {

enum class Wait { Events, MessageBox, Dialog };
enum class End { Signal, CloseBox };

// What the screen's handler saw once its wait had ended.
struct AfterWait
{
    bool returned = false;
    bool screenThere = false;
    bool endingSeen = false;
    bool unloadedMeanwhile = true;
    QString text;
};

// A screen whose button waits the way the gate and user screens do.
class WaitingScreen : public MasterScreen
{
    Q_OBJECT
public:
    WaitingScreen(Wait wait, std::function<void()> inWait, AfterWait &after)
        : m_wait(wait), m_inWait(std::move(inWait)), m_after(after)
    {
        setObjectName(QStringLiteral("frmWaiting"));
        auto *layout = new QVBoxLayout(this);
        txtState = MakeTextBox("txtState", 0, this);
        txtState->setText(QStringLiteral("送信中"));
        cmdWait = MakeButton("cmdWait", QStringLiteral("ゲートに反映"), this);
        layout->addWidget(txtState);
        layout->addWidget(cmdWait);
        connect(cmdWait, &QPushButton::clicked, this, guarded(&WaitingScreen::cmdWait_Click));
    }
    ~WaitingScreen() override { Form_Unload(); }

    QLineEdit *txtState;
    QPushButton *cmdWait;

protected:
    void unloadSteps() override {}

private:
    void cmdWait_Click()
    {
        QPointer<WaitingScreen> self(this);
        m_inWait();
        switch (m_wait) {
        case Wait::Events:
            // The manager's own kind of wait, which only the end ends; no
            // bound of time (a wait the end never reaches is a hang, for the
            // watch).
            zq::waitUntil([] { return false; }, std::numeric_limits<int>::max());
            break;
        case Wait::MessageBox:
            zq::msgBox(QStringLiteral("ゲートに反映しますか？"), zq::MsgIcon::Question, zq::MsgButtons::YesNo, this);
            break;
        case Wait::Dialog: {
            QDialog dialog(this);
            dialog.exec();
            break;
        }
        }
        m_after.returned = true;
        m_after.screenThere = !self.isNull();
        m_after.endingSeen = zq::endAsked();
        // The handler goes on with its screen, as the real ones do after
        // their wait.
        m_after.text = txtState->text();
        m_after.unloadedMeanwhile = isUnloaded();
    }

    Wait m_wait;
    std::function<void()> m_inWait;
    AfterWait &m_after;
};

// A screen whose load waits (a message over it) and that notes its
// activation: the end asked for inside that load closes it with the others,
// and nothing brings it forward or activates it afterwards.
class LoadWaitingScreen : public MasterScreen
{
    Q_OBJECT
public:
    // What became of the screen, kept by the test: the end may delete it
    // before the test looks.
    struct Seen
    {
        bool activated = false;
        bool shown = false;
        bool unloaded = false;
    };

    LoadWaitingScreen(QWidget *parent, Seen &seen)
        : m_seen(seen)
    {
        setParent(parent);
        setObjectName(QStringLiteral("frmLoadWaiting"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(MakeTextBox("txtName", 0, this));
    }
    ~LoadWaitingScreen() override { Form_Unload(); }

    Q_INVOKABLE void Form_Activate() { m_seen.activated = true; }

protected:
    void unloadSteps() override { m_seen.unloaded = true; }
    void showEvent(QShowEvent *event) override
    {
        m_seen.shown = true;
        MasterScreen::showEvent(event);
    }

private:
    Seen &m_seen;
};

} // namespace

class TestEndInHandler : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> folder;
    RecordingLauncher launcher;
    QList<int> ended;

    // The main window as the program runs it (SIGTERM closes it), without
    // the pauses of the services' stop.
    std::unique_ptr<mdifZQVM> makeWindow()
    {
        mdifZQVM::Options opt;
        opt.programFolder = folder->path();
        opt.endProgram = [this](int code) { ended << code; };
        opt.wait = [](int) {};
        auto w = std::make_unique<mdifZQVM>(qint16(2), opt);
        CloseOnTerminate(w.get());
        return w;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        shelltest::usePrivateSettingsFolder();
        setServiceLauncher(&launcher);
    }
    void cleanupTestCase() { setServiceLauncher(nullptr); }
    void init()
    {
        folder = std::make_unique<TestFolder>();
        QCOMPARE(folder->createDb(), QString());
        folder->writeIni();
        launcher.calls.clear();
        ended.clear();
        shellHooks() = ShellHooks{};
        zq::setMsgHandler({}); // the real message box
    }
    void cleanup()
    {
        shellHooks() = ShellHooks{};
        folder.reset();
    }

    void endInsideAWait_data()
    {
        QTest::addColumn<Wait>("wait");
        QTest::addColumn<End>("end");
        // A window that a modal box blocks takes no close request from the
        // window system; a signal reaches the manager in any wait.
        QTest::newRow("wait letting events through, SIGTERM") << Wait::Events << End::Signal;
        QTest::newRow("wait letting events through, close box") << Wait::Events << End::CloseBox;
        QTest::newRow("message box, SIGTERM") << Wait::MessageBox << End::Signal;
        QTest::newRow("dialog, SIGTERM") << Wait::Dialog << End::Signal;
    }
    void endInsideAWait()
    {
        QFETCH(Wait, wait);
        QFETCH(End, end);
        AfterWait after;
        mdifZQVM *window = nullptr;
        // The end comes from the wait's own event processing.
        const auto inWait = [&] {
            if (end == End::Signal)
                ::raise(SIGTERM);
            else
                QTimer::singleShot(0, window, [&] { window->windowHandle()->close(); });
        };
        QPointer<WaitingScreen> screen;
        shellHooks().screens[ScreenGates] = [&](QWidget *) {
            screen = new WaitingScreen(wait, inWait, after);
            return screen.data();
        };
        auto w = makeWindow();
        window = w.get();
        ZQ_TRY_VERIFY(w->isStarted());
        MainTimerSuspension quiet(AllMainTimers);

        QTest::mouseClick(w->cmdMenu(2), Qt::LeftButton);
        QVERIFY(screen);
        QTest::mouseClick(screen->cmdWait, Qt::LeftButton);

        // The wait ended at once, with its screen still there and still
        // loaded; the end followed after the handler.
        QVERIFY(after.returned);
        QVERIFY(after.screenThere);
        QVERIFY(after.endingSeen);
        QVERIFY(!after.unloadedMeanwhile);
        QCOMPARE(after.text, QStringLiteral("送信中"));
        // A signal counts as the end from its arrival: a wait begun after it
        // returns at once, before the main loop has run the end's sequence.
        ZQ_TRY_VERIFY(w->isUnloaded());
        QCOMPARE(ended, QList<int>{0});
        QVERIFY(!w->isVisible());
        QCOMPARE(launcher.calls.mid(launcher.calls.size() - 2), (QStringList{"stop:1", "stop:2"}));
        ZQ_TRY_VERIFY(screen.isNull());
        QVERIFY(!QApplication::activeModalWidget());
    }

    // SIGTERM inside the load of a screen the operator opens (its load shows
    // a message): the end comes once the load has returned, closes that
    // screen with the others, and the screen is never activated or shown.
    void endInsideAScreensLoad()
    {
        QPointer<LoadWaitingScreen> screen;
        LoadWaitingScreen::Seen seen;
        bool endedInLoad = false;
        shellHooks().screens[ScreenGates] = [&](QWidget *parent) {
            screen = new LoadWaitingScreen(parent, seen);
            ::raise(SIGTERM);
            zq::msgBox(QStringLiteral("ゲートの一覧を読み込みます。"), zq::MsgIcon::Information, zq::MsgButtons::Ok, screen);
            endedInLoad = zq::endAsked();
            return screen.data();
        };
        auto w = makeWindow();
        ZQ_TRY_VERIFY(w->isStarted());
        MainTimerSuspension quiet(AllMainTimers);

        QTest::mouseClick(w->cmdMenu(2), Qt::LeftButton);
        QVERIFY(endedInLoad);
        ZQ_TRY_VERIFY(w->isUnloaded());
        QCOMPARE(ended, QList<int>{0});
        QVERIFY2(!seen.activated, "the screen was activated after the end");
        QVERIFY2(!seen.shown, "the screen was shown after the end");
        QVERIFY2(seen.unloaded, "the end left the screen loaded");
        ZQ_TRY_VERIFY(screen.isNull());
    }

    // At the outermost level the end is at once, as before.
    void endWithoutAHandlerIsAtOnce()
    {
        mdifZQVM::Options opt;
        opt.programFolder = folder->path();
        opt.endProgram = [this](int code) { ended << code; };
        opt.wait = [](int) {};
        auto w = std::make_unique<mdifZQVM>(qint16(2), opt);
        ZQ_TRY_VERIFY(w->isStarted());
        QVERIFY(!HandlerRunning());
        w->close();
        QVERIFY(w->isUnloaded());
        QCOMPARE(ended, QList<int>{0});
    }

    // Work kept for after the handlers runs once the outermost one has
    // returned, before its caller goes on.
    void workAfterTheOutermostHandler()
    {
        QWidget owner;
        QWidget inner(&owner);
        QStringList steps;
        RunGuarded(&owner, [&] {
            RunGuarded(&inner, [&] {
                QVERIFY(HandlerRunsIn(&owner) && HandlerRunsIn(&inner));
                AfterHandlers([&] { steps << QStringLiteral("after"); });
                steps << QStringLiteral("inner");
            });
            steps << QStringLiteral("outer");
        });
        steps << QStringLiteral("caller");
        QCOMPARE(steps, (QStringList{"inner", "outer", "after", "caller"}));
        QVERIFY(!HandlerRunning());
        QVERIFY(!HandlerRunsIn(&owner));
        AfterHandlers([&] { steps << QStringLiteral("now"); });
        QCOMPARE(steps.last(), QStringLiteral("now"));
    }
};

QTEST_MAIN(TestEndInHandler)
#include "test_endinhandler.moc"
