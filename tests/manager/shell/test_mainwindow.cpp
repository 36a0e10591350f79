// The main window on the offscreen platform: caption, toolbar, menus, status
// bar, the start with its hooks, management screens, the end with its
// question, and the daily maintenance trigger.
#include "shelltestutil.h"
#include "testfolder.h"

#include "manager/shell/frmsubtitle.h"
#include "manager/shell/gatejob.h"
#include "manager/shell/mainwindowfreeze.h"
#include "manager/shell/masterscreen.h"
#include "manager/shell/mdifzqvm.h"
#include "manager/shell/public.h"
#include "manager/shell/srvctrlstore.h"
#include "manager/shell/timersuspend.h"
#include "platform/clock.h"
#include "platform/eventwait.h"
#include "platform/ui/flexgrid.h"
#include "tests/platform/progresswait.h"
#include "tests/platform/settled.h"
#include "tests/platform/windowwait.h"

#include <QCheckBox>
#include <QLabel>
#include <QStatusBar>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtTest>

using namespace zq::shell;
using namespace shelltest;

namespace {

class ScreenStub : public QWidget, public CallbackTarget
{
    Q_OBJECT
public:
    Q_INVOKABLE void ShowuserList() { ++refreshed; }
    int refreshed = 0;
};

// A screen with a text box and a check box.
class FocusStub : public QWidget
{
public:
    FocusStub()
    {
        auto *layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        box = new QCheckBox(QStringLiteral("全ユーザ表示"), this);
        layout->addWidget(edit);
        layout->addWidget(box);
    }
    QLineEdit *edit;
    QCheckBox *box;
};

QAction *action(QWidget *w, const QString &name)
{
    return w->findChild<QAction *>(name);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> folder;
    RecordingLauncher launcher;
    QList<int> ended;
    QDateTime clock;

    std::unique_ptr<mdifZQVM> makeWindow(qint16 cardType = 2)
    {
        mdifZQVM::Options opt;
        opt.programFolder = folder->path();
        opt.endProgram = [this](int code) { ended << code; };
        opt.wait = [](int) {};
        return std::make_unique<mdifZQVM>(cardType, opt);
    }
    std::unique_ptr<mdifZQVM> startedWindow()
    {
        auto w = makeWindow();
        if (const QString stall = zq::test::waitForStep(QStringLiteral("the start"), [&] { return w->isStarted(); });
            !stall.isEmpty()) {
            qWarning("%s", qPrintable(stall));
            return nullptr;
        }
        return w;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        shelltest::usePrivateSettingsFolder();
        setServiceLauncher(&launcher);
        zq::setClockOverride([this] { return clock.isValid() ? clock : QDateTime::currentDateTime(); });
    }
    void cleanupTestCase()
    {
        setServiceLauncher(nullptr);
        zq::setClockOverride({});
    }
    void init()
    {
        folder = std::make_unique<TestFolder>();
        QCOMPARE(folder->createDb(), QString());
        folder->writeIni();
        launcher.calls.clear();
        ended.clear();
        clock = QDateTime();
        shellHooks() = ShellHooks{};
    }
    void cleanup()
    {
        shellHooks() = ShellHooks{};
        folder.reset();
    }

    void captionAndPanels_data()
    {
        QTest::addColumn<int>("cardType");
        QTest::addColumn<QString>("title");
        QTest::newRow("Mifare") << 2 << "ZQ-VELM Manager 2 (Mifare)";
        QTest::newRow("FeliCa") << 1 << "ZQ-VELM Manager 2 (Felica)";
    }
    void captionAndPanels()
    {
        QFETCH(int, cardType);
        auto w = makeWindow(qint16(cardType));
        QTEST(w->windowTitle(), "title");
        QTEST(zq::appTitle(), "title");
        QCOMPARE(GetCardType(), qint16(cardType));
        QCOMPARE(w->panelText(1), QStringLiteral("ログ収集サーバ"));
        QCOMPARE(w->panelText(2), QStringLiteral("確認中"));
        QCOMPARE(w->panelText(3), QStringLiteral("ユーザー管理サーバ"));
        QCOMPARE(w->panelText(4), QStringLiteral("確認中"));
        for (const char *name : {"txtLogReqCmdId", "txtLogReqArg1", "txtLogReqArg2", "txtLogResult", "txtLogResDetail",
                                 "txtUserReqCmdId", "txtUserReqArg1", "txtUserReqArg2", "txtUserResult",
                                 "txtUserResDetail"}) {
            auto *f = w->findChild<QLineEdit *>(QLatin1String(name));
            QVERIFY2(f && !f->isVisible(), name);
        }
        QVERIFY(w->subTitle()->isVisibleTo(w.get()));
        ZQ_TRY_VERIFY(w->isStarted());
        SetCardType(2);
    }

    // The place of the gate channel's waiting text: hidden until a wait
    // lasts, then wide enough for its text beside the stretched panels.
    void waitTextHasRoomInTheStatusBar()
    {
        auto w = startedWindow();
        QVERIFY(w);
        auto *label = w->findChild<QLabel *>(QStringLiteral("StatusBar1_Wait"));
        QVERIFY(label);
        QVERIFY(!label->isVisible());
        // A screen of the usual width (the offscreen one is 800 pixels).
        w->showNormal();
        w->resize(1280, 800);
        label->setText(QStringLiteral("ユーザ配信サービスの応答を待っています・・・"));
        label->show();
        ZQ_TRY_VERIFY(label->isVisible());
        ZQ_TRY_VERIFY2(label->width() >= label->sizeHint().width(),
                     qPrintable(QStringLiteral("%1 < %2 in %3").arg(label->width()).arg(label->sizeHint().width())
                                    .arg(w->width())));
        QVERIFY(w->statusBar()->rect().contains(label->geometry()));
    }

    void toolbar_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("color");
        QTest::newRow("0") << 0 << "部署管理" << 0xC0C0FF;
        QTest::newRow("1") << 1 << "ユーザ管理" << 0xC0FFC0;
        QTest::newRow("2") << 2 << "ゲート管理" << 0xFFFFC0;
        QTest::newRow("3") << 3 << "ログ表示" << 0xEAE1FB;
        QTest::newRow("6") << 6 << "終了" << 0xC0C0C0;
    }
    void toolbar()
    {
        QFETCH(int, index);
        QFETCH(int, color);
        auto w = makeWindow();
        QPushButton *b = w->cmdMenu(index);
        QVERIFY(b);
        QCOMPARE(b->objectName(), QStringLiteral("cmdMenu"));
        QTEST(b->text(), "caption");
        QCOMPARE(b->property("BackColor").toInt(), color);
        // Its colour while it can be used (a disabled button shows it faded).
        QCOMPARE(b->palette().color(QPalette::Active, QPalette::Button),
                 QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
        // The shell alone has no screens (their hooks are empty): present but
        // disabled. "終了" always works.
        QCOMPARE(b->isEnabled(), index == 6);
        QVERIFY(!w->cmdMenu(4) && !w->cmdMenu(5));
    }

    void menus_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("mnuEmpManagement") << "mnuEmpManagement" << "部署管理" << "F1" << false;
        QTest::newRow("mnuUserManagement") << "mnuUserManagement" << "ユーザ管理" << "F2" << false;
        QTest::newRow("mnuGateManagement") << "mnuGateManagement" << "ゲート管理" << "F3" << false;
        QTest::newRow("mnuListGate") << "mnuListGate" << "ログ表示" << "F4" << false;
        QTest::newRow("mnuExit") << "mnuExit" << "終了" << "F9" << true;
        QTest::newRow("mnuDayMainte") << "mnuDayMainte" << "日次処理の設定" << "" << false;
        QTest::newRow("mnuAutoLog") << "mnuAutoLog" << "ログの自動出力" << "" << false;
        QTest::newRow("mnuGSetDate") << "mnuGSetDate" << "ゲートに日時を設定" << "" << false;
        QTest::newRow("mnuGUserUpdate") << "mnuGUserUpdate" << "ゲートにユーザを反映" << "" << false;
        QTest::newRow("mnuImportUser") << "mnuImportUser" << "ユーザをインポート" << "" << false;
        QTest::newRow("mnuExportUser") << "mnuExportUser" << "ユーザをエクスポート" << "" << false;
        QTest::newRow("mnuImportEmp") << "mnuImportEmp" << "部署をインポート" << "" << false;
        QTest::newRow("mnuExportEmp") << "mnuExportEmp" << "部署をエクスポート" << "" << false;
        QTest::newRow("mnuImportGate") << "mnuImportGate" << "ゲートをインポート" << "" << false;
        QTest::newRow("mnuExportGate") << "mnuExportGate" << "ゲートをエクスポート" << "" << false;
        QTest::newRow("mnuVers") << "mnuVers" << "バージョン" << "" << true;
    }
    void menus()
    {
        QFETCH(QString, name);
        auto w = makeWindow();
        QAction *a = action(w.get(), name);
        QVERIFY(a);
        QTEST(a->text(), "caption");
        QTEST(a->shortcut().toString(), "key");
        QTEST(a->isEnabled(), "enabled");
        const QStringList menus{"メニュー", "設定", "一括処理", "バージョン"};
        QStringList shown;
        for (QAction *m : w->menuBar()->actions())
            shown << m->text();
        QCOMPARE(shown, menus);
    }

