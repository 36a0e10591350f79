#pragma once
// mdifZQVM: the manager's main window. It runs the start (INI file, database,
// schema upgrade, login, start-up check), holds the management screens below
// the sub-title strip, supervises the two services and stops them at the end,
// and triggers the daily maintenance.
#include "manager/shell/shellhooks.h"
#include "manager/shell/srvsupervisor.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class frmSubTitle;
class rdo_cntl;

namespace zq::shell {
class BoundSrvCtrlStore;
}

class mdifZQVM : public QMainWindow
{
    Q_OBJECT
public:
    struct Options
    {
        // The folder with ZQM2.ini, the database and the services; empty:
        // the folder of the running program.
        QString programFolder;
        // Ends the program (after a failed start, the login's "終了", or the
        // end of the run); default QCoreApplication::exit(code).
        std::function<void(int code)> endProgram;
        // The pauses of the service stop and restart; default waits with
        // events let through.
        std::function<void(int ms)> wait;
    };

    // Creating the window fixes the build's card type; loading follows at once.
    explicit mdifZQVM(qint16 cardType, Options options = Options());
    ~mdifZQVM() override;

    // Stops both services (used by the unload and by the daily run).
    void SendSrvExit();

    // cmdMenu(0..3, 6); nullptr for 4 and 5.
    QPushButton *cmdMenu(int index) const;
    frmSubTitle *subTitle() const { return m_subTitle; }
    // Status bar panels 1 to 4.
    QString panelText(int panel) const;
    // "" after a successful load, "END" (database), "END2" (INI file).
    QString timStartTag() const { return m_timStartTag; }
    // The end's own work has begun (or is over): the window unloads.
    bool isUnloaded() const;
    bool isStarted() const { return m_started; }
    zq::shell::SrvSupervisor *supervisor() const { return m_supervisor.get(); }
    // "YYYYMMDDHHMM" of the last minute the daily trigger looked at.
    QString lastDailyMinute() const { return m_lastMinute; }

    // What the toolbar buttons and menu items do.
    void OpenScreen(zq::shell::Screen screen);
    void OpenDialog(zq::shell::Dialog dialog);
    void ShowAbout();
    // Button 6 / "終了" / F9: asks, then unloads and ends.
    void RequestEnd();

    // The timer handlers (public so that tests can drive one tick).
    void timStart_Timer();
    void timSrvChkSend_Timer();
    void timDayMainte_Timer();

    // The screen in front, the only one that takes the focus and the
    // keyboard (nullptr while none is open).
    QWidget *frontScreen() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow();
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void buildHiddenFields();
    void Load();
    void Unload();
    void stopStarting();
    void endProgram(int code);
    void endAfterHandlers();
    void finishEnd();
    void bringToFront(QWidget *screen);
    // A screen the factory made: below the strip, deleted when closed.
    void adoptScreen(zq::shell::Screen screen, QWidget *w);
    void showStatus(zq::shell::SrvId srv, const QString &text);
    void rememberSubTitle();
    void restoreSubTitle();
    void copyButtonToSubTitle(int index);
    void runDailyMaintenance(const QDate &day, const QString &at);
    bool adminLoginNeeded();

    Options m_opt;
    qint16 m_cardType;
    QString m_folder;
    QString m_timStartTag;
    // Tag "END": the files the connection could not write or open, shown
    // below the message.
    QStringList m_connectNotes;
    QString m_lastMinute;
    bool m_dbOpen = false;
    bool m_started = false;

    QWidget *m_client = nullptr; // the area that holds the sub-title strip and the screens
    frmSubTitle *m_subTitle = nullptr;
    // The open screens, below the strip: the last page is the one in front,
    // each page before it the one it covers. Pages behind are hidden.
    QStackedWidget *m_screenStack = nullptr;
    QPushButton *m_cmdMenu[7] = {};
    QLabel *m_panels[4] = {};
    QTimer *m_timStart = nullptr;
    QTimer *m_timSrvChkSend = nullptr;
    QTimer *m_timDayMainte = nullptr;
    QTimer *m_endWaits = nullptr; // closes the modal windows while the end waits
    QLineEdit *m_logFields[5] = {};
    QLineEdit *m_userFields[5] = {};
    QPointer<QWidget> m_screens[zq::shell::ScreenCount];
    QMetaObject::Connection m_keepFocusInFront;
    QAction *m_screenActions[zq::shell::ScreenCount] = {};

    struct SavedLabel
    {
        QString caption;
        qint32 color = 0;
    } m_saved[2];

    std::unique_ptr<rdo_cntl> m_db;      // the object that opened the shared connection
    std::unique_ptr<rdo_cntl> m_dayDb;   // the daily trigger's read of set_mainte
    std::unique_ptr<zq::shell::BoundSrvCtrlStore> m_store;
    std::unique_ptr<zq::shell::SrvSupervisor> m_supervisor;
};
