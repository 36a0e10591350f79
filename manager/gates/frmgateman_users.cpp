// frmGateMan: the permitted users of the shown gate, the push of pending
// permissions, and the door mode and alarm on the device.
#include "manager/gates/frmgateman.h"

#include "dbaccess/dblogin.h"
#include "dbaccess/rdo_cntl.h"
#include "manager/gates/gatecalls.h"
#include "manager/gates/permitpush.h"
#include "manager/shell/dbfailure.h"
#include "manager/shell/gatejob.h"
#include "manager/shell/mainwindowfreeze.h"
#include "manager/shell/quilloctrl.h"
#include "manager/shell/settinginfo.h"
#include "manager/shell/shellhooks.h"
#include "manager/users/pickers/frmassist.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messagebox.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

namespace {

// Columns of the permitted-user grid.
enum UserCol { ColUserId = 0, ColSyncDisp = 5, ColGUserId = 6, ColGAuthority = 7, ColGAuthType = 8, ColSyncFlag = 9 };
// Positions in the property block of the device. changeDeviceByte also uses them to choose the
// options and the remembered value, and treats every position other than kDoorByte as the alarm,
// so a third setting needs its own case there.
constexpr int kDoorByte = 15;
constexpr int kAlarmByte = 17;

void message(const QString &text, QWidget *parent)
{
    zq::msgBox(text, zq::MsgIcon::None, zq::MsgButtons::Ok, parent);
}

} // namespace

