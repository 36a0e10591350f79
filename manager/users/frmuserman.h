#pragma once
// frmUserMan "ユーザー管理": the user master screen. Left half: the users of
// m_user in four modes (look up, edit, register, edit details), the user's
// fields and the user list filtered by department. Right half, for the user
// shown in mode 3: the gate authority and authentication type, the IC card,
// the enrolled fingers, and the gates the user may pass with the push of
// pending permissions to the gates.
//
// The controls keep their names (object names too); arrays carry the property
// "Index". Handlers run at the event-handler boundary: a database error is
// logged and shown, never fatal. The rules on the stored users (checks, save,
// revival, deletion, credential changes with their marks) are UserRules; the
// screen shows their outcomes.
#include "manager/shell/masterscreen.h"
#include "manager/shell/public.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class rdo_cntl;
namespace zq {
class FlexGrid;
}

class FingerBox;
namespace zq::users {
struct AuthSupport;
struct UserRecord;
} // namespace zq::users

class frmUserMan : public zq::shell::MasterScreen, public CallbackTarget
{
    Q_OBJECT
public:
    explicit frmUserMan(QWidget *parent = nullptr);
    ~frmUserMan() override;

    // Reloads the user list with the current filter.
    Q_INVOKABLE void ShowuserList();
    // Reloads both department lists, keeping the filter's department.
    Q_INVOKABLE void EmpRefresh();
    // Reloads the permissions of the user in txtId; no row is current after it.
    Q_INVOKABLE void ShowGateUserList();
    // The main window brought the screen to the front: both department lists,
    // the user shown and the user list are loaded again.
    Q_INVOKABLE void Form_Activate();

    // User picker: shows that user.
    void USER_SetUserId(const QString &user_id) override;
    // Gate picker: permits the shown user on that gate (sync_flag 1).
    void GATE_SetGateId(const QString &gate_id) override;
    // Card dialog: verifies or registers the card read.
    void CARD_SetCardId(const QString &card_id) override;
    // Enrol and delete dialogs: a stored change reloads the fingers and marks
    // the user's permissions for sending again.
    void FP_SetTplId(bool result, qint32 fp_id) override;

    // The prompt line lblInfo: text and 0x00BBGGRR colour, repainted at once.
    void ShowInfo(const QString &strMsg, qint32 colorMsg, bool blnBeep);

    int funcMode() const { return m_mode->mode(); }

    // ---- event handlers ----------------------------------------------------
    void opbFuncMode_Click(int Index);
    void cmbEmp2_Click();
    void chbAllUserList_Click();
    void msfUserList_Click();
    void txtId_LostFocus();
    void cmdSearch_Click();
    void cmdRegist_Click();
    void cmdUpdate_Click();
    void cmdDelete_Click();
    void opbGAuthority_Click(int Index);
    void chbAuthType_Click(int Index);
    void cmdVerifyIC_Click();
    void cmdReadIC_Click();
    void cmdDeleteIC_Click();
    void opbFpFuncMode_Click(int Index);
    void picFpImg_Click(int Index);
    void chbAllGUserList_Click();
    void cmdAddUseGate_Click();
    void cmdDeleteUseGate_Click();
    void cmdSendGUser_Click();

    // ---- controls ------------------------------------------------------------
    zq::shell::ModeFrame *m_mode = nullptr; // opbFuncMode
    QLineEdit *txtId = nullptr;
    QLineEdit *txtName = nullptr;
    QLineEdit *txtNameYomi = nullptr;
    QLineEdit *txtBikou = nullptr;
    QComboBox *cmbEmp = nullptr;
    QLabel *lblRegistDT = nullptr;
    QLabel *lblRefixDT = nullptr;
    QPushButton *cmdSearch = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdUpdate = nullptr;
    QPushButton *cmdRegist = nullptr;
    QComboBox *cmbEmp2 = nullptr;
    QCheckBox *chbAllUserList = nullptr;
    zq::FlexGrid *msfUserList = nullptr;
    // The bound fields behind the options and boxes.
    QLineEdit *txtCardID = nullptr;
    QLineEdit *txtAuthType = nullptr;
    QLineEdit *txtGAuthority = nullptr;
    QLineEdit *txtDeleteFlag = nullptr;

