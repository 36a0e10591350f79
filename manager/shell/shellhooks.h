#pragma once
// How the shell reaches the other areas of the manager (and they reach it).
//
// The shell never links the gate, identification, user, operation and log
// areas. The program's main() registers their screens, dialogs and operations
// here; each hook stays empty until registered. An empty hook means:
//  - its menu item / toolbar button is present but disabled;
//  - the start goes on without it (no login asked, no start-up check run);
//  - IsGateLocked answers "not locked" and the gate error dialog is skipped
//    (the error line is still written).
//
// Registration, once, before the main window is created:
//
//   auto &h = zq::shell::shellHooks();
//   h.gateErrorDialog = [](const QString &gateId, QWidget *parent) { ... exec ... };
//   h.screens[zq::shell::ScreenUsers] = [](QWidget *parent) { return new frmUserMan(parent); };
//   h.dialogs[zq::shell::DialogGateTime] = [](QWidget *parent) { frmIK_GTime d(parent); d.exec(); };
#include <QDateTime>
#include <QString>
#include <array>
#include <functional>

class QWidget;

namespace zq::shell {

// Management screens opened from the toolbar (cmdMenu index = the value) and
// the menu; they are MDI children of the main window.
enum Screen : int {
    ScreenDepartments = 0, // frmJobMan
    ScreenUsers = 1,       // frmUserMan
    ScreenGates = 2,       // frmGateMan
    ScreenLogList = 3,     // frmListMix
    ScreenCount = 4,
};

// Modal dialogs of the menus "設定" and "一括処理".
enum Dialog : int {
    DialogDayMainteSettings = 0, // frmST_DayMainte
    DialogAutoLogSettings,       // frmST_AutoLog
    DialogGateTime,              // frmIK_GTime
    DialogGateUserUpdate,        // frmIK_GUser
    DialogImportUser,            // frmIK_ImportUser
    DialogExportUser,            // frmIK_ExportUser
    DialogImportEmp,             // frmIK_ImportEmp
    DialogExportEmp,             // frmIK_ExportEmp
    DialogImportGate,            // frmIK_ImportGate
    DialogExportGate,            // frmIK_ExportGate
    DialogCount,
};

struct ShellHooks
{
    // Right after the database is opened and upgraded at start: the areas'
    // own start-up steps on it (the gate channel cancels a user request left
    // pending by an earlier run). A database error is written to the error
    // log; the start goes on.
    std::function<void()> databaseOpened;
    // frmGateError for one gate, shown modally; returns when it has closed.
    std::function<void(const QString &gateId, QWidget *parent)> gateErrorDialog;
    // The gate lock file says the gate is locked (by whoever).
    std::function<bool(const QString &gateId)> isGateLocked;
    // frmLogin, modal; asked only when someone could pass it
    // (manager/shell/adminlogin.h). True only after a login succeeded; false
    // ends the program before any service starts.
    std::function<bool(QWidget *parent)> login;
    // frmStartChk, modal; it also starts both services.
    std::function<void(QWidget *parent)> startupCheck;
    // frmDayMainte, modal. Runs with the gate-job guard held and both main
    // timers suspended (the shell takes care of both).
    std::function<void(QWidget *parent)> dailyMaintenance;
    // Creates the screen's single instance with the given parent (the shell
    // keeps it, places it and sets Qt::WA_DeleteOnClose, so closing it
    // destroys it). The shell clears the "Loaded" mark when it is destroyed;
    // a screen that only hides itself stays marked. Each time the menu brings
    // the screen to the front (the first opening included), the shell calls
    // its Q_INVOKABLE Form_Activate() when it has one.
    std::array<std::function<QWidget *(QWidget *parent)>, ScreenCount> screens;
    // Shows the dialog modally; returns when it has closed.
    std::array<std::function<void(QWidget *parent)>, DialogCount> dialogs;
};

ShellHooks &shellHooks();

// Convenience callers; each does nothing (or answers the "empty" value above)
// when its hook is not registered.
bool IsGateLocked(const QString &gateId);
// False when no gate error dialog is registered. While a zq::NoticeHold lives
// the dialog is kept and shown after the hold (true).
bool ShowGateErrorDialog(const QString &gateId, QWidget *parent);

// ---- What the shell offers to the other areas (main window side) ----------

// The main window (mdifZQVM) while it exists, else nullptr.
QWidget *MainWindowWidget();
// cmdMenu(i).Tag = "Loaded": the screen is open. Batch jobs, the daily run and
// the imports ask only open screens to reload their lists.
bool IsScreenLoaded(Screen screen);
// The open instance of a screen (nullptr when not open).
QWidget *LoadedScreen(Screen screen);
// Asks an open screen to reload one of its lists, by the method's name
// ("ShowgateList", "ShowGateUserList", "ShowuserList", "ShowEmpList",
// "ShowEmpUserList", "EmpRefresh"): the screens declare them Q_INVOKABLE, so
// a batch job reaches a screen without linking its area. Does nothing when the
// screen is not open; true when the method ran.
bool RefreshLoadedScreen(Screen screen, const char *method);

// Stops both services (stop requests, wait for "終了", else terminate what
// this manager started); the daily run calls it before the compaction. Does
// nothing without a main window.
void SendSrvExit();
// Records when the user service was last started, for the supervision's rule
// that keeps its error messages back during its first two minutes (the daily
// run starts it again after the compaction). Nothing without a main window.
void SetUserSrvStartTime(const QDateTime &when);

// Kept by the main window (not for other areas).
void SetMainWindowWidget(QWidget *mainWindow);
void SetLoadedScreen(Screen screen, QWidget *instance);

} // namespace zq::shell
