#include "manager/shell/mdifzqvm.h"

#include "dbaccess/busywait.h"
#include "dbaccess/rdo_cntl.h"
#include "manager/shell/adminlogin.h"
#include "manager/shell/connectnote.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/frmabout.h"
#include "manager/shell/frmsubtitle.h"
#include "manager/shell/gatejob.h"
#include "manager/shell/handlerguard.h"
#include "manager/shell/inifile.h"
#include "manager/shell/masterscreen.h"
#include "manager/shell/public.h"
#include "manager/shell/quilloctrl.h"
#include "manager/shell/runninghandlers.h"
#include "manager/shell/settinginfo.h"
#include "manager/shell/shellctrl.h"
#include "manager/shell/srvctrlstore.h"
#include "manager/shell/timersuspend.h"
#include "manager/shell/upgradedbschema.h"
#include "manager/shell/wintool.h"
#include "manager/shell/zqmstart.h"
#include "platform/clock.h"
#include "platform/eventwait.h"
#include "platform/programfolder.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/modalwait.h"
#include "platform/ui/personinput.h"
#include "platform/ui/taborder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using namespace zq::shell;

namespace {

// Gaps measured in twips (1/1440 inch), 15 to a pixel at 96 dots per inch.
constexpr int kSubTitleRightGap = 200 / 15;
constexpr int kScreenTopGap = 50 / 15;

constexpr int kEndButton = 6;

struct ButtonDef
{
    int index;
    const char16_t *caption;
    qint32 color; // 0x00BBGGRR
};
constexpr ButtonDef kButtons[] = {
    {0, u"部署管理", 0xC0C0FF},
    {1, u"ユーザ管理", 0xC0FFC0},
    {2, u"ゲート管理", 0xFFFFC0},
    {3, u"ログ表示", 0xEAE1FB},
    {kEndButton, u"終了", 0xC0C0C0},
};

struct DialogItem
{
    const char *name;
    const char16_t *caption;
    Dialog dialog;
};
constexpr DialogItem kSettingItems[] = {
    {"mnuDayMainte", u"日次処理の設定", DialogDayMainteSettings},
    {"mnuAutoLog", u"ログの自動出力", DialogAutoLogSettings},
};
constexpr DialogItem kBatchItems[] = {
    {"mnuGSetDate", u"ゲートに日時を設定", DialogGateTime},
    {"mnuGUserUpdate", u"ゲートにユーザを反映", DialogGateUserUpdate},
    {"mnuImportUser", u"ユーザをインポート", DialogImportUser},
    {"mnuExportUser", u"ユーザをエクスポート", DialogExportUser},
    {"mnuImportEmp", u"部署をインポート", DialogImportEmp},
    {"mnuExportEmp", u"部署をエクスポート", DialogExportEmp},
    {"mnuImportGate", u"ゲートをインポート", DialogImportGate},
    {"mnuExportGate", u"ゲートをエクスポート", DialogExportGate},
};

const QString kDailyWorkKey = QStringLiteral("daily-maintenance");
// Error-log code of a daily run that did not start at its minute.
constexpr qint32 kDailyRunWaitedCode = 9006;
// Error-log code of a message the end did not show (nobody is there to answer).
constexpr qint32 kUnshownMessageCode = 9014;
const QString kLoaded = QStringLiteral("Loaded");

QString str(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// Runs one operation of another area at the event-handler boundary.
template <typename Fn>
void guarded(QWidget *parent, Fn &&fn)
{
    zq::shell::RunGuarded(parent, fn);
}

void setButtonColor(QPushButton *b, qint32 bgr)
{
    // Coloured like the screens' bands, and greyed like them while disabled;
    // round its bevel the toolbar's own colour.
    SetBackColor(b, bgr);
    QPalette pal = b->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::Window, QApplication::palette().color(group, QPalette::Window));
    b->setPalette(pal);
}

} // namespace

