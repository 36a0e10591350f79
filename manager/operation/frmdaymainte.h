#pragma once
// frmDayMainte "日次処理": the daily maintenance run, shown modally by the main
// window's daily trigger (with the gate-job guard held and both main timers
// suspended). One second after it opens it removes old log rows, and as
// set_mainte chooses sets the gates' clocks, clears every gate's users and
// sends its permitted users again, and compacts the database with both
// services stopped and started again; then it closes itself.
//
// Nobody need be at the screen: every message of the run (a step that failed,
// named in our words with the database's reason after them, a gate whose
// users could not be sent, a lock that could not be released, a gate error
// the service polls report meanwhile) waits until the run has finished all
// its steps and the supervision is on again, and each is in the error log too.
//
// Once the manager is ending (its window closed, SIGTERM, SIGHUP) the run
// stops at its next wait: nothing more is sent, users not sent again stay
// pending for the next push, no further step starts, nothing is shown, and
// the window closes; the manager's end stops the services.
#include "dbaccess/dblogin.h"
#include "manager/operation/selfclosingdialog.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QTimer;
class rdo_cntl;

class frmDayMainte : public SelfClosingDialog
{
    Q_OBJECT
public:
    explicit frmDayMainte(QWidget *parent = nullptr);
    ~frmDayMainte() override;

    QLabel *lblInfo() const { return m_lblInfo; }
    QTimer *timStart() const { return m_timStart; }
    // Names of the gates whose re-synchronisation failed, in the order they failed.
    QStringList failedGates() const { return m_failedGates; }

    // The run, once, when timStart fires; public so tests need not wait.
    void timStart_Timer();

    // The closing message that names the failed gates.
    static QString FailedGatesMessage(const QStringList &gateNames);
    // The closing message of a failed step: our words, then the reason.
    static QString StepFailedMessage(const QString &step, const QString &reason);

private:
    struct Gate
    {
        QString id;
        QString name;
        QString ip;
        QString port;
    };

    void buildWindow();
    void loadSettings();
    void RunDayMainte();
    void SetAllGateTime();
    void ResyncGateUsers();
    // False when the gate is to be named as failed.
    bool ResyncGate(const Gate &gate);
    void CompactDatabase();
    // The user service's process has ended: starts it again (a bounded
    // number of times per run). True when the gate is to be done again.
    bool RestartGoneUserService(const Gate &gate);
    QList<Gate> gatesInUse();
    // A step failed: logged now, told in the closing messages.
    void reportStep(const QString &step, const QString &reason);
    // The manager is ending (logged once): the run goes no further.
    bool stopping();

    std::unique_ptr<rdo_cntl> m_settings;
    QLabel *m_lblInfo = nullptr;
    QLineEdit *m_txtLeaveDays = nullptr;
    QLineEdit *m_txtDayMainteTime = nullptr;
    QLineEdit *m_txtSetTimeFlag = nullptr;
    QLineEdit *m_txtDbMainteFlag = nullptr;
    QLineEdit *m_txtGUserMainteFlag = nullptr;
    QTimer *m_timStart = nullptr;
    QStringList m_failedGates;
    QStringList m_closing; // closing messages, in the order of the steps
    int m_userSrvRestarts = 0;
    bool m_stopLogged = false;
    std::optional<zq::db::DbError> m_loadError;
    bool m_started = false;
};
