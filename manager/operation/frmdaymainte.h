#pragma once
// frmDayMainte "日次処理": the daily maintenance run, shown modally by the main
// window's daily trigger (with the gate-job guard held and both main timers
// suspended). One second after it opens it removes old log rows, and as
// set_mainte chooses sets the gates' clocks, clears every gate's users and
// sends its permitted users again, and compacts the database with both
// services stopped and started again; then it closes itself.
//
// Nobody need be at the screen: every message of the run (a gate whose users
// could not be sent, a lock that could not be released, a gate error the
// service polls report meanwhile) waits until the run has finished all its
// steps and the supervision is on again, and each is in the error log too.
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
    QList<Gate> gatesInUse();
    void reportDbError(const QString &what, qint32 number, const QString &text);

    std::unique_ptr<rdo_cntl> m_settings;
    QLabel *m_lblInfo = nullptr;
    QLineEdit *m_txtLeaveDays = nullptr;
    QLineEdit *m_txtDayMainteTime = nullptr;
    QLineEdit *m_txtSetTimeFlag = nullptr;
    QLineEdit *m_txtDbMainteFlag = nullptr;
    QLineEdit *m_txtGUserMainteFlag = nullptr;
    QTimer *m_timStart = nullptr;
    QStringList m_failedGates;
    std::optional<zq::db::DbError> m_loadError;
    bool m_started = false;
};