mdifZQVM::mdifZQVM(qint16 cardType, Options options)
    : m_opt(std::move(options))
    , m_cardType(cardType)
{
    setObjectName(QStringLiteral("mdifZQVM"));
    SetCardType(cardType);
    m_folder = m_opt.programFolder.isEmpty() ? zq::programFolder() : m_opt.programFolder;
    SetMainWindowWidget(this);
    buildWindow();
    Load();
}

mdifZQVM::~mdifZQVM()
{
    QObject::disconnect(m_keepFocusInFront);
    // Ending without unloading (a failed start, the login's "終了") leaves
    // the services alone, as ending the program at once did.
    CancelDeferredGateWork(kDailyWorkKey);
    RegisterMainTimer(MainTimer::Supervision, nullptr);
    RegisterMainTimer(MainTimer::DailyTrigger, nullptr);
    ResetMainTimers();
    if (MainWindowWidget() == this)
        SetMainWindowWidget(nullptr);
    for (int i = 0; i < ScreenCount; ++i)
        SetLoadedScreen(Screen(i), nullptr);
    m_supervisor.reset();
    m_store.reset();
    m_dayDb.reset();
    m_db.reset();
    // The end of this window's run is over (a process may run another).
    zq::resetEnd();
    zq::setUnshownMessageLog({});
}

// ---- window ------------------------------------------------------------------

void mdifZQVM::buildWindow()
{
    resize(1024, 700);
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("MDIClient"));
    // The client area shows dark where no screen covers it; the screens keep
    // the window colour (set on their stack below, which they inherit).
    m_client->setAutoFillBackground(true);
    m_client->setBackgroundRole(QPalette::Dark);
    setCentralWidget(m_client);

    // The strip across the top, short of the right edge; the screens below
    // it, each filling the area while it is in front.
    m_subTitle = new frmSubTitle(m_client);
    m_subTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_subTitle->hide();
    m_screenStack = new QStackedWidget(m_client);
    m_screenStack->setObjectName(QStringLiteral("ScreenStack"));
    m_screenStack->setBackgroundRole(QPalette::Window);
    auto *strip = new QHBoxLayout;
    strip->setContentsMargins(0, 0, kSubTitleRightGap, 0);
    strip->addWidget(m_subTitle);
    auto *area = new QVBoxLayout(m_client);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(kScreenTopGap);
    area->addLayout(strip);
    area->addWidget(m_screenStack, 1);
    // A control of a screen behind never holds the focus, whatever gave it
    // (a handler of that screen, a reload asked by another area): the keys
    // the operator types go to the screen in front.
    m_keepFocusInFront = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now || !m_screenStack->isAncestorOf(now) || IsOnScreenInFront(now))
            return;
        if (!zq::ui::FocusFirstUsableControl(frontScreen()))
            now->clearFocus();
    });

    buildMenus();
    buildToolbar();
    buildStatusBar();
    buildHiddenFields();

    m_timStart = new QTimer(this);
    m_timStart->setObjectName(QStringLiteral("timStart"));
    m_timStart->setInterval(500);
    m_timStart->setSingleShot(true);
    connect(m_timStart, &QTimer::timeout, this, &mdifZQVM::timStart_Timer);

    m_timSrvChkSend = new QTimer(this);
    m_timSrvChkSend->setObjectName(QStringLiteral("timSrvChkSend"));
    m_timSrvChkSend->setInterval(SrvSupervisor::kIntervalMs);
    connect(m_timSrvChkSend, &QTimer::timeout, this, &mdifZQVM::timSrvChkSend_Timer);

    m_timDayMainte = new QTimer(this);
    m_timDayMainte->setObjectName(QStringLiteral("timDayMainte"));
    m_timDayMainte->setInterval(6000);
    connect(m_timDayMainte, &QTimer::timeout, this, &mdifZQVM::timDayMainte_Timer);

    m_endWaits = new QTimer(this);
    m_endWaits->setInterval(50);
    // A window that refused to close while its own work ran is asked again.
    connect(m_endWaits, &QTimer::timeout, this, &EndAllWaits);

    // Both run only once the start has armed them, and never while a job
    // holds them suspended.
    ResetMainTimers();
    RegisterMainTimer(MainTimer::Supervision, m_timSrvChkSend);
    RegisterMainTimer(MainTimer::DailyTrigger, m_timDayMainte);
}