    // A registered dialog enables its item and is called from it.
    void registeredDialog()
    {
        int shown = 0;
        shellHooks().dialogs[DialogGateTime] = [&](QWidget *parent) {
            QVERIFY(parent);
            ++shown;
        };
        auto w = makeWindow();
        QAction *a = action(w.get(), QStringLiteral("mnuGSetDate"));
        QVERIFY(a->isEnabled());
        a->trigger();
        QCOMPARE(shown, 1);
        QVERIFY(!action(w.get(), QStringLiteral("mnuGUserUpdate"))->isEnabled());
    }

    // The login is asked exactly when someone could pass it: an active
    // administrator with a card id, or with a template v_login_fptpl lists
    // and the template file holds. A database whose only administrator is
    // deleted, or has no usable card or template, starts without it (a
    // listed template that is not usable is named in the error log); a check
    // that fails asks for it all the same, and the error log says why. Its
    // "終了" ends the program before any service starts.
    void startLogin_data()
    {
        QTest::addColumn<QString>("user");     // "" none, else "guser_id, gauthority, gauth_type, delete_flag"
        QTest::addColumn<QString>("finger");   // "" none, else his l_fptpl "tpl_id, edit_flag"
        QTest::addColumn<QString>("record");   // template file: "" none, "data", "zeros", "short", "unreadable"
        QTest::addColumn<bool>("checkFails");  // the view of login templates is missing
        QTest::addColumn<bool>("loginAnswer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("logged");   // what the error log holds, "" nothing
        const QString card = QStringLiteral("'305419896', ");
        const QString noCard = QStringLiteral("'9999999990000000001', ");
        QTest::newRow("no users") << "" << "" << "" << false << true << false << true << "";
        QTest::newRow("administrator with card: ended")
            << card + "2, 2, 0" << "" << "" << false << false << true << false << "";
        QTest::newRow("administrator with fingerprint: logged in")
            << noCard + "2, 1, 0" << "1, 0" << "data" << false << true << true << true << "";
        QTest::newRow("administrator with card, no method set")
            << card + "2, 0, 0" << "" << "" << false << true << true << true << "";
        QTest::newRow("ordinary user with card") << card + "1, 2, 0" << "" << "" << false << true << false << true << "";
        QTest::newRow("deleted administrator with card")
            << card + "2, 2, 1" << "" << "" << false << true << false << true << "";
        QTest::newRow("deleted administrator with fingerprint")
            << noCard + "2, 1, 1" << "1, 0" << "data" << false << true << false << true << "";
        QTest::newRow("administrator without card or template")
            << noCard + "2, 2, 0" << "" << "" << false << true << false << true << "";
        QTest::newRow("administrator with a malformed card id")
            << "'0305419896', 2, 2, 0" << "" << "" << false << true << false << true << "";
        QTest::newRow("administrator whose template is being written")
            << noCard + "2, 1, 0" << "1, 1" << "data" << false << true << false << true << "";
        QTest::newRow("fingerprint only, no template file")
            << noCard + "2, 1, 0" << "2, 0" << "" << false << true << false << true << "75,管理者の指紋テンプレートが使えません（記録なし tpl_id 2";
        QTest::newRow("fingerprint only, record beyond the end")
            << noCard + "2, 1, 0" << "2, 0" << "short" << false << true << false << true << "記録なし tpl_id 2";
        QTest::newRow("fingerprint only, record all zeros")
            << noCard + "2, 1, 0" << "2, 0" << "zeros" << false << true << false << true << "記録が空 tpl_id 2";
        QTest::newRow("card and an unusable template: asked")
            << card + "2, 3, 0" << "2, 0" << "zeros" << false << true << true << true << "";
        QTest::newRow("template file unreadable: asked anyway, ended")
            << noCard + "2, 1, 0" << "2, 0" << "unreadable" << false << false << true << false
            << "75,テンプレートファイルを読めません：";
        QTest::newRow("check fails: asked anyway, ended") << "" << "" << "" << true << false << true << false << "no such table";
    }
    void startLogin()
    {
        QFETCH(QString, user);
        QFETCH(QString, finger);
        QFETCH(QString, record);
        QFETCH(bool, checkFails);
        QFETCH(bool, loginAnswer);
        QFETCH(bool, asked);
        QFETCH(bool, started);
        QFETCH(QString, logged);
        ErrorLogCapture log;
        // The folder's template file (F_TEMPLATE=template.dat): records 1 and 2.
        const QString tplPath = folder->file(QStringLiteral("template.dat"));
        if (record == QLatin1String("unreadable")) {
            QVERIFY(QDir(folder->path()).mkdir(QStringLiteral("template.dat")));
        } else if (!record.isEmpty()) {
            QFile tpl(tplPath);
            QVERIFY(tpl.open(QIODevice::WriteOnly));
            const QByteArray second = record == QLatin1String("zeros") ? QByteArray(800, '\0') : QByteArray(800, 'f');
            tpl.write(QByteArray(800, 'f') + (record == QLatin1String("short") ? second.left(799) : second));
        }
        if (!user.isEmpty())
            QVERIFY(folder->exec(QStringLiteral("INSERT INTO m_user (user_id, user_name, guser_id, gauthority, "
                                                "gauth_type, delete_flag) VALUES ('0000000001', 'admin', %1)")
                                     .arg(user)));
        if (!finger.isEmpty())
            QVERIFY(folder->exec(QStringLiteral("INSERT INTO l_fptpl (user_id, fp_no, tpl_id, edit_flag) "
                                                "VALUES ('0000000001', 0, %1)").arg(finger)));
        if (checkFails)
            QVERIFY(folder->exec(QStringLiteral("DROP VIEW v_login_fptpl")));
        QStringList order;
        shellHooks().databaseOpened = [&] { order << QStringLiteral("opened"); };
        shellHooks().login = [&](QWidget *) {
            order << QStringLiteral("login");
            return loginAnswer;
        };
        shellHooks().startupCheck = [&](QWidget *) {
            order << QStringLiteral("check");
            StartLogSrv();
            StartUserSrv();
        };
        auto w = makeWindow();
        ZQ_TRY_VERIFY(w->isStarted() || !ended.isEmpty());
        QStringList expected{QStringLiteral("opened")};
        if (asked)
            expected << QStringLiteral("login");
        if (started)
            expected << QStringLiteral("check");
        QCOMPARE(order, expected);
        QCOMPARE(w->isStarted(), started);
        if (started) {
            QCOMPARE(launcher.calls, (QStringList{"clear", "start:1", "start:2"}));
            QVERIFY(IsMainTimerActive(MainTimer::Supervision));
            QVERIFY(IsMainTimerActive(MainTimer::DailyTrigger));
            QVERIFY(w->isMaximized());
        } else {
            QCOMPARE(ended, QList<int>{0});
            QCOMPARE(launcher.calls, QStringList{"clear"});
        }
        if (logged.isEmpty()) {
            QCOMPARE(log.lines(), QStringList());
        } else {
            QCOMPARE(log.lines().size(), 1);
            QVERIFY2(log.lines().first().contains(logged), qPrintable(log.lines().first()));
        }
    }

    // Without a start-up check the services are still started, each with a
    // status query waiting; the supervision then shows them busy.
    void startWithoutStartupCheck()
    {
        auto w = startedWindow();
        QVERIFY(w);
        QCOMPARE(launcher.calls, (QStringList{"clear", "start:1", "start:2"}));
        QCOMPARE(folder->srvRow(1), (QVariantList{198, 0, QStringLiteral("終了")}));
        QCOMPARE(folder->srvRow(2), (QVariantList{298, 0, QStringLiteral("終了")}));
        w->timSrvChkSend_Timer();
        QCOMPARE(w->panelText(2), QStringLiteral("ビジー"));
        QCOMPARE(w->panelText(4), QStringLiteral("ビジー"));
        QVERIFY(IsMainTimerActive(MainTimer::Supervision)); // running again after the tick
    }

    // "終了" answered No leaves the sub-title strip as it was.
    void endAnsweredNoRestoresSubTitle()
    {
        auto w = startedWindow();
        QVERIFY(w);
        frmSubTitle *sub = w->subTitle();
        sub->setLabel(0, QStringLiteral("ユーザ管理"), 0xC0FFC0);
        sub->SetSubTitle(1);
        QCOMPARE(sub->labelCaption(1), QStringLiteral("情報編集"));
        QCOMPARE(sub->labelColor(1), 0x10F0C0);

        MessageCapture msgs(zq::MsgResult::No);
        QString duringQuestion;
        zq::setMsgHandler([&](const zq::MsgRequest &r) {
            msgs.requests << r;
            duringQuestion = sub->labelCaption(0) + QLatin1Char('/') + sub->labelCaption(1);
            return zq::MsgResult::No;
        });
        QTest::mouseClick(w->cmdMenu(6), Qt::LeftButton);
        QCOMPARE(msgs.requests.size(), 1);
        QCOMPARE(msgs.requests[0].text, QStringLiteral("ZQ-VELM Manager を終了しますか？"));
        QCOMPARE(msgs.requests[0].title, QStringLiteral("ZQ-VELM Manager"));
        QCOMPARE(msgs.requests[0].buttons, zq::MsgButtons::YesNo);
        QCOMPARE(msgs.requests[0].icon, zq::MsgIcon::Information);
        QCOMPARE(msgs.requests[0].defaultButton, std::optional<zq::MsgResult>(zq::MsgResult::No));
        QCOMPARE(duringQuestion, QStringLiteral("終了/終了確認"));
        QCOMPARE(sub->labelCaption(0), QStringLiteral("ユーザ管理"));
        QCOMPARE(sub->labelColor(0), 0xC0FFC0);
        QCOMPARE(sub->labelCaption(1), QStringLiteral("情報編集"));
        QCOMPARE(sub->labelColor(1), 0x10F0C0);
        QCOMPARE(zq::appTitle(), QStringLiteral("ZQ-VELM Manager 2 (Mifare)"));
        QVERIFY(ended.isEmpty());
        QVERIFY(!w->isUnloaded());
    }

    // Yes (or the window's close box, without the question) stops the
    // services and ends; the timers are off for good.
    void endStopsServices_data()
    {
        QTest::addColumn<bool>("viaCloseBox");
        QTest::newRow("終了, Yes") << false;
        QTest::newRow("close box") << true;
    }
    void endStopsServices()
    {
        QFETCH(bool, viaCloseBox);
        auto w = startedWindow();
        QVERIFY(w);
        launcher.calls.clear();
        MessageCapture msgs(zq::MsgResult::Yes);
        if (viaCloseBox)
            w->close();
        else
            action(w.get(), QStringLiteral("mnuExit"))->trigger();
        QCOMPARE(msgs.requests.size(), viaCloseBox ? 0 : 1);
        QVERIFY(w->isUnloaded());
        QCOMPARE(ended, QList<int>{0});
        // Nobody answered: after the checks both recorded processes are ended.
        QCOMPARE(launcher.calls.mid(launcher.calls.size() - 2), (QStringList{"stop:1", "stop:2"}));
        QCOMPARE(folder->srvRow(1).value(0).toInt() == 199 || folder->srvRow(1).value(0).toInt() == 198, true);
        QVERIFY(!IsMainTimerActive(MainTimer::Supervision));
        QVERIFY(!IsMainTimerActive(MainTimer::DailyTrigger));
        QVERIFY(!g_SettingInfo);
    }

    // Closed (or told to end by the session) while the start-up check is
    // still open, after it started the services: they are stopped too.
    void closeDuringStartupCheckStopsServices()
    {
        shellHooks().startupCheck = [&](QWidget *parent) {
            QVERIFY(PostStatusQueriesAndStartServices());
            parent->close();
        };
        auto w = makeWindow();
        ZQ_TRY_VERIFY(w->isUnloaded());
        QVERIFY(!w->isStarted());
        QCOMPARE(ended, QList<int>{0});
        // Nobody answered: the processes this manager started are ended.
        QCOMPARE(launcher.calls.mid(launcher.calls.size() - 2), (QStringList{"stop:1", "stop:2"}));
        QVERIFY(!IsMainTimerActive(MainTimer::Supervision));
    }

    // Closed (SIGTERM, SIGHUP) while the start-up check waits in a dialog,
    // before it reached the service start: when the check goes on it starts
    // nothing and leaves the requests as they were, so no service is left
    // running without a manager.
    void closeBeforeTheServiceStartStartsNothing()
    {
        const QVariantList before[2] = {folder->srvRow(1), folder->srvRow(2)};
        bool ending = false;
        shellHooks().startupCheck = [&](QWidget *parent) {
            parent->close(); // the session ends while a gate error dialog is open
            ending = zq::endAsked();
            PostStatusQueriesAndStartServices();
        };
        auto w = makeWindow();
        ZQ_TRY_VERIFY(w->isUnloaded());
        QVERIFY(ending);
        QCOMPARE(ended, QList<int>{0});
        QCOMPARE(launcher.calls, QStringList{"clear"});
        QCOMPARE(folder->srvRow(1), before[0]);
        QCOMPARE(folder->srvRow(2), before[1]);
        // The next start of a main window may start services again.
        w.reset();
        shellHooks().startupCheck = {};
        auto next = startedWindow();
        QVERIFY(next);
        QCOMPARE(launcher.calls.mid(1), (QStringList{"clear", "start:1", "start:2"}));
    }

    // One instance per screen, placed below the strip, recorded as callback
    // target and marked "Loaded" while open.
    void openScreen()
    {
        int created = 0;
        shellHooks().screens[ScreenUsers] = [&](QWidget *parent) {
            ++created;
            return new ScreenStub; // parented by the shell
            Q_UNUSED(parent);
        };
        auto w = startedWindow();
        QVERIFY(w);
        QVERIFY(w->cmdMenu(1)->isEnabled());
        QVERIFY(action(w.get(), QStringLiteral("mnuUserManagement"))->isEnabled());
        QVERIFY(!IsScreenLoaded(ScreenUsers));
        QTest::mouseClick(w->cmdMenu(1), Qt::LeftButton);
        QWidget *screen = LoadedScreen(ScreenUsers);
        QVERIFY(screen);
        QCOMPARE(w->subTitle()->labelCaption(0), QStringLiteral("ユーザ管理"));
        QCOMPARE(w->subTitle()->labelColor(0), 0xC0FFC0);
        QCOMPARE(screen->mapTo(w->centralWidget(), QPoint(0, 0)), QPoint(0, w->subTitle()->height() + 3));
        QCOMPARE(w->cmdMenu(1)->property("Tag").toString(), QStringLiteral("Loaded"));
        QCOMPARE(screen->property("Tag").toString(), QStringLiteral("Loaded"));
        QCOMPARE(g_TargetForm.data(), screen);
        QVERIFY(screen->isVisible());
        // Batch jobs reach an open screen's list by the method's name.
        QVERIFY(RefreshLoadedScreen(ScreenUsers, "ShowuserList"));
        QCOMPARE(static_cast<ScreenStub *>(screen)->refreshed, 1);
        QVERIFY(!RefreshLoadedScreen(ScreenUsers, "ShowgateList"));
        QVERIFY(!RefreshLoadedScreen(ScreenGates, "ShowgateList"));

        screen->move(200, 300);
        SetTargetForm(nullptr);
        action(w.get(), QStringLiteral("mnuUserManagement"))->trigger();
        QCOMPARE(created, 1);
        QCOMPARE(LoadedScreen(ScreenUsers), screen);
        QCOMPARE(screen->mapTo(w->centralWidget(), QPoint(0, 0)), QPoint(0, w->subTitle()->height() + 3));
        QCOMPARE(g_TargetForm.data(), screen);

        screen->close();
        ZQ_TRY_VERIFY(!IsScreenLoaded(ScreenUsers));
        QCOMPARE(w->cmdMenu(1)->property("Tag").toString(), QString());
        QVERIFY(g_TargetForm.isNull());
        QTest::mouseClick(w->cmdMenu(1), Qt::LeftButton);
        QCOMPARE(created, 2);
        QVERIFY(IsScreenLoaded(ScreenUsers));
    }

    // Only the screen in front takes the focus and the keys: Tab runs round
    // its controls and never reaches the screens behind, which stay open. The
    // menu brings a screen forward; closing the one in front uncovers the one
    // it covered.
    void onlyTheScreenInFrontTakesTheKeyboard()
    {
        QList<QPointer<FocusStub>> made;
        for (Screen s : {ScreenDepartments, ScreenUsers, ScreenGates}) {
            shellHooks().screens[s] = [&made](QWidget *) {
                made << new FocusStub;
                return made.last().data();
            };
        }
        auto w = startedWindow();
        QVERIFY(w);
        w->activateWindow();
        QVERIFY(zq::test::windowActive(w.get()));
        for (int i : {0, 1, 2})
            QTest::mouseClick(w->cmdMenu(i), Qt::LeftButton);
        QCOMPARE(made.size(), 3);
        QPointer<FocusStub> departments = made[0], users = made[1], gates = made[2];
        QCOMPARE(w->frontScreen(), static_cast<QWidget *>(gates));
        QVERIFY(departments->isVisible() == false && users->isVisible() == false && gates->isVisible());
        // Painted over the whole area, in the window colour of any window (not
        // the client area's dark grey).
        QCOMPARE(gates->geometry(), gates->parentWidget()->rect());
        QVERIFY(gates->autoFillBackground());
        QCOMPARE(gates->palette().color(gates->backgroundRole()), QApplication::palette().color(QPalette::Window));
        // The strip above it in the toolbar button's colour.
        const QLabel *function = w->subTitle()->lblSubTitle(0);
        QCOMPARE(function->palette().color(function->backgroundRole()), zq::colorFromBgr(0xFFFFC0));

        auto tabAround = [&](FocusStub *front) {
            front->edit->setFocus();
            QSet<QWidget *> reached;
            for (int i = 0; i < 12; ++i) {
                QWidget *f = QApplication::focusWidget();
                QTest::keyClick(f, Qt::Key_Tab);
                f = QApplication::focusWidget();
                QVERIFY2(f && front->isAncestorOf(f), qPrintable(f ? f->objectName() : QStringLiteral("none")));
                reached << f;
                if (qobject_cast<QCheckBox *>(f))
                    QTest::keyClick(f, Qt::Key_Space);
            }
            QCOMPARE(reached, (QSet<QWidget *>{front->edit, front->box}));
        };
        tabAround(gates);
        QVERIFY(!departments->box->isChecked() && !users->box->isChecked());

        // The menu brings the department screen forward.
        QTest::mouseClick(w->cmdMenu(0), Qt::LeftButton);
        QCOMPARE(w->frontScreen(), static_cast<QWidget *>(departments));
        QVERIFY(!gates->isVisible());
        QCOMPARE(departments->geometry(), departments->parentWidget()->rect());
        tabAround(departments);
        QVERIFY(!users->box->isChecked());

        // Closing it uncovers the gate screen it covered, then the user screen.
        departments->close();
        ZQ_TRY_VERIFY(departments.isNull());
        QCOMPARE(w->frontScreen(), static_cast<QWidget *>(gates));
        QVERIFY(gates->isVisible() && !users->isVisible());
        gates->close();
        ZQ_TRY_VERIFY(gates.isNull());
        QCOMPARE(w->frontScreen(), static_cast<QWidget *>(users));
        QVERIFY(users->isVisible());
        tabAround(users);
    }

    // A screen opens with the focus on its first control the operator can
    // use (a read-only box is passed over). A screen behind that gives one of
    // its controls the focus (a handler of its own) does not take it: the
    // screen in front keeps it and the keys.
    void aScreenBehindTakesNoFocus()
    {
        QList<QPointer<FocusStub>> made;
        for (Screen s : {ScreenDepartments, ScreenUsers}) {
            shellHooks().screens[s] = [&made, s](QWidget *) {
                made << new FocusStub;
                made.last()->edit->setReadOnly(s == ScreenUsers);
                return made.last().data();
            };
        }
        auto w = startedWindow();
        QVERIFY(w);
        w->activateWindow();
        QVERIFY(zq::test::windowActive(w.get()));
        QTest::mouseClick(w->cmdMenu(0), Qt::LeftButton);
        QPointer<FocusStub> departments = made.value(0);
        QVERIFY(departments);
        ZQ_TRY_COMPARE(QApplication::focusWidget(), departments->edit);
        QTest::mouseClick(w->cmdMenu(1), Qt::LeftButton);
        QPointer<FocusStub> users = made.value(1);
        QVERIFY(users);
        ZQ_TRY_COMPARE(QApplication::focusWidget(), users->box);

        departments->edit->setFocus();
        QCOMPARE(QApplication::focusWidget(), users->box);
        QTest::keyClick(w->windowHandle(), Qt::Key_Space);
        QVERIFY(users->box->isChecked());
        QTest::keyClick(w->windowHandle(), Qt::Key_A);
        QCOMPARE(departments->edit->text(), QString());
    }

    // While the main window is frozen, its coloured controls (the toolbar
    // buttons, the mode bands of the screen in front) look disabled as any
    // other control does: the caption as light as an ordinary option's when
    // disabled, the colour faded; and as before once the freeze ends.
    void frozenWindowGreysTheColouredControls()
    {
        shellHooks().screens[ScreenUsers] = [](QWidget *) {
            auto *screen = new QWidget;
            auto *layout = new QVBoxLayout(screen);
            layout->addWidget(new ModeFrame(screen));
            auto *plain = new QRadioButton(QStringLiteral("照会"), screen);
            plain->setObjectName(QStringLiteral("plain"));
            layout->addWidget(plain);
            layout->addStretch(1);
            return screen;
        };
        shellHooks().screens[ScreenGates] = shellHooks().screens[ScreenUsers];
        auto w = startedWindow();
        QVERIFY(w);
        w->show();
        QVERIFY(zq::test::windowExposed(w.get()));
        QTest::mouseClick(w->cmdMenu(1), Qt::LeftButton);
        QList<QWidget *> coloured{w->cmdMenu(1), w->cmdMenu(2), w->cmdMenu(6)};
        for (QRadioButton *band : w->frontScreen()->findChildren<QRadioButton *>(QStringLiteral("opbFuncMode")))
            coloured << band;
        QCOMPARE(coloured.size(), 7);
        auto *plain = w->frontScreen()->findChild<QRadioButton *>(QStringLiteral("plain"));
        // The darkest pixel as painted (the caption), and the colour painted
        // near the right end (the control's own colour).
        auto darkest = [](QWidget *c) {
            const QImage image = c->grab().toImage();
            int least = 255;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    least = qMin(least, qGray(image.pixel(x, y)));
            }
            return least;
        };
        auto colour = [](QWidget *c) { return c->grab().toImage().pixel(c->width() - 6, c->height() / 2); };
        QList<int> captions;
        QList<QRgb> colours;
        for (QWidget *c : coloured) {
            captions << darkest(c);
            colours << colour(c);
            QVERIFY2(captions.last() < 100, qPrintable(c->objectName()));
        }
        {
            MainWindowFreeze freeze;
            const int disabledCaption = darkest(plain);
            for (int i = 0; i < coloured.size(); ++i) {
                QWidget *c = coloured[i];
                QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
                QVERIFY2(darkest(c) >= disabledCaption - 10,
                         qPrintable(QStringLiteral("%1 %2: %3 against %4")
                                        .arg(c->objectName())
                                        .arg(i)
                                        .arg(darkest(c))
                                        .arg(disabledCaption)));
                QVERIFY2(colour(c) != colours[i], qPrintable(QStringLiteral("%1 %2").arg(c->objectName()).arg(i)));
            }
        }
        for (int i = 0; i < coloured.size(); ++i) {
            QCOMPARE(darkest(coloured[i]), captions[i]);
            QCOMPARE(colour(coloured[i]), colours[i]);
        }
    }

