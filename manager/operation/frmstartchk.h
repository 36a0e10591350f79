#pragma once
// frmStartChk "ZQ-VELM 検査": the start-up check, shown modally once per start
// of the manager after the optional login. One second after it opens it checks
// the automatic log file, removes old log rows, tests the connection to every
// enabled gate and finally starts both services, then closes itself. It
// cannot be cancelled: the services must be started whatever happens.
//
// The main window's supervision and daily trigger stay suspended for the whole
// check (counted, so a dialog shown during it cannot switch them on early).
#include "manager/operation/selfclosingdialog.h"

#include <QString>
#include <functional>

class QLabel;
class QTimer;
namespace zq {
class FlexGrid;
}

class frmStartChk : public SelfClosingDialog
{
    Q_OBJECT
public:
    // What the check calls outside this area. Every member left empty is the
    // real call: the manager's gate lock waits and connection test, the gate
    // error dialog registered with the shell, frmST_AutoLog, and the status
    // queries posted before both services are started. Tests put in their own.
    struct Calls
    {
        std::function<bool(const QString &gateId, qint16 seconds)> waitLockGate;
        std::function<bool(const QString &gateId, qint16 seconds)> waitUnlockGate;
        std::function<bool(const QString &ip, const QString &port)> testGateConnection;
        std::function<void(const QString &gateId, QWidget *parent)> gateErrorDialog;
        std::function<void(QWidget *parent)> autoLogSettings;
        std::function<void()> startServices;
    };
    static void setCalls(const Calls &calls);

    explicit frmStartChk(QWidget *parent = nullptr);
    ~frmStartChk() override;

    QLabel *Label1() const { return m_label1; }
    QLabel *lblInfo() const { return m_lblInfo; }
    zq::FlexGrid *msfGateList() const { return m_msfGateList; }
    QTimer *timStart() const { return m_timStart; }

    // The check itself, run once when timStart fires; public so tests can run
    // it without waiting for the timer.
    void timStart_Timer();

    // Column headers and alignment of the gate grid.
    static QString GateListFormat();

private:
    void buildWindow();
    void applyGridFormat();
    void CheckAutoLogFile();
    void TestGates();
    void StartServices();

    QLabel *m_label1 = nullptr;
    QLabel *m_lblInfo = nullptr;
    zq::FlexGrid *m_msfGateList = nullptr;
    QTimer *m_timStart = nullptr;
    bool m_started = false;
};