// Prepares the list once: m_dbGateUser reads the view for display, while m_dbPermit works on the
// permission table itself for adding and removing. ShowGateUserList does nothing until this has
// run.
void frmGateMan::setUpGateUserGrid()
{
    m_dbGateUser = std::make_unique<rdo_cntl>();
    m_dbGateUser->letDataSource(QStringLiteral("velmqz_v1.v_gate_user_list"));
    bool first = true;
    // The order of these names is the order of the columns and has to match UserCol: user_id is 0,
    // sync_disp 5, sync_flag 9. A field put in between would shift what cmdSendGUser_Click reads
    // from each record.
    for (const char *field : {"user_id", "user_name", "emp_name", "gauthority_name", "gauth_type_name", "sync_disp",
                              "guser_id", "gauthority", "gauth_type", "sync_flag"}) {
        m_dbGateUser->SetField(QString::fromLatin1(field), first ? QStringLiteral("0000000000") : QString(), first,
                               first);
        first = false;
    }
    m_dbGateUser->letOrder(QStringLiteral("user_id ASC"));

    const QStringList heads{QStringLiteral("ユーザID"), QStringLiteral("ユーザ名"), QStringLiteral("所属部署"),
                            QStringLiteral("管理権限"), QStringLiteral("認証種別"), QStringLiteral("反映"),
                            QStringLiteral("guser_id"), QStringLiteral("gauthority"), QStringLiteral("gauth_type"),
                            QStringLiteral("sync_flag")};
    const int widths[] = {86, 96, 86, 60, 70, 64};
    msfGateUserList->setCols(heads.size());
    msfGateUserList->setRows(1);
    msfGateUserList->setFixedRows(1);
    msfGateUserList->setFixedCols(0);
    for (int c = 0; c < heads.size(); ++c) {
        msfGateUserList->setTextMatrix(0, c, heads[c]);
        // Only the six visible columns have a width in the table; the test on c also keeps the
        // index inside the array for columns 6 to 9.
        msfGateUserList->setColWidth(c, c < 6 ? widths[c] : 0);
    }
    // The saved layout is applied after the default widths, so it wins over them, and before the
    // loop below, which hides the working columns again. Without a settings object the defaults
    // stand.
    if (g_SettingInfo) {
        g_SettingInfo->letSectionName(QStringLiteral("frmGateMan2"));
        g_SettingInfo->GetMsfInfo(msfGateUserList);
    }
    for (int c = 0; c < heads.size(); ++c) {
        const bool left = c == 1 || c == 2;
        msfGateUserList->setColAlignment(c, (left ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
        if (c >= ColGUserId) // hidden, whatever the saved layout says
            msfGateUserList->setColWidth(c, 0);
    }
    FitGridColumns(msfGateUserList,
                   {typical::kUserId, {}, {}, typical::kAuthority, typical::kAuthType, typical::kSyncStatus},
                   {1, 2}); // the user's and the department's names give way
    m_dbPermit = std::make_unique<rdo_cntl>();
    m_dbPermit->letDataSource(QStringLiteral("velmqz_v1.t_gate_permit"));
}

// Reads the permissions of the gate in txtId and keeps a copy of the records in m_userRows, which
// the button state, the removal and the push all work from. The copy is emptied before the load,
// so a load that fails cannot leave the users of the previous gate to be pushed to this one.
void frmGateMan::ShowGateUserList()
{
    if (!m_dbGateUser)
        return;
    m_userRows.clear();
    m_dbGateUser->letWhere(QStringLiteral("gate_id = ") + zq::db::sqlQuote(txtId->text()));
    m_dbGateUser->LoadGrid(msfGateUserList);
    m_userRows = GridRecords(msfGateUserList);
    // Row 0 is the heading, so no user is current.
    msfGateUserList->setRow(0);
    UpdateSendButton();
}

// The push is offered only when three things hold: the gate's use_flag is "1", the screen is in
// the detail mode, and at least one loaded record is still pending. It judges by m_userRows, not
// by the grid, so it is right only after the records were reloaded.
void frmGateMan::UpdateSendButton()
{
    cmdSendGUser->setEnabled(false);
    if (txtUseFlag->text() != QLatin1String("1") || m_mode->mode() != zq::shell::ModeDetail)
        return;
    cmdSendGUser->setEnabled(zq::gates::AnyPermitPending(m_userRows, ColSyncDisp));
}

// ---- permissions ------------------------------------------------------------------

void frmGateMan::cmdAddGateUser_Click()
{
    zq::pickers::Picker &picker = zq::pickers::frmUserAssist();
    picker.g_SearchWhere = QStringLiteral("gauth_type <> 0"); // users with an authentication type only
    // Nothing is stored here; the chosen user arrives through USER_SetUserId.
    zq::pickers::RunPicker(picker, this, QStringLiteral(" 認証方法確定ユーザ検索"));
}

void frmGateMan::USER_SetUserId(const QString &UserId)
{
    // The id is brought to width 10, the same width as the ten-zero format given to user_id in
    // setUpGateUserGrid.
    if (!zq::gates::PermitToAdd(*m_dbPermit, zq::shell::FormatIdText(UserId, 10), txtId->text()))
        message(zq::shell::WithReason(QStringLiteral("登録に失敗しました。"), zq::shell::ReasonOf(*m_dbPermit).text),
                this);
    ShowGateUserList();
}

void frmGateMan::cmdDeleteGateUser_Click()
{
    // Works on copies of the selected records, so the reload at the end cannot disturb the loop. A
    // refused row gives its own message and the remaining rows are still tried.
    const QList<QStringList> chosen = SelectedGridRecords(msfGateUserList, m_userRows);
    if (chosen.isEmpty())
        return;
    for (const QStringList &record : chosen) {
        if (!zq::gates::MarkPermitForRemoval(*m_dbPermit, record.value(ColUserId), txtId->text()))
            message(zq::shell::WithReason(QStringLiteral("削除に失敗しました。"), zq::shell::ReasonOf(*m_dbPermit).text),
                    this);
    }
    ShowGateUserList();
}

// Turns the loaded records into permission rows and hands them to PushGatePermits, which reports
// back through two callbacks: one for the waiting text, one for each row that is done. The button
// goes off first, so a second click cannot start another push meanwhile.
void frmGateMan::cmdSendGUser_Click()
{
    cmdSendGUser->setEnabled(false);
    // Given back however the push ends, a failed reload of the list included.
    zq::shell::MainWindowFreeze freeze;
    // Declared after the freeze and therefore run before it ends: the connection display is put
    // right while the main window is still frozen.
    const auto restore = qScopeGuard([this] { ShowUseFlag(); });
    if (!zq::gates::UserServiceReady(this)) {
        UpdateSendButton();
        return;
    }
    QList<zq::gates::PermitRow> rows;
    // One row per record, in the same order and with none skipped, because the row callback below
    // finds its grid line by this index. With one heading row, i = 0 marks grid row 1.
    for (const QStringList &r : m_userRows) {
        zq::gates::PermitRow p;
        p.user.user_id = r.value(ColUserId);
        p.user.guser_id = r.value(ColGUserId);
        // Text that is no number becomes 0 here, without an error.
        p.user.gauthority = qint16(r.value(ColGAuthority).toInt());
        p.user.gauth_type = qint16(r.value(ColGAuthType).toInt());
        p.syncFlag = r.value(ColSyncFlag).toInt();
        rows << p;
    }
    zq::gates::PushGatePermits(
        txtId->text(), txtIpAddr->text(), txtPort->text(), rows,
        [this] {
            txtUseFlagMsg->setText(QStringLiteral("ゲート接続中。しばらくお待ちください。"));
            // Draws the text at once instead of waiting for the event loop, which does not run
            // again until this handler lets it.
            txtUseFlagMsg->repaint();
        },
        [this](int i) { msfGateUserList->setTextMatrix(i + msfGateUserList->FixedRows(), ColSyncDisp, zq::gates::InStepText()); },
        this);
    // The marks set during the push are in the grid only. Reloading replaces them with what the
    // database holds and renews m_userRows with it.
    ShowGateUserList();
}

// ---- device settings --------------------------------------------------------------------

void frmGateMan::disableDeviceOptions()
{
    for (QRadioButton *b : optDoorMode)
        b->setEnabled(false);
    for (QRadioButton *b : optAlarm)
        b->setEnabled(false);
}

// Checks the option whose array position equals value, or clears them all. With three door
// options, 2 checks the last one, while 7 or -1 leaves none checked.
void frmGateMan::showDeviceValue(QRadioButton *const *options, int count, int value)
{
    if (value >= 0 && value < count) {
        options[value]->setChecked(true);
        return;
    }
    // A value no option stands for (or none known): no option selected.
    for (int i = 0; i < count; ++i) {
        // Qt does not let the checked button of an exclusive set be unchecked directly, so
        // exclusiveness is lifted for the change and put back after it.
        options[i]->setAutoExclusive(false);
        options[i]->setChecked(false);
        options[i]->setAutoExclusive(true);
    }
}

// Reads the device block and shows door mode and alarm. A gate that is not enabled is not
// contacted at all. A busy gate keeps its use_flag and only its options are locked; with any other
// failure the gate is switched to disabled.
void frmGateMan::LoadDeviceSettings()
{
    if (txtUseFlag->text() != QLatin1String("1")) {
        disableDeviceOptions();
        cmdSendGUser->setEnabled(false);
        return;
    }
    zq::gate::DeviceProperties block{};
    GateAccess why = GateAccess::Ok;
    if (ReadGateProperties(txtId->text(), txtIpAddr->text(), txtPort->text(), block, &why)) {
        m_deviceDoor = block[kDoorByte];
        m_deviceAlarm = block[kAlarmByte];
        showDeviceValue(optDoorMode, 3, m_deviceDoor);
        showDeviceValue(optAlarm, 2, m_deviceAlarm);
        txtDoorMode->setText(QString::number(m_deviceDoor));
        txtAlarm->setText(QString::number(m_deviceAlarm));
        // The failure path below disables the alarm frame, and a button inside a disabled frame
        // stays dead whatever its own state, so the frames are enabled along with the options.
        fraDoorSet->setEnabled(true);
        fraAlarm->setEnabled(true);
        for (QRadioButton *b : optDoorMode)
            b->setEnabled(true);
        for (QRadioButton *b : optAlarm)
            b->setEnabled(true);
        UpdateSendButton();
        return;
    }
    disableDeviceOptions();
    if (why == GateAccess::Busy) {
        // The log service (or another job) holds the gate: it is not dead,
        // so it stays enabled; the operator tries again.
        message(QStringLiteral("ゲートへのアクセスに失敗しました。数秒後に再度実行してください。"), this);
        UpdateSendButton();
        return;
    }
    saveUseFlag(QStringLiteral("0"));
    ShowUseFlag();
    fraAlarm->setEnabled(false);
    cmdSendGUser->setEnabled(false);
    message(QStringLiteral("ゲートへの接続に失敗しました。このゲートは利用出来ません。"), this);
    // Written last, after ShowUseFlag and the message box, so that this is the text left standing.
    txtUseFlagMsg->setText(QStringLiteral("このゲートは、現在利用出来ません。"));
}

// A read of the whole block, the one byte changed, the block written back. When
// the device was not changed the options show again what the device holds.
void frmGateMan::changeDeviceByte(int byte, int value)
{
    // Held until the method returns, so the read and the write back belong to one job.
    zq::shell::GateJobGuard job(zq::shell::GateJobGuard::Nest, QStringLiteral("frmGateMan"));
    // A reference, so the assignments below update the member itself.
    int &known = byte == kDoorByte ? m_deviceDoor : m_deviceAlarm;
    zq::gate::DeviceProperties block{};
    bool written = false;
    if (ReadGateProperties(txtId->text(), txtIpAddr->text(), txtPort->text(), block)) {
        // The value just read is remembered before the byte is replaced. If the device holds 0,
        // the operator picks 2 and the write is refused, known is 0 and option 0 is shown again.
        // If the read itself fails, known keeps its earlier value, possibly -1, and then no option
        // is checked and the text is empty.
        known = block[byte];
        block[byte] = uint8_t(value);
        written = WriteGateProperties(txtId->text(), txtIpAddr->text(), txtPort->text(), block);
        if (written)
            known = value;
    }
    QRadioButton *const *options = byte == kDoorByte ? optDoorMode : optAlarm;
    const int count = byte == kDoorByte ? 3 : 2;
    if (!written) {
        message(QStringLiteral("デバイスの設定に失敗しました。"), this);
        showDeviceValue(options, count, known);
    }
    const int shown = written ? value : known;
    (byte == kDoorByte ? txtDoorMode : txtAlarm)->setText(shown >= 0 ? QString::number(shown) : QString());
}

void frmGateMan::optDoorMode_Click(int Index)
{
    if (m_doorMark.isEmpty())
        return;
    // The mark is used up before the device is contacted, so one press of the operator leads to
    // one write at most.
    m_doorMark.clear();
    changeDeviceByte(kDoorByte, Index);
}

void frmGateMan::optAlarm_Click(int Index)
{
    // Without a mark the click came from the screen itself, for instance while showing a value,
    // and must not be written to the gate.
    if (m_alarmMark.isEmpty())
        return;
    m_alarmMark.clear();
    changeDeviceByte(kAlarmByte, Index);
}