void mdifZQVM::buildMenus()
{
    const ShellHooks &hooks = shellHooks();
    QMenu *main = menuBar()->addMenu(QStringLiteral("メニュー"));
    main->setObjectName(QStringLiteral("mnuMain"));
    struct ScreenItem
    {
        const char *name;
        const char16_t *caption;
        Screen screen;
        Qt::Key key;
    };
    const ScreenItem screens[] = {
        {"mnuEmpManagement", u"部署管理", ScreenDepartments, Qt::Key_F1},
        {"mnuUserManagement", u"ユーザ管理", ScreenUsers, Qt::Key_F2},
        {"mnuGateManagement", u"ゲート管理", ScreenGates, Qt::Key_F3},
        {"mnuListGate", u"ログ表示", ScreenLogList, Qt::Key_F4},
    };
    for (const ScreenItem &item : screens) {
        QAction *a = main->addAction(str(item.caption));
        a->setObjectName(QLatin1String(item.name));
        a->setShortcut(QKeySequence(item.key));
        a->setShortcutContext(Qt::ApplicationShortcut);
        a->setEnabled(bool(hooks.screens[item.screen]));
        const Screen s = item.screen;
        connect(a, &QAction::triggered, this, [this, s] { OpenScreen(s); });
        m_screenActions[s] = a;
    }
    QAction *exit = main->addAction(QStringLiteral("終了"));
    exit->setObjectName(QStringLiteral("mnuExit"));
    exit->setShortcut(QKeySequence(Qt::Key_F9));
    exit->setShortcutContext(Qt::ApplicationShortcut);
    connect(exit, &QAction::triggered, this, &mdifZQVM::RequestEnd);

    auto addDialogs = [this, &hooks](QMenu *menu, const auto &items) {
        for (const DialogItem &item : items) {
            QAction *a = menu->addAction(str(item.caption));
            a->setObjectName(QLatin1String(item.name));
            a->setEnabled(bool(hooks.dialogs[item.dialog]));
            const Dialog d = item.dialog;
            connect(a, &QAction::triggered, this, [this, d] { OpenDialog(d); });
        }
    };
    QMenu *setting = menuBar()->addMenu(QStringLiteral("設定"));
    setting->setObjectName(QStringLiteral("mnuSetting"));
    addDialogs(setting, kSettingItems);
    QMenu *batch = menuBar()->addMenu(QStringLiteral("一括処理"));
    batch->setObjectName(QStringLiteral("mnuIkkatsu"));
    addDialogs(batch, kBatchItems);

    QAction *vers = menuBar()->addAction(QStringLiteral("バージョン"));
    vers->setObjectName(QStringLiteral("mnuVers"));
    connect(vers, &QAction::triggered, this, &mdifZQVM::ShowAbout);
}

void mdifZQVM::buildToolbar()
{
    QToolBar *bar = addToolBar(QStringLiteral("cmdMenu"));
    bar->setObjectName(QStringLiteral("tbMenu"));
    bar->setMovable(false);
    bar->setFloatable(false);
    const ShellHooks &hooks = shellHooks();
    for (const ButtonDef &def : kButtons) {
        auto *b = new QPushButton(str(def.caption), bar);
        b->setObjectName(QStringLiteral("cmdMenu"));
        b->setProperty("Index", def.index);
        b->setProperty("Tag", QString());
        b->setMinimumSize(110, 36);
        b->setFocusPolicy(Qt::NoFocus);
        setButtonColor(b, def.color);
        if (def.index == kEndButton) {
            bar->addSeparator();
            connect(b, &QPushButton::clicked, this, &mdifZQVM::RequestEnd);
        } else {
            const Screen s = Screen(def.index);
            b->setEnabled(bool(hooks.screens[s]));
            connect(b, &QPushButton::clicked, this, [this, s] { OpenScreen(s); });
        }
        bar->addWidget(b);
        m_cmdMenu[def.index] = b;
    }
}

