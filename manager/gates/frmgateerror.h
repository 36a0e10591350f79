#pragma once
// frmGateError "ゲート接続エラー": shown modally for one gate when the log
// service cannot reach it or the start-up check finds it silent. The operator
// takes the gate out of use or tries it again. While the dialog exists the
// main window's maintenance and supervision timers are suspended (counted, so
// closing it never starts a timer that someone else holds stopped).
#include "dbaccess/rdo_cntl.h"
#include "manager/shell/timersuspend.h"

#include <QDialog>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class frmGateError : public QDialog
{
    Q_OBJECT
public:
    explicit frmGateError(QWidget *parent = nullptr);
    ~frmGateError() override;

    // Set by the opener before the dialog is shown: the 5-digit gate id.
    QString m_strGateId;

    // Shows the dialog modally for `gateId`; returns when it has closed.
    static void ShowFor(const QString &gateId, QWidget *parent);

    // "接続を有効にする" is under way (lock wait, clock, release): both buttons
    // are disabled and neither Esc nor the close box closes the dialog.
    bool jobRunning() const { return m_jobRunning; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int r) override;

private slots:
    void cmdMukou_Click();
    void cmdYuukou_Click();

private:
    void load();
    void unload();
    void setJobRunning(bool running);

    QLabel *lblGateId;
    QLabel *lblGateName;
    QLabel *lblIpAddr;
    QLabel *lblPortNo;
    QLabel *lblErrorDT;
    QLineEdit *txtUseFlagMsg;
    QPushButton *cmdMukou;
    QPushButton *cmdYuukou;

    std::unique_ptr<rdo_cntl> m_qloGateInfo;
    std::unique_ptr<rdo_cntl> m_qloGate;
    std::optional<zq::shell::MainTimerSuspension> m_timers;
    bool m_loaded = false;
    bool m_jobRunning = false;
};
