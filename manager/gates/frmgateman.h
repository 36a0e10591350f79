#pragma once
// frmGateMan "ゲート管理": the gate master screen. Left half: the gates of
// m_gate in four modes (look up, edit, register, edit details), the detail
// fields and the gate grid. Right half, for the gate shown in mode 3: its
// connection switch (use_flag, only ever set after a conversation with the
// gate), its door mode and alarm on the device, and its permitted users with
// the push of pending permissions to the gate.
//
// The controls keep their names (object names too); arrays carry the property
// "Index". Handlers run at the event-handler boundary: a database error is
// logged and shown, never fatal.
#include "devices/proto/gatelayouts.h"
#include "manager/shell/dbfailure.h"
#include "manager/shell/masterscreen.h"
#include "manager/shell/public.h"

#include <QWidget>

#include <memory>

class QButtonGroup;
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

class frmGateMan : public zq::shell::MasterScreen, public CallbackTarget
{
    Q_OBJECT
public:
    explicit frmGateMan(QWidget *parent = nullptr);
    ~frmGateMan() override;

    // Reloads the gate grid.
    Q_INVOKABLE void ShowgateList();
    // Reloads the permitted users of the gate in txtId; no user row is current
    // afterwards.
    Q_INVOKABLE void ShowGateUserList();
    // The main window brought the screen to the front: reload the gate shown,
    // the gate grid and the permitted users.
    Q_INVOKABLE void Form_Activate();

    // Gate picker: loads that gate.
    void GATE_SetGateId(const QString &GateID) override;
    // User picker: permits that user on the shown gate (sync_flag 1).
    void USER_SetUserId(const QString &UserId) override;

    int funcMode() const { return m_mode->mode(); }

    // ---- event handlers ----------------------------------------------------
    void opbFuncMode_Click(int Index);
    void msfGateList_Click();
    void txtId_LostFocus();
    void txtIP_LostFocus();
    void cmdSearch_Click();
    void cmdRegist_Click();
    void cmdUpdate_Click();
    void cmdDelete_Click();
    void cmdPollGate_Click();
    void opbUseFlag_Click(int Index);
    void cmdAddGateUser_Click();
    void cmdDeleteGateUser_Click();
    void cmdSendGUser_Click();
    void optDoorMode_Click(int Index);
    void optAlarm_Click(int Index);

    // ---- controls ------------------------------------------------------------
    zq::shell::ModeFrame *m_mode = nullptr; // opbFuncMode
    QLineEdit *txtId = nullptr;
    QComboBox *cmbZone = nullptr;
    QLineEdit *txtName = nullptr;
    QLineEdit *txtIP[4] = {};
    QLineEdit *txtPort = nullptr;
    QLineEdit *txtBikou = nullptr;
    QRadioButton *opbGateMode[3] = {}; // 1 entry, 2 exit
    QLabel *lblRegistDT = nullptr;
    QLabel *lblRefixDT = nullptr;
    QPushButton *cmdSearch = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdUpdate = nullptr;
    QPushButton *cmdRegist = nullptr;
    zq::FlexGrid *msfGateList = nullptr;
    // The bound fields behind the visible ones.
    QLineEdit *txtIpAddr = nullptr;
    QLineEdit *txtZoneName = nullptr;
    QLineEdit *txtGateMode = nullptr;
    QLineEdit *txtUseFlag = nullptr;
    QLineEdit *txtDoorMode = nullptr;
    QLineEdit *txtAlarm = nullptr;

    QLineEdit *txtUseFlagMsg = nullptr;
    QPushButton *cmdPollGate = nullptr;
    QRadioButton *opbUseFlag[2] = {}; // 1 enabled, 0 disabled
    QGroupBox *fraDoorSet = nullptr;
    QRadioButton *optDoorMode[3] = {};
    QGroupBox *fraAlarm = nullptr;
    QRadioButton *optAlarm[2] = {};
    QPushButton *cmdAddGateUser = nullptr;
    QPushButton *cmdDeleteGateUser = nullptr;
    QPushButton *cmdSendGUser = nullptr;
    zq::FlexGrid *msfGateUserList = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    QWidget *buildDetailPanel();
    QWidget *buildRightHalf();
    void connectHandlers();
    void defineModeTable();
    void InitDataControls();
    void setUpGateUserGrid();
    void ReleaseDataControls();
    void unloadSteps() override;
    void SetFuncMode();
    void EnableGateControls(bool flag);
    void ShowHiddenFields();
    void ShowGateMode();
    void ShowUseFlag();
    void ClearGateFields();
    void txtIpAddr_Change();
    void cmbZone_Change();
    bool CheckInput();
    void UpdateSendButton();
    void LoadDeviceSettings();
    void disableDeviceOptions();
    void showDeviceValue(QRadioButton *const *options, int count, int value);
    void changeDeviceByte(int byte, int value);
    // Saves the shown gate with use_flag `flag`. When the database refuses:
    // the failure is shown and logged, the gate shown as stored, false.
    bool saveUseFlag(const QString &flag);
    // The new gate and its lock_gate row as one unit; false (shown, logged)
    // when either was refused.
    bool registerGate();
    void writeFailed(const QString &what, const zq::shell::DbReason &reason, const QString &message);

    std::unique_ptr<rdo_cntl> m_dbGateList, m_dbGateNew, m_dbGate, m_dbWork, m_dbIpCheck, m_dbZone, m_dbGateUser,
        m_dbPermit;
    zq::shell::ModeTable m_table;

    int m_intSelRow = 0;
    QString m_strOldIpAddr;
    QList<QStringList> m_gateRows; // the gate grid as loaded
    QList<QStringList> m_userRows; // the permitted-user grid as loaded
    // What the device held when last read or written (-1: not known), so an
    // option the device refused goes back to the device's value.
    int m_deviceDoor = -1;
    int m_deviceAlarm = -1;
    // The operator's marks: a mouse or key press on the options precedes
    // their click; a click the screen makes itself carries none.
    QString m_useFlagMark, m_doorMark, m_alarmMark;
};