    QRadioButton *opbGAuthority[2] = {}; // 0 "ユーザ" (1), 1 "管理者" (2)
    QCheckBox *chbAuthType[3] = {};      // 1 "指紋", 2 "ＩＣカード"; [0] unused
    QLineEdit *txtCARD_XXX = nullptr;
    QPushButton *cmdVerifyIC = nullptr;
    QPushButton *cmdReadIC = nullptr;
    QPushButton *cmdDeleteIC = nullptr;
    QRadioButton *opbFpFuncMode[3] = {}; // 0 verify, 1 enrol, 2 delete
    FingerBox *picFpImg[6] = {};         // index = fp_no
    QLabel *lblInfo = nullptr;
    zq::FlexGrid *msfFpTpl = nullptr;    // hidden: fp_no, tpl_id
    QCheckBox *chbAllGUserList = nullptr;
    QPushButton *cmdAddUseGate = nullptr;
    QPushButton *cmdDeleteUseGate = nullptr;
    QPushButton *cmdSendGUser = nullptr;
    zq::FlexGrid *msfUserGateList = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // ---- window (frmuserman_ui.cpp) ----
    void buildWindow();
    QWidget *buildLeftHalf();
    QWidget *buildUserPanel();
    QWidget *buildRightHalf();
    QWidget *buildCardPanel();
    QWidget *buildFingerPanel();
    QWidget *buildPermitPanel();
    void connectHandlers();

    // ---- records and modes (frmuserman.cpp) ----
    void defineModeTable();
    void InitDataControls();
    void ReleaseDataControls();
    void unloadSteps() override;
    void reloadEmpCombo();
    void reloadEmpFilter();
    void SetFuncMode();
    bool loadUser();
    void existingIdInNewMode();
    void EnableUserControls(bool flag);
    void ClearUserFields();
    void ShowHiddenFields();
    bool CheckInput();
    zq::users::AuthSupport authSupport();
    zq::users::UserRecord shownUser() const;
    bool refreshTypedId();
    void applyPlaceholder();
    bool saveUser(bool credentialsChanged = false);
    void MarkUserResync();
    void showMarkedPermits();
    void ClearListMark();
    void refreshOtherScreens();
    int userPermitCount() const;

    // ---- card and fingerprints (frmuserman_card.cpp) ----
    bool IsCardRegistered();
    void ShowCardState();
    QString CardHolder(const QString &card_id);
    void ShowCardTaken(const QString &holder);
    bool storeCardId(const QString &id);
    void ShowFpTemplates();
    int GetFpCount() const;
    bool HasFpTemplate(int fp_no) const;

    // ---- permissions (frmuserman_permits.cpp) ----
    void setUpPermitGrid();
    void UpdateSendButton();
    void paintAllGatesBox();

    std::unique_ptr<rdo_cntl> m_dbUserList, m_dbUserNew, m_dbUser, m_dbGateUser, m_dbEmpCombo, m_dbEmpFilter,
        m_dbPermit, m_dbFpTpl;
    zq::shell::ModeTable m_table;

    int m_intSelRow = 0;
    qint16 m_intFpFuncMode = 0;
    qint16 m_intCardMode = 0;
    // The department condition of the user list ("emp_id = '00001'").
    QString m_empCondition;
    QList<QStringList> m_userRows;   // the user list as loaded
    QList<QStringList> m_permitRows; // the permission list as loaded
    QList<QStringList> m_fpRows;     // the user's fingers as loaded
    // The operator's marks: a mouse or key press on the options or boxes
    // precedes their click; a change the screen makes itself carries none.
    bool m_authorityMark = false;
    bool m_authTypeMark = false;
};

// A finger's picture box: white with the enrolled-finger picture when the
// finger has a template, the button face colour and empty otherwise.
class FingerBox : public QWidget
{
    Q_OBJECT
public:
    FingerBox(int index, const QString &fingerName, QWidget *parent = nullptr);

    void showEnrolled(bool enrolled);
    bool isEnrolled() const { return m_enrolled; }
    // The enrolled-finger picture is shown (false when its file is missing).
    bool hasPicture() const;

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_enrolled = false;
};