void mdifZQVM::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    // Shown only while a gate-channel wait lasts (manager/gates/gatewait.h):
    // the stretched service panels leave no room for a status bar message.
    auto *wait = new QLabel(bar);
    wait->setObjectName(QStringLiteral("StatusBar1_Wait"));
    wait->hide();
    bar->addPermanentWidget(wait, 0);
    const QString texts[4] = {QStringLiteral("ログ収集サーバ"), srvctrl::kChecking,
                              QStringLiteral("ユーザー管理サーバ"), srvctrl::kChecking};
    for (int i = 0; i < 4; ++i) {
        auto *l = new QLabel(texts[i], bar);
        l->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i + 1));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setMinimumWidth(i % 2 == 0 ? 120 : 260);
        bar->addPermanentWidget(l, i % 2 == 0 ? 0 : 1);
        m_panels[i] = l;
    }
}

void mdifZQVM::buildHiddenFields()
{
    const char *log[5] = {"txtLogReqCmdId", "txtLogReqArg1", "txtLogReqArg2", "txtLogResult", "txtLogResDetail"};
    const char *user[5] = {"txtUserReqCmdId", "txtUserReqArg1", "txtUserReqArg2", "txtUserResult", "txtUserResDetail"};
    for (int i = 0; i < 5; ++i) {
        m_logFields[i] = new QLineEdit(this);
        m_logFields[i]->setObjectName(QLatin1String(log[i]));
        m_logFields[i]->hide();
        m_userFields[i] = new QLineEdit(this);
        m_userFields[i]->setObjectName(QLatin1String(user[i]));
        m_userFields[i]->hide();
    }
}

QPushButton *mdifZQVM::cmdMenu(int index) const
{
    return index >= 0 && index < 7 ? m_cmdMenu[index] : nullptr;
}

QString mdifZQVM::panelText(int panel) const
{
    return panel >= 1 && panel <= 4 ? m_panels[panel - 1]->text() : QString();
}

void mdifZQVM::showStatus(SrvId srv, const QString &text)
{
    m_panels[srv == SrvId::Log ? 1 : 3]->setText(text);
}

// ---- start -------------------------------------------------------------------