    // The daily run starts in the configured minute, once, with both timers
    // suspended and the gate-job guard held; inside another gate job it waits
    // for that job, and only on the same day.
    void dailyTrigger()
    {
        int runs = 0;
        bool guarded = true;
        shellHooks().dailyMaintenance = [&](QWidget *) {
            ++runs;
            guarded = guarded && GateJobInProgress() && !IsMainTimerActive(MainTimer::Supervision)
                      && !IsMainTimerActive(MainTimer::DailyTrigger);
        };
        auto w = startedWindow();
        QVERIFY(w);
        MainTimerSuspension quiet(AllMainTimers); // the test drives the ticks
        const QDate day(2008, 7, 5);
        clock = QDateTime(day, QTime(2, 59, 58));
        w->timDayMainte_Timer();
        QCOMPARE(runs, 0);
        clock = QDateTime(day, QTime(3, 0, 4));
        w->timDayMainte_Timer();
        QCOMPARE(runs, 1);
        QVERIFY(guarded);
        QCOMPARE(w->lastDailyMinute(), QStringLiteral("200807050300"));
        clock = QDateTime(day, QTime(3, 0, 40));
        w->timDayMainte_Timer();
        QCOMPARE(runs, 1);

        // Next day, during a push to the gates: deferred until it ends.
        clock = QDateTime(day.addDays(1), QTime(3, 0, 2));
        {
            GateJobGuard push(GateJobGuard::TryOnly, QStringLiteral("ゲートに反映"));
            w->timDayMainte_Timer();
            w->timDayMainte_Timer();
            QCoreApplication::processEvents();
            QCOMPARE(runs, 1);
        }
        ZQ_TRY_COMPARE(runs, 2);
        QVERIFY(zq::test::PostedEventsRan()); // what the end of the job posted has run
        QCOMPARE(runs, 2);

        // A job that outlasts the day: the deferred run is dropped.
        clock = QDateTime(day.addDays(2), QTime(3, 0, 2));
        {
            GateJobGuard push;
            w->timDayMainte_Timer();
            clock = QDateTime(day.addDays(3), QTime(0, 0, 1));
        }
        QVERIFY(zq::test::PostedEventsRan()); // what the end of the job posted has run
        QCOMPARE(runs, 2);

        // A time that is not four digits never matches.
        QVERIFY(folder->exec(QStringLiteral("UPDATE set_mainte SET day_mainte_time = '300' WHERE mainte_id = 1")));
        clock = QDateTime(day.addDays(4), QTime(3, 0, 2));
        w->timDayMainte_Timer();
        clock = QDateTime(day.addDays(4), QTime(0, 3, 2));
        w->timDayMainte_Timer();
        QCOMPARE(runs, 2);
    }

    // A run deferred while the window unloads never comes.
    void dailyRunNotAfterUnload()
    {
        int runs = 0;
        shellHooks().dailyMaintenance = [&](QWidget *) { ++runs; };
        auto w = startedWindow();
        QVERIFY(w);
        clock = QDateTime(QDate(2008, 7, 5), QTime(3, 0, 2));
        MessageCapture msgs(zq::MsgResult::Yes);
        {
            GateJobGuard push;
            w->timDayMainte_Timer();
            w->close();
        }
        QVERIFY(zq::test::PostedEventsRan()); // what the end of the job posted has run
        QCOMPARE(runs, 0);
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
