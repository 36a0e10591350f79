#pragma once
// frmLogin "管理者認証": the operator login at the manager's start, by an
// administrator's fingerprint (frmFpLogin) or IC card (frmCardAssist). A
// success shows the blue message and closes the window three seconds later;
// a failure shows the red message with a beep, and the operator may try
// again any number of times. Until a login succeeded the window cannot be
// closed: the close box, Esc, reject(), hide() all leave it open. The one
// other way out is "終了", which ends the program (loggedIn() stays false).
#include "manager/shell/public.h"

#include <QDialog>

class QCloseEvent;
class QLabel;
class QPushButton;
class QTimer;

class frmLogin : public QDialog, public CallbackTarget
{
    Q_OBJECT
public:
    explicit frmLogin(QWidget *parent = nullptr);
    ~frmLogin() override;

    // Guidance line: text in a 0x00BBGGRR colour, repainted at once, with the
    // system beep when blnBeep.
    void ShowInfo(const QString &strMsg, qint32 colorMsg, bool blnBeep);

    // frmFpLogin's report: true, an administrator's finger matched.
    void FP_SetTplId(bool result, qint32 fp_id) override;
    // frmCardAssist's report: the card read, checked against the active
    // administrators (manager/shell/adminlogin.h).
    void CARD_SetCardId(const QString &card_id) override;

    // The login flag: set when timLogin has fired after a success.
    bool loggedIn() const { return m_bLogin; }

    void setVisible(bool visible) override;

public slots:
    void done(int r) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void cmdFpLogin_Click();
    void cmdICLogin_Click();
    void cmdExit_Click();
    void timLogin_Timer();

private:
    void EnableButtons(bool enabled);
    void LoginResult(bool success);
    // The dialog has closed: the buttons again, unless a login succeeded.
    void DialogClosed();
    // After a login, after "終了" confirmed, or when the program ends (a
    // signal, the session going away): as "終了" with OK, no service started.
    bool mayClose() const;

    QLabel *Label1;
    QLabel *lblInfo;
    QPushButton *cmdFpLogin;
    QPushButton *cmdICLogin;
    QPushButton *cmdExit;
    QTimer *timLogin;

    bool m_bLogin = false;
    // "終了" confirmed (or the window is being destroyed): it may close.
    bool m_bEnding = false;
};

// The login hook of the start: shows frmLogin modally; true only after a
// login succeeded.
bool RunLogin(QWidget *parent);