void mdifZQVM::Load()
{
    const QString title = ManagerAppTitle(m_cardType);
    zq::setAppTitle(title);
    setWindowTitle(title);

    QDir::setCurrent(m_folder);
    zq::resetEnd();
    // From the moment the end is asked for no window takes input.
    zq::ui::refuseInputOnceEnding();
    // A message the end did not show is kept in the error log.
    zq::setUnshownMessageLog([](const zq::MsgRequest &request) {
        WriteErrorLog(kUnshownMessageCode, QStringLiteral("終了処理中のため表示しなかったメッセージ：")
                                               + QString(request.text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    });
    ClearSrvPid();

    m_subTitle->show();

    const QString ini = QDir(m_folder).filePath(QStringLiteral("ZQM2.ini"));
    if (!ReadIniFile(ini)) {
        m_timStartTag = QStringLiteral("END2");
        m_timStart->start();
        return;
    }

    InitCommonObjects();
    g_SettingInfo->letAppName(QStringLiteral("ZQ-VELM Manager"));

    m_db = std::make_unique<rdo_cntl>();
    const zq::db::DbLogin login = zq::db::readDbLogin(ini);
    if (!m_db->InitMDB(login)) {
        // The message names the file it could not write or open; the log
        // keeps the driver's reason (never the password).
        WriteErrorLog(zq::db::ErrDatabase, rdo_cntl::LastConnectError());
        m_connectNotes = zq::shell::ConnectFailureNotes(login, ErrorLogPath());
        m_db.reset();
        m_timStartTag = QStringLiteral("END");
        m_timStart->start();
        return;
    }
    m_dbOpen = true;

    {
        // The upgrade is one operation: a database held by another program
        // costs it one bound of waiting in all.
        zq::db::BusyOperation operation;
        UpgradeDbSchema(m_cardType);
    }
    if (const auto &opened = zq::shell::shellHooks().databaseOpened) {
        try {
            opened();
        } catch (const zq::db::DbError &e) {
            WriteErrorLog(e.number(), e.text());
        }
    }

    SrvCtrlFields logFields{m_logFields[0], m_logFields[1], m_logFields[2], m_logFields[3], m_logFields[4]};
    SrvCtrlFields userFields{m_userFields[0], m_userFields[1], m_userFields[2], m_userFields[3], m_userFields[4]};
    m_store = std::make_unique<BoundSrvCtrlStore>(logFields, userFields);
    SrvSupervisor::Env env;
    env.store = m_store.get();
    env.showStatus = [this](SrvId srv, const QString &text) { showStatus(srv, text); };
    env.wait = m_opt.wait;
    env.dialogParent = this;
    m_supervisor = std::make_unique<SrvSupervisor>(std::move(env));

    m_timStartTag.clear();
    m_timStart->start();
}

void mdifZQVM::endProgram(int code)
{
    if (m_opt.endProgram)
        m_opt.endProgram(code);
    else
        QCoreApplication::exit(code);
}

bool mdifZQVM::adminLoginNeeded()
{
    // Exactly when the login could succeed: a login nobody can pass (the only
    // administrator deleted, without a card or a usable template) would lock
    // everyone out of the manager.
    try {
        QString unusable;
        const bool possible = AdminLoginPossible(&unusable);
        // Templates are listed, yet none could identify a finger: say why no
        // login was asked.
        if (!possible && !unusable.isEmpty())
            WriteErrorLog(zq::db::ErrPathFileAccess, unusable);
        return possible;
    } catch (const zq::db::DbError &e) {
        // Unknown whether an administrator exists: ask for the login rather
        // than open the manager to anyone.
        WriteErrorLog(e.number(), e.text());
        return true;
    }
}

void mdifZQVM::timStart_Timer()
{
    m_timStart->stop();
    if (m_timStartTag == QLatin1String("END")) {
        QStringList text{QStringLiteral("データベースへの接続に失敗しました。 アプリケーションを終了します。")};
        zq::msgBox((text + m_connectNotes).join(QLatin1Char('\n')), zq::MsgIcon::Critical, zq::MsgButtons::Ok, this);
        endProgram(1);
        return;
    }
    if (m_timStartTag == QLatin1String("END2")) {
        endProgram(1); // the INI message was shown
        return;
    }

    const ShellHooks &hooks = shellHooks();
    if (hooks.login && adminLoginNeeded()) {
        bool loggedIn = false;
        guarded(this, [&] { loggedIn = hooks.login(this); });
        if (isUnloaded())
            return; // ended while the login was open
        if (!loggedIn) {
            endProgram(0); // the operator ended the program; no service was started
            return;
        }
    }

    if (hooks.startupCheck) {
        guarded(this, [&] { hooks.startupCheck(this); });
    } else {
        // Without the start-up check the services are still started the way
        // it ends: each finds a status query waiting.
        QString error;
        if (!PostStatusQueriesAndStartServices(&error))
            WriteErrorLog(zq::db::ErrDatabase, QStringLiteral("t_srv_ctrl: ") + error);
    }
    if (isUnloaded())
        return;

    m_supervisor->SetUserSrvStartTime(zq::now());
    m_started = true;
    SetMainTimerArmed(MainTimer::Supervision, true);
    SetMainTimerArmed(MainTimer::DailyTrigger, true);

    showMaximized();
    if (g_WinTool)
        g_WinTool->SetWinOrder(this, 0);
    zq::processEvents();
    show();
    zq::processEvents();
}

// ---- timers ------------------------------------------------------------------

void mdifZQVM::timSrvChkSend_Timer()
{
    if (!m_supervisor || isUnloaded())
        return;
    // Off while it works: the next tick comes a full interval after this one.
    MainTimerSuspension busy(MainTimer::Supervision);
    // One operation: a database another connection holds costs the tick one
    // bound of waiting, not one per statement.
    zq::db::BusyOperation operation;
    try {
        m_supervisor->SendSrvCheck();
    } catch (const std::exception &e) {
        WriteErrorLog(zq::db::ErrDatabase, QString::fromLocal8Bit(e.what()));
    }
}

void mdifZQVM::timDayMainte_Timer()
{
    if (!m_dbOpen || isUnloaded())
        return;
    QString dayMainteTime;
    try {
        if (!m_dayDb) {
            m_dayDb = std::make_unique<rdo_cntl>();
            m_dayDb->letDataSource(QStringLiteral("velmqz_v1.set_mainte"));
        }
        m_dayDb->letWhere(QStringLiteral("mainte_id = 1"));
        dayMainteTime = m_dayDb->GetData(QStringLiteral("day_mainte_time")).toString();
    } catch (const zq::db::DbError &) {
        return; // the next tick tries again
    }
    const QDateTime now = zq::now();
    const QString minute = now.toString(QStringLiteral("yyyyMMddHHmm"));
    if (minute == m_lastMinute)
        return;
    const QString lastSeen = m_lastMinute;
    m_lastMinute = minute;
    // An empty or malformed time never equals four digits of hour and minute.
    const bool onTime = minute.mid(8, 4) == dayMainteTime;
    // The trigger may have been held past the minute (the gate error dialog
    // holds it while it is open): today's run is then still due, not lost.
    const QString due = minute.left(8) + dayMainteTime;
    const bool late = !onTime && !lastSeen.isEmpty() && QTime::fromString(dayMainteTime, QStringLiteral("HHmm")).isValid()
                      && lastSeen < due && due < minute;
    if ((!onTime && !late) || !shellHooks().dailyMaintenance)
        return;
    const QString at = dayMainteTime.left(2) + QLatin1Char(':') + dayMainteTime.mid(2);
    bool told = true;
    if (late)
        WriteErrorLog(kDailyRunWaitedCode,
                      QStringLiteral("日次処理の時刻（%1）に日次処理の起動が止められていたため（ゲート接続エラーの画面など）、"
                                     "その終了を待って始めます。").arg(at));
    else if (GateJobInProgress())
        WriteErrorLog(kDailyRunWaitedCode, QStringLiteral("日次処理の時刻（%1）に他の処理（%2）が実行中のため、その終了を待って始めます。")
                                               .arg(at, GateJobDescription()));
    else
        told = false;
    // Never inside another gate job: run once it has finished, the same day.
    const QDate day = now.date();
    QPointer<mdifZQVM> self(this);
    // Nor inside a handler that waits (a question left open overnight): it
    // starts once that handler has returned.
    RunWhenGateJobsDone(kDailyWorkKey, [self, day, at, told] {
        if (!told && HandlerRunning())
            WriteErrorLog(kDailyRunWaitedCode,
                          QStringLiteral("日次処理の時刻（%1）に操作者の応答を待つ画面（メッセージなど）が開いていたため、"
                                         "その終了を待って始めます。").arg(at));
        AfterHandlers([self, day, at] {
            if (self)
                self->runDailyMaintenance(day, at);
        });
    });
}

void mdifZQVM::runDailyMaintenance(const QDate &day, const QString &at)
{
    if (zq::endAsked() || !shellHooks().dailyMaintenance)
        return;
    // Held past midnight: that day's run is over, told as such.
    if (zq::now().date() != day) {
        WriteErrorLog(kDailyRunWaitedCode, QStringLiteral("%1 %2 の日次処理は、その開始を待つ間に日付が変わったため行いませんでした。")
                                               .arg(day.toString(QStringLiteral("yyyy/MM/dd")), at));
        return;
    }
    {
        GateJobGuard job(GateJobGuard::Nest, QStringLiteral("日次処理"));
        MainTimerSuspension timers(AllMainTimers);
        guarded(this, [this] { shellHooks().dailyMaintenance(this); });
    }
    // Ended during the run: the window stays hidden.
    if (zq::endAsked())
        return;
    zq::processEvents();
    show();
    zq::processEvents();
}

void mdifZQVM::SendSrvExit()
{
    if (m_supervisor)
        m_supervisor->SendSrvExit();
}

void zq::shell::SendSrvExit()
{
    if (auto *main = qobject_cast<mdifZQVM *>(MainWindowWidget()))
        main->SendSrvExit();
}

void zq::shell::SetUserSrvStartTime(const QDateTime &when)
{
    if (auto *main = qobject_cast<mdifZQVM *>(MainWindowWidget()); main && main->supervisor())
        main->supervisor()->SetUserSrvStartTime(when);
}

// ---- screens and dialogs -----------------------------------------------------

void mdifZQVM::rememberSubTitle()
{
    for (int i = 0; i < 2; ++i)
        m_saved[i] = {m_subTitle->labelCaption(i), m_subTitle->labelColor(i)};
}

void mdifZQVM::restoreSubTitle()
{
    for (int i = 0; i < 2; ++i)
        m_subTitle->setLabel(i, m_saved[i].caption, m_saved[i].color);
}

void mdifZQVM::copyButtonToSubTitle(int index)
{
    QPushButton *b = m_cmdMenu[index];
    m_subTitle->setLabel(0, b->text(), b->property("BackColor").toInt());
}

QWidget *mdifZQVM::frontScreen() const
{
    return m_screenStack->currentWidget();
}

// The stack shows only its current page: the screens behind are hidden, so
// neither Tab nor a click reaches them, and a screen hears from its Show and
// Hide when it comes to the front and when it goes behind. The screen in front
// is also the stack's last page, so that when it closes the stack uncovers the
// one it covered.
void mdifZQVM::bringToFront(QWidget *screen)
{
    if (m_screenStack->indexOf(screen) < 0) {
        m_screenStack->addWidget(screen);
    } else if (screen != m_screenStack->currentWidget()) {
        m_screenStack->removeWidget(screen);
        m_screenStack->addWidget(screen);
    }
    m_screenStack->setCurrentWidget(screen);
    // In its place below the strip again, also when something had moved it.
    screen->setGeometry(m_screenStack->contentsRect());
    // The focus where the screen had it, or on its first control the operator
    // can use; never left on the screen now behind or on nothing.
    zq::ui::FocusFirstUsableControl(screen);
}

void mdifZQVM::adoptScreen(Screen screen, QWidget *w)
{
    if (w->parentWidget() != m_screenStack)
        w->setParent(m_screenStack, w->windowFlags() & ~Qt::WindowType_Mask);
    w->setWindowFlag(Qt::FramelessWindowHint, true);
    w->setAttribute(Qt::WA_DeleteOnClose, true);
    // The screen in front paints its whole area over the client's grey.
    w->setAutoFillBackground(true);
    zq::ui::SetTabOrderByLayout(w);
    m_screens[screen] = w;
    // The mark lasts while the screen is open.
    QPointer<QPushButton> button = m_cmdMenu[screen];
    connect(w, &QObject::destroyed, this, [button, screen] {
        if (button)
            button->setProperty("Tag", QString());
        SetLoadedScreen(screen, nullptr);
    });
}

void mdifZQVM::OpenScreen(Screen screen)
{
    if (screen < 0 || screen >= ScreenCount || zq::endAsked())
        return;
    const auto &factory = shellHooks().screens[screen];
    if (!factory)
        return;
    rememberSubTitle();
    copyButtonToSubTitle(screen);

    QWidget *w = m_screens[screen];
    if (!w) {
        // The new screen is one of the window's screens before its load's
        // handler returns: an end that runs right after that handler closes
        // it with the others.
        guarded(this, [&] {
            w = factory(m_screenStack);
            if (w)
                adoptScreen(screen, w);
        });
        // Ended inside the load: the screen is closed, nothing shows it.
        if (!w || zq::endAsked())
            return;
    }
    SetTargetForm(w);
    bringToFront(w);
    w->setProperty("Tag", kLoaded);
    m_cmdMenu[screen]->setProperty("Tag", kLoaded);
    SetLoadedScreen(screen, w);
    // The screen has become the active one: only here, never on the window
    // system's activation, so switching programs starts no gate conversation.
    if (w->metaObject()->indexOfMethod("Form_Activate()") >= 0)
        guarded(this, [&] { QMetaObject::invokeMethod(w, "Form_Activate"); });
}

void mdifZQVM::OpenDialog(Dialog dialog)
{
    if (dialog < 0 || dialog >= DialogCount || zq::endAsked())
        return;
    if (const auto &fn = shellHooks().dialogs[dialog])
        guarded(this, [&] { fn(this); });
}

void mdifZQVM::ShowAbout()
{
    frmAbout about(this);
    zq::ui::execDialog(about);
}

// ---- end ---------------------------------------------------------------------

bool mdifZQVM::isUnloaded() const
{
    return zq::endPhase() == zq::EndPhase::Stopping || zq::endPhase() == zq::EndPhase::Done;
}

void mdifZQVM::RequestEnd()
{
    if (zq::endAsked())
        return;
    rememberSubTitle();
    copyButtonToSubTitle(kEndButton);
    m_subTitle->setLabel(1, QStringLiteral("終了確認"), m_cmdMenu[kEndButton]->property("BackColor").toInt());

    // This question carries the plain product name as its caption, and Enter
    // answers No, so a stray key press does not end the installation.
    const zq::MsgResult answer =
        zq::msgBox({QStringLiteral("ZQ-VELM Manager を終了しますか？"), QStringLiteral("ZQ-VELM Manager"),
                    zq::MsgIcon::Information, zq::MsgButtons::YesNo, zq::MsgResult::No},
                   this);
    if (zq::endAsked())
        return; // ended while the question was open (a signal)
    if (answer != zq::MsgResult::Yes) {
        restoreSubTitle();
        return;
    }
    if (HandlerRunning()) {
        endAfterHandlers();
        return;
    }
    Unload();
    hide();
    endProgram(0);
}

void mdifZQVM::closeEvent(QCloseEvent *event)
{
    // The window's own close box: the same end as "終了", without the question.
    // SIGTERM, SIGINT and SIGHUP close it too, also inside a handler's wait.
    if (!isUnloaded() && HandlerRunning()) {
        event->ignore();
        endAfterHandlers();
        return;
    }
    const bool first = !isUnloaded();
    Unload();
    event->accept();
    if (first)
        endProgram(0);
}

// The end asked for while a handler runs (a screen's handler waiting for a
// gate, for the user service or in a message box): unloading now would
// delete the screens, and their message boxes with them, under that handler.
// The waits end at once instead: nothing starts or asks a service any more,
// and the modal windows close (one now, any other on a later tick); the end
// itself follows as soon as the outermost handler has returned.
void mdifZQVM::endAfterHandlers()
{
    if (zq::endAsked())
        return;
    zq::askEnd();
    stopStarting();
    EndAllWaits();
    m_endWaits->start();
    QPointer<mdifZQVM> self(this);
    AfterHandlers([self] {
        if (self)
            self->finishEnd();
    });
}

void mdifZQVM::finishEnd()
{
    m_endWaits->stop();
    if (isUnloaded())
        return;
    // The end's own work waits again (for the services' answers); it still
    // asks the operator nothing.
    Unload();
    hide();
    endProgram(0);
}

// Whatever is still under way (the start-up check in a dialog's loop, a
// daily run, a handler's wait) starts no service and takes no gate from here
// on, and no supervision tick or daily run comes.
void mdifZQVM::stopStarting()
{
    SetMainTimerArmed(MainTimer::Supervision, false);
    SetMainTimerArmed(MainTimer::DailyTrigger, false);
    CancelDeferredGateWork(kDailyWorkKey);
    m_timStart->stop();
}

void mdifZQVM::Unload()
{
    if (isUnloaded())
        return;
    m_endWaits->stop();
    // From here no screen takes input and nothing waits for an operator; the
    // waits of the stop below wait again.
    zq::beginStopping();
    stopStarting();
    // Stop the services this manager started, also when the window is closed
    // (or the session ends) while the start-up check is still open; before
    // any start there is nothing of ours to stop.
    if (m_supervisor && (m_started || SrvStartedSinceClear()))
        SendSrvExit();
    // The screens unload first, while the settings store still takes their
    // grid layouts.
    for (QPointer<QWidget> &screen : m_screens) {
        if (screen)
            screen->close();
    }
    TermCommonObjects();
    zq::endDone();
}
