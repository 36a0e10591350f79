// frmGateMan: the gate records (modes, fields, register, update, delete and
// the connection switch).
#include "manager/gates/frmgateman.h"

#include "dbaccess/dblogin.h"
#include "dbaccess/rdo_cntl.h"
#include "manager/gates/gatecalls_p.h"
#include "manager/gates/gatefields.h"
#include "manager/gates/gatelock_p.h"
#include "manager/gates/gatewait.h"
#include "manager/shell/dbfailure.h"
#include "manager/shell/gatejob.h"
#include "manager/shell/handlerguard.h"
#include "manager/shell/mainwindowfreeze.h"
#include "manager/shell/quilloctrl.h"
#include "manager/shell/settinginfo.h"
#include "manager/shell/shellhooks.h"
#include "manager/users/pickers/frmassist.h"
#include "platform/ui/beep.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messagebox.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

using zq::shell::ModeDetail;
using zq::shell::ModeEdit;
using zq::shell::ModeNew;
using zq::shell::ModeView;
using zq::shell::RunGuarded;

namespace {

// Longest zone name in characters; cmbZone_Change cuts longer text to it.
constexpr int kZoneMax = 25;
const char *const kGate = "velmqz_v1.m_gate";

void message(const QString &text, QWidget *parent, zq::MsgIcon icon = zq::MsgIcon::None)
{
    zq::msgBox(text, icon, zq::MsgButtons::Ok, parent);
}

} // namespace

// The widgets must exist before handlers are connected and before the mode table takes their
// pointers. In the load step InitDataControls comes first, because ShowgateList returns without
// doing anything while m_dbGateList is null.
frmGateMan::frmGateMan(QWidget *parent)
    : MasterScreen(parent)
{
    buildWindow();
    connectHandlers();
    defineModeTable();

    m_intSelRow = 0;
    LockTextBox(txtUseFlagMsg, true);
    Form_Load([this] {
        InitDataControls();
        ClearGateFields();
        m_mode->selectMode(ModeView);
        ShowgateList();
    });
}

frmGateMan::~frmGateMan()
{
    Form_Unload();
}

// The table turns a mode and the result of the record lookup into the state of the whole screen.
// The order of the column calls is the order of the flags in each row, eleven of both, so a new
// column needs a flag at the same place in every row.
void frmGateMan::defineModeTable()
{
    zq::shell::ModeTable &t = m_table;
    t.lockColumn({cmbZone});
    t.lockColumn({txtId});
    t.lockColumn({txtName, txtBikou, txtIP[0], txtIP[1], txtIP[2], txtIP[3]});
    t.lockColumn({txtPort});
    t.enableColumn({opbGateMode[1], opbGateMode[2]});
    t.enableColumn({cmdRegist});
    t.enableColumn({cmdUpdate});
    t.enableColumn({cmdDelete});
    t.enableColumn({cmdSearch});
    t.enableColumn({msfGateList});
    t.actionColumn([this](bool on) { EnableGateControls(on); });
    using zq::shell::AnyRecord;
    using zq::shell::Found;
    using zq::shell::NotFound;
    //                          zone   id     fields port   gmode  登録   更新   削除   検索   grid   gate
    t.row(ModeView, AnyRecord, {false, false, false, false, false, false, false, false, true, true, false});
    // Update and delete are on only when the record exists; the row below, for an id that was not
    // found, differs from this one in just those two flags.
    t.row(ModeEdit, Found, {true, false, true, true, true, false, true, true, true, true, false});
    t.row(ModeEdit, NotFound, {true, false, true, true, true, false, false, false, true, true, false});
    t.row(ModeNew, Found, {true, true, true, true, true, false, false, false, false, false, false});
    // Register is on in this row alone: new mode with an id that is still free.
    t.row(ModeNew, NotFound, {true, true, true, true, true, true, false, false, false, false, false});
    // The last flag drives EnableGateControls, and it is true only here: the switch, user and
    // device controls need an existing gate shown in detail mode.
    t.row(ModeDetail, Found, {false, false, false, false, false, false, false, false, true, true, true});
    t.row(ModeDetail, NotFound, {false, false, false, true, false, false, false, false, true, true, false});
}

void frmGateMan::connectHandlers()
{
    connect(m_mode, &zq::shell::ModeFrame::modeClicked, this, guarded(&frmGateMan::opbFuncMode_Click));
    connect(msfGateList, &zq::FlexGrid::Click, this, guarded(&frmGateMan::msfGateList_Click));
    zq::shell::InstallIdBox(txtId, 5, guarded(&frmGateMan::txtId_LostFocus));
    for (QLineEdit *box : txtIP)
        zq::shell::OnLostFocus(box, [this] { txtIP_LostFocus(); });
    // textChanged also fires when code sets the text, so an address loaded from the database
    // reaches the four visible boxes by this path.
    connect(txtIpAddr, &QLineEdit::textChanged, this, [this] { txtIpAddr_Change(); });
    connect(cmbZone, &QComboBox::editTextChanged, this, [this] { cmbZone_Change(); });
    connect(cmbZone, &QComboBox::activated, this, [this] { txtZoneName->setText(cmbZone->currentText()); });
    // One switch toggles both buttons and so runs this twice. The value is read from button 1 and
    // not from the sender, so the last run leaves the right text in the bound box.
    for (int i : {1, 2})
        connect(opbGateMode[i], &QRadioButton::toggled, this, [this] {
            txtGateMode->setText(opbGateMode[1]->isChecked() ? QStringLiteral("1") : QStringLiteral("2"));
        });
    connect(cmdSearch, &QPushButton::clicked, this, guarded(&frmGateMan::cmdSearch_Click));
    connect(cmdRegist, &QPushButton::clicked, this, guarded(&frmGateMan::cmdRegist_Click));
    connect(cmdUpdate, &QPushButton::clicked, this, guarded(&frmGateMan::cmdUpdate_Click));
    connect(cmdDelete, &QPushButton::clicked, this, guarded(&frmGateMan::cmdDelete_Click));
    connect(cmdPollGate, &QPushButton::clicked, this, guarded(&frmGateMan::cmdPollGate_Click));
    connect(cmdAddGateUser, &QPushButton::clicked, this, guarded(&frmGateMan::cmdAddGateUser_Click));
    connect(cmdDeleteGateUser, &QPushButton::clicked, this, guarded(&frmGateMan::cmdDeleteGateUser_Click));
    connect(cmdSendGUser, &QPushButton::clicked, this, guarded(&frmGateMan::cmdSendGUser_Click));
    // clicked is not emitted by setChecked, and the event filter sees the press before the button
    // does, so the mark is already set when the handler runs.
    for (int i = 0; i < 2; ++i) {
        opbUseFlag[i]->installEventFilter(this);
        connect(opbUseFlag[i], &QRadioButton::clicked, this,
                guarded(&frmGateMan::opbUseFlag_Click, i));
        optAlarm[i]->installEventFilter(this);
        connect(optAlarm[i], &QRadioButton::clicked, this,
                guarded(&frmGateMan::optAlarm_Click, i));
    }
    for (int i = 0; i < 3; ++i) {
        optDoorMode[i]->installEventFilter(this);
        connect(optDoorMode[i], &QRadioButton::clicked, this,
                guarded(&frmGateMan::optDoorMode_Click, i));
    }
}

// Records on which option group a press landed; the click handler that follows reads the mark. For
// example, a mouse press on opbUseFlag[1] sets m_useFlagMark to "MouseDown", and opbUseFlag_Click
// then accepts the click and clears the mark.
bool frmGateMan::eventFilter(QObject *watched, QEvent *event)
{
    // The marks that tell an operator's click from one the screen makes: the
    // connection options by mouse or key, the alarm options by mouse or key,
    // the door options by mouse only.
    const bool mouse = event->type() == QEvent::MouseButtonPress;
    const bool key = event->type() == QEvent::KeyPress;
    if (mouse || key) {
        const QString mark = mouse ? QStringLiteral("MouseDown") : QStringLiteral("KeyPress");
        for (QRadioButton *b : opbUseFlag)
            if (watched == b)
                m_useFlagMark = mark;
        for (QRadioButton *b : optAlarm)
            if (watched == b)
                m_alarmMark = mark;
        for (QRadioButton *b : optDoorMode)
            if (watched == b && mouse)
                m_doorMark = mark;
    }
    // The event is only watched, not consumed, so the button still handles the press and emits its
    // click.
    return QWidget::eventFilter(watched, event);
}

// ---- data controls -------------------------------------------------------------

void frmGateMan::InitDataControls()
{
    // Two controls are bound to the same widgets: m_dbGateNew inserts, m_dbGate loads and updates.
    // Since reading and writing go through these boxes, code that changes a column sets the box
    // first and then calls the bound operation.
    auto bindGate = [this](rdo_cntl &db) {
        db.letDataSource(QString::fromLatin1(kGate));
        db.SetBind(QStringLiteral("gate_id"), txtId, true, true);
        db.SetBind(QStringLiteral("gate_name"), txtName);
        db.SetBind(QStringLiteral("ip_addr"), txtIpAddr);
        db.SetBind(QStringLiteral("gate_bikou"), txtBikou);
        db.SetBind(QStringLiteral("use_flag"), txtUseFlag);
        db.SetBind(QStringLiteral("gate_mode"), txtGateMode);
        db.SetBind(QStringLiteral("zone_name"), txtZoneName);
        db.SetBind(QStringLiteral("regist_dt"), lblRegistDT, false, false, QStringLiteral("yyyy/mm/dd"));
        db.SetBind(QStringLiteral("refix_dt"), lblRefixDT, false, false, QStringLiteral("yyyy/mm/dd"));
        db.SetBind(QStringLiteral("port_no"), txtPort);
    };
    m_dbGateList = std::make_unique<rdo_cntl>();
    m_dbGateList->letDataSource(QStringLiteral("velmqz_v1.v_gate"));
    m_dbGateList->SetField(QStringLiteral("gate_id"), QStringLiteral("00000"), true, true);
    m_dbGateList->SetField(QStringLiteral("zone_name"));
    m_dbGateList->SetField(QStringLiteral("gate_name"));
    m_dbGateList->SetField(QStringLiteral("gate_direction"));
    m_dbGateList->letOrder(QStringLiteral("gate_id asc"));
    m_dbGateNew = std::make_unique<rdo_cntl>();
    bindGate(*m_dbGateNew);
    m_dbGate = std::make_unique<rdo_cntl>();
    bindGate(*m_dbGate);
    m_dbWork = std::make_unique<rdo_cntl>();
    m_dbIpCheck = std::make_unique<rdo_cntl>();
    m_dbZone = std::make_unique<rdo_cntl>();
    m_dbZone->letDataSource(QString::fromLatin1(kGate));
    m_dbZone->letCodeField(QString());
    m_dbZone->letDataField(QStringLiteral("zone_name"));
    m_dbZone->letOrder(QStringLiteral("zone_name ASC"));

    const QStringList heads{QStringLiteral("ゲートID"), QStringLiteral("ゾーン"), QStringLiteral("ゲート名"),
                            QStringLiteral("入/退")};
    msfGateList->setCols(heads.size());
    msfGateList->setRows(1);
    msfGateList->setFixedRows(1);
    msfGateList->setFixedCols(0);
    const int width = 470;
    // With a width of 470 these come to 94, 141 and 117 (117.5 cut off), plus the fixed 60.
    const int widths[] = {int(0.2 * width), int(0.3 * width), int(0.25 * width), 60};
    for (int c = 0; c < heads.size(); ++c) {
        msfGateList->setTextMatrix(0, c, heads[c]);
        msfGateList->setColWidth(c, widths[c]);
        msfGateList->setColAlignment(c, (c == 0 || c == 3 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    // Read after the default columns are set up, under the same section that unloadSteps writes
    // for this grid.
    if (g_SettingInfo) {
        g_SettingInfo->letSectionName(zq::shell::GridSection(this, 1));
        g_SettingInfo->GetMsfInfo(msfGateList);
    }
    FitGridColumns(msfGateList, {typical::kId5, {}, {}, typical::kGateDirection}, {2, 1});
    setUpGateUserGrid();
}

// Afterwards the pointers are null, which is what SetFuncMode and ShowgateList test before doing
// any work. Resetting one that was never created is harmless.
void frmGateMan::ReleaseDataControls()
{
    for (auto *db : {&m_dbGateList, &m_dbGateNew, &m_dbGate, &m_dbWork, &m_dbIpCheck, &m_dbZone, &m_dbGateUser,
                     &m_dbPermit})
        db->reset();
}

void frmGateMan::unloadSteps()
{
    // g_SettingInfo is shared and keeps a current section, so the section has to be chosen before
    // each grid is saved: 1 for the gate list, 2 for the gate's users.
    if (g_SettingInfo) {
        g_SettingInfo->letSectionName(zq::shell::GridSection(this, 1));
        g_SettingInfo->SavePos(this);
        g_SettingInfo->SetMsfInfo(msfGateList);
        g_SettingInfo->letSectionName(zq::shell::GridSection(this, 2));
        g_SettingInfo->SavePos(this);
        g_SettingInfo->SetMsfInfo(msfGateUserList);
    }
    ReleaseDataControls();
}

// Coming back to the screen reads the record and both lists again, since they may have changed
// meanwhile. An activation that arrives after unloading is ignored, because the record controls
// are gone by then.
void frmGateMan::Form_Activate()
{
    if (isUnloaded())
        return;
    RunGuarded(this, [this] {
        SetFuncMode();
        ShowgateList();
        ShowGateUserList();
    });
}

// ---- modes -----------------------------------------------------------------------

void frmGateMan::opbFuncMode_Click(int Index)
{
    m_mode->showSubTitle();
    // The fields are emptied before SetFuncMode runs. Otherwise the gate still on screen would be
    // looked up in new mode and refused as already registered.
    if (Index == ModeNew) {
        ClearGateFields();
        txtId->setFocus();
    }
    SetFuncMode();
    ShowGateUserList();
}

// Central refresh of the screen: it looks up the id in txtId, lets a found record fill the bound
// boxes, and applies the mode table to the result. Input not yet saved for an existing gate is
// therefore replaced by the stored values.
void frmGateMan::SetFuncMode()
{
    if (!m_dbGate)
        return;
    // The screen's own reload of the zone list is no change of the zone.
    {
        const QSignalBlocker block(cmbZone);
        m_dbZone->LoadComboSimple(cmbZone);
    }
    m_mode->showSubTitle();
    m_dbGate->letWhere(QStringLiteral("gate_id = ") + zq::db::sqlQuote(txtId->text()));
    const bool found = m_dbGate->LoadBind();
    // The stored address is remembered as the value cmdUpdate_Click compares with to see whether
    // the operator has changed it.
    if (found)
        m_strOldIpAddr = txtIpAddr->text();
    // Must follow LoadBind, because the visible options and the zone box are derived from the
    // boxes it fills.
    ShowHiddenFields();
    // apply stands first so that it runs in whatever mode is set; the tests after it only decide
    // on the message. In new mode a found record means the id is taken, and the fields LoadBind
    // has just filled are emptied again.
    if (m_table.apply(m_mode->mode(), found) && m_mode->mode() == ModeNew && found) {
        message(QStringLiteral("このゲートIDは既に登録されています。"), this);
        ClearGateFields();
        txtId->setFocus();
    }
    m_intSelRow = MarkShownRecord(msfGateList, m_gateRows, txtId->text(), m_intSelRow);
}

// Reached from the mode table's last column and directly from the connection switch. Turning on
// also loads the device settings, while cmdSendGUser is not enabled here, only disabled when
// turning off.
void frmGateMan::EnableGateControls(bool flag)
{
    for (QWidget *w : std::initializer_list<QWidget *>{cmdPollGate, opbUseFlag[0], opbUseFlag[1], cmdAddGateUser,
                                                       cmdDeleteGateUser})
        w->setEnabled(flag);
    if (flag) {
        LoadDeviceSettings();
        return;
    }
    cmdSendGUser->setEnabled(false);
    disableDeviceOptions();
}

// Brings the visible controls in line with the bound boxes after these were loaded or set by code.
// Setting the zone text runs cmbZone_Change, which writes the same text back to txtZoneName.
void frmGateMan::ShowHiddenFields()
{
    ShowGateMode();
    ShowUseFlag();
    cmbZone->setEditText(txtZoneName->text());
}

void frmGateMan::ShowGateMode()
{
    // Any text other than "1", an empty one included, selects option 2.
    opbGateMode[txtGateMode->text() == QLatin1String("1") ? 1 : 2]->setChecked(true);
}

// The button names the action, not the state: a connected gate offers to be disabled. Checking the
// option here emits no click, so opbUseFlag_Click does not run and nothing is saved.
void frmGateMan::ShowUseFlag()
{
    const bool on = txtUseFlag->text() == QLatin1String("1");
    opbUseFlag[on ? 1 : 0]->setChecked(true);
    txtUseFlagMsg->setText(on ? QStringLiteral("接続中") : QStringLiteral("未接続"));
    cmdPollGate->setText(on ? QStringLiteral("ゲートを無効にする") : QStringLiteral("ゲートを有効にする"));
}

void frmGateMan::ClearGateFields()
{
    for (QLineEdit *e : {txtZoneName, txtId, txtName, txtBikou, txtIpAddr, txtPort})
        e->clear();
    // An empty record starts as mode 1 and not connected. Clearing txtIpAddr above has already
    // emptied the four address boxes through its change handler.
    txtGateMode->setText(QStringLiteral("1"));
    txtUseFlag->setText(QStringLiteral("0"));
    lblRegistDT->clear();
    lblRefixDT->clear();
    ShowHiddenFields();
}

// ---- choosing a gate -----------------------------------------------------------------

void frmGateMan::ShowgateList()
{
    if (!m_dbGateList)
        return;
    // Cleared before loading, so that a failed load cannot leave ids behind that no longer match
    // the grid's rows.
    m_gateRows.clear();
    m_dbGateList->LoadGrid(msfGateList);
    m_gateRows = GridRecords(msfGateList);
    m_intSelRow = MarkShownRecord(msfGateList, m_gateRows, txtId->text(), m_intSelRow);
}

void frmGateMan::msfGateList_Click()
{
    // No id means the click chose no record, and the gate on screen stays as it is.
    const std::optional<QString> id = zq::shell::ClickedRecordId(msfGateList, m_gateRows, m_intSelRow);
    if (!id)
        return;
    txtId->setText(*id);
    SetFuncMode();
    ShowGateUserList();
}

void frmGateMan::txtId_LostFocus()
{
    // The box has formatted its text already (InstallIdBox).
    SetFuncMode();
    ShowGateUserList();
}

void frmGateMan::cmdSearch_Click()
{
    zq::pickers::Picker &picker = zq::pickers::frmGateAssist();
    // The picker is handed out by reference, so a condition set by an earlier opener could still
    // be in it.
    picker.g_SearchWhere = QString(); // every gate, enabled or not
    zq::pickers::RunPicker(picker, this);
}

void frmGateMan::GATE_SetGateId(const QString &GateID)
{
    // The box gets the id padded to five digits, and the lookup in SetFuncMode then goes by that
    // text.
    txtId->setText(zq::shell::FormatIdText(GateID, 5));
    m_dbGate->letWhere(QStringLiteral("gate_id = ") + zq::db::sqlQuote(GateID));
    m_dbGate->LoadBind();
    SetFuncMode();
    ShowGateUserList();
}

// ---- input ----------------------------------------------------------------------------

void frmGateMan::txtIP_LostFocus()
{
    // Setting the joined text runs txtIpAddr_Change, which splits it into the same four boxes.
    // That does not loop, because the boxes call back only on losing focus, not on a change of
    // text. Empty boxes still give the three dots, so the joined text is no sign of a complete
    // address.
    txtIpAddr->setText(txtIP[0]->text() + QLatin1Char('.') + txtIP[1]->text() + QLatin1Char('.') + txtIP[2]->text()
                       + QLatin1Char('.') + txtIP[3]->text());
}

void frmGateMan::txtIpAddr_Change()
{
    // Total: any stored text splits, four parts or not; the last box takes
    // everything after the third ".".
    const QString ip = txtIpAddr->text();
    const QStringList parts = ip.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        // value(i) and mid(3) give empty text past the end. "a.b" fills the boxes with a, b and
        // two empty ones; "a.b.c.d.e" gives a, b, c and "d.e", so nothing of the stored text is
        // lost.
        const QString part = ip.isEmpty() ? QString() : (i < 3 ? parts.value(i) : parts.mid(3).join(QLatin1Char('.')));
        txtIP[i]->setText(part);
    }
}

void frmGateMan::cmbZone_Change()
{
    QString text = cmbZone->currentText();
    if (text.size() > kZoneMax) {
        text.truncate(kZoneMax);
        // Without the blocker, setting the shortened text would call this handler again from
        // within itself. A text of 30 characters is cut to 25, and it is the cut text that goes to
        // txtZoneName below.
        const QSignalBlocker block(cmbZone);
        cmbZone->setEditText(text);
        cmbZone->lineEdit()->setCursorPosition(kZoneMax);
        zq::ui::Beep();
    }
    txtZoneName->setText(text);
}

// Checks in a fixed order and stops at the first problem with one message. It also changes the
// screen: on success txtId holds the padded id and txtIpAddr the normalized address, and the
// callers save exactly these.
bool frmGateMan::CheckInput()
{
    auto refuse = [this](const QString &text) {
        message(text, this);
        return false;
    };
    if (txtId->text().isEmpty())
        return refuse(QStringLiteral("ゲートIDを入力してください。"));
    // Only an id the lock file and the services can use: 1 to 5 digits, padded.
    if (!zq::gates::IsGateIdText(txtId->text()))
        return refuse(QStringLiteral("ゲートIDを正しく入力してください。"));
    txtId->setText(zq::shell::FormatIdText(txtId->text(), 5));
    if (cmbZone->currentText().isEmpty())
        return refuse(QStringLiteral("ゾーンを入力してください。"));
    if (txtName->text().isEmpty())
        return refuse(QStringLiteral("ゲート名を入力してください。"));
    for (QLineEdit *box : txtIP)
        if (box->text().isEmpty())
            return refuse(QStringLiteral("IPアドレスを正しく入力してください。"));
    // Joins the boxes again, since a box that still has the focus has not run its lost-focus
    // handler and txtIpAddr could be out of date.
    txtIP_LostFocus();
    const zq::gates::IpCheck ip = zq::gates::CheckIpAddress(txtIpAddr->text());
    if (ip.kind != zq::gates::IpCheck::Ok)
        return refuse(QStringLiteral("IPアドレスを正しく入力してください。"));
    // The duplicate check below compares text, so the address has to be in its normalized form
    // before it.
    txtIpAddr->setText(ip.normalized);
    if (txtPort->text().isEmpty())
        return refuse(QStringLiteral("ポート番号を入力して下さい。"));
    if (!zq::gates::IsPortText(txtPort->text()))
        return refuse(QStringLiteral("ポート番号を正しく入力して下さい。"));
    m_dbIpCheck->letDataSource(QString::fromLatin1(kGate));
    m_dbIpCheck->letWhere(QStringLiteral("ip_addr = ") + zq::db::sqlQuote(txtIpAddr->text()));
    // The gate's own row is left out; otherwise updating a gate without changing its address would
    // collide with itself.
    m_dbIpCheck->letWhereS(QStringLiteral("gate_id <> ") + zq::db::sqlQuote(zq::shell::FormatIdText(txtId->text(), 5)));
    const QString other = m_dbIpCheck->GetData(QStringLiteral("gate_id")).toString();
    if (!other.isEmpty())
        return refuse(QStringLiteral("このIPアドレスは既に利用されております。GID = ") + other);
    return true;
}

// ---- register, update, delete -------------------------------------------------------------

void frmGateMan::cmdRegist_Click()
{
    if (!CheckInput())
        return;
    // Both dates are bound boxes and are written with the record, so they must be set before
    // registerGate. CheckInput comes before them, so a refused input leaves the dates on screen
    // untouched.
    lblRegistDT->setText(zq::shell::TodayText());
    lblRefixDT->setText(zq::shell::TodayText());
    registerGate();
    ShowgateList();
    ShowGateUserList();
    m_mode->selectMode(ModeDetail);
}

bool frmGateMan::registerGate()
{
    const QString id = txtId->text();
    zq::shell::DbReason reason;
    try {
        // The lock row and the gate row are written in one transaction: if the insert into m_gate
        // is refused, the rollback takes the lock row back as well.
        m_dbGateNew->BeginTrans();
        // The log service visits only gates that have this row.
        m_dbGateNew->Execute(zq::gates::LockGateRowSql(), {id, lblRegistDT->text(), lblRefixDT->text(), id});
        if (m_dbGateNew->InsertBind()) {
            m_dbGateNew->CommitTrans();
            return true;
        }
        // Taken before the rollback below, which uses the same control.
        reason = zq::shell::ReasonOf(*m_dbGateNew);
    } catch (const zq::db::DbError &e) {
        reason = zq::shell::ReasonOf(e);
    }
    // Reached after a refused insert and after an exception alike. The rollback has its own try
    // block, so its failure neither leaves this method nor replaces the reason already noted.
    try {
        m_dbGateNew->RollbackTrans();
    } catch (const zq::db::DbError &) {
        // nothing was begun
    }
    writeFailed(QStringLiteral("m_gate, lock_gate"), reason, QStringLiteral("登録に失敗しました。"));
    return false;
}

// Every refused write of the screen: logged with the database's reason, and
// our message with the reason under it.
void frmGateMan::writeFailed(const QString &what, const zq::shell::DbReason &reason, const QString &message)
{
    // In this method the name message is the parameter, which hides the helper function at the
    // top.
    zq::msgBox(zq::shell::LoggedFailureText(what + QStringLiteral(" gate_id = ") + txtId->text(), reason, message),
               zq::MsgIcon::Critical, zq::MsgButtons::Ok, this);
}

void frmGateMan::cmdUpdate_Click()
{
    if (!CheckInput())
        return;
    // CheckInput has normalized the text by now, so this compares the address in the form in which
    // it will be stored.
    const bool newAddress = txtIpAddr->text() != m_strOldIpAddr;
    // Kept because the box may be overwritten next. If a gate with flag "1" gets a new address,
    // "0" is sent to the database; a refused update puts "1" back into the box.
    const QString storedUseFlag = txtUseFlag->text();
    if (newAddress)
        txtUseFlag->setText(QStringLiteral("0")); // a new address must be confirmed again
    lblRefixDT->setText(zq::shell::TodayText());
    // A refused update keeps the operator's input on screen to try again; the
    // connection state stays the stored one.
    const bool saved = m_dbGate->UpdateBind();
    if (!saved) {
        txtUseFlag->setText(storedUseFlag);
        writeFailed(QStringLiteral("m_gate"), zq::shell::ReasonOf(*m_dbGate), QStringLiteral("更新に失敗しました。"));
    }
    ShowgateList();
    ShowGateUserList();
    if (saved && newAddress)
        message(QStringLiteral("IPアドレスが変更されました。ゲートの【接続確認】を行ってください。"), this);
}

void frmGateMan::cmdDelete_Click()
{
    // Only a gate whose flag is exactly "0" may be deleted; an empty or other value is refused
    // too.
    if (txtUseFlag->text() != QLatin1String("0")) {
        message(QStringLiteral("ゲートが接続中の為、削除できません。ゲートを無効にしてから行ってください。"), this);
        return;
    }
    // More rows than the fixed ones means that users are listed for this gate; an empty list is
    // deleted without a question.
    if (msfGateUserList->Rows() > msfGateUserList->FixedRows()) {
        const QString question = QStringLiteral("このゲートには通行許可ユーザが設定されています。\n"
                                                "削除すると､ユーザの通行許可は強制的に解除されるため､\n"
                                                "ゲート本体との間にユーザ登録の不整合が発生します。\n"
                                                "削除を強制実行しますか？");
        if (zq::msgBox(question, zq::MsgIcon::Information, zq::MsgButtons::OkCancel, this) != zq::MsgResult::Ok)
            return;
    }
    // The permissions and the gate go together or not at all.
    const QString id = zq::shell::FormatIdText(txtId->text(), 5);
    bool deleted = false;
    // Names the table being worked on, so that a failure is logged against the delete that caused
    // it.
    QString table = QStringLiteral("t_gate_permit");
    zq::shell::DbReason reason;
    try {
        // Set once for both deletes, so the condition has to stay in place when the data source
        // changes.
        m_dbWork->letWhere(QStringLiteral("gate_id = ") + zq::db::sqlQuote(id));
        m_dbWork->BeginTrans();
        m_dbWork->letDataSource(QStringLiteral("velmqz_v1.t_gate_permit"));
        deleted = m_dbWork->DeleteData();
        if (deleted) {
            table = QStringLiteral("m_gate");
            m_dbWork->letDataSource(QString::fromLatin1(kGate));
            deleted = m_dbWork->DeleteData();
        }
        if (deleted) {
            m_dbWork->CommitTrans();
        } else {
            // Read before the rollback, which works on the same control.
            reason = zq::shell::ReasonOf(*m_dbWork);
            m_dbWork->RollbackTrans();
        }
    } catch (const zq::db::DbError &e) {
        // A reason is already there if the rollback above was what threw; the first failure
        // explains more than the failed rollback does.
        if (reason.text.isEmpty())
            reason = zq::shell::ReasonOf(e);
        try {
            m_dbWork->RollbackTrans();
        } catch (const zq::db::DbError &) {
            // nothing was begun
        }
        // Both deletes may have succeeded and the commit thrown, which would leave this true for a
        // gate that was not deleted.
        deleted = false;
    }
    if (!deleted) {
        writeFailed(table, reason, QStringLiteral("削除に失敗しました。"));
        return;
    }
    // The id must be empty before SetFuncMode runs, so that the screen does not look up the gate
    // just deleted.
    ClearGateFields();
    SetFuncMode();
    ShowgateList();
    ShowGateUserList();
}

// ---- the connection switch ---------------------------------------------------------------------

bool frmGateMan::saveUseFlag(const QString &flag)
{
    // The flag is saved through its bound box, so it is set there first and the update takes it
    // from the box. On failure the reload further down overwrites it with the stored value.
    txtUseFlag->setText(flag);
    lblRefixDT->setText(zq::shell::TodayText());
    if (m_dbGate->UpdateBind())
        return true;
    writeFailed(QStringLiteral("m_gate use_flag"), zq::shell::ReasonOf(*m_dbGate), QStringLiteral("更新に失敗しました。"));
    // What the services go by is what is stored: the screen shows that.
    m_dbGate->letWhere(QStringLiteral("gate_id = ") + zq::db::sqlQuote(txtId->text()));
    m_dbGate->LoadBind();
    ShowHiddenFields();
    return false;
}

void frmGateMan::cmdPollGate_Click()
{
    // Disabling needs no contact with the gate: only the stored flag changes. If saving fails,
    // saveUseFlag has already reloaded the old flag, so the calls after it show the true state
    // either way.
    if (txtUseFlag->text() == QLatin1String("1")) {
        saveUseFlag(QStringLiteral("0"));
        ShowUseFlag();
        EnableGateControls(true);
        return;
    }
    // One gate job from the lock to the saved outcome: a daily run due
    // meanwhile waits until it is over.
    zq::shell::GateJobGuard job(zq::shell::GateJobGuard::Nest, QStringLiteral("frmGateMan"));
    // Both given back however the switch ends.
    zq::shell::MainWindowFreeze freeze;
    cmdPollGate->setEnabled(false);
    const auto enableButton = qScopeGuard([this] { cmdPollGate->setEnabled(true); });
    bool locked = false;
    bool ok = false;
    {
        // The block ends before any message box opens, so the channel is not held while the
        // operator reads; the gate job itself goes on to the end of the method.
        zqgates::ChannelScope scope("frmGateMan");
        locked = scope.entered() && zqgates::waitLockGate(txtId->text(), zqgates::gatePauses().lockWaitSec);
        if (locked) {
            txtUseFlagMsg->setText(QStringLiteral("ゲート接続中。しばらくお待ちください。"));
            txtUseFlagMsg->repaint();
            ok = zqgates::setGateTime(txtIpAddr->text(), txtPort->text());
            // Released whether or not the clock could be set; without the lock this is never
            // reached, so no lock held elsewhere is released from here.
            zqgates::waitUnlockGateRepeated(txtId->text());
        }
    }
    // There are three outcomes. Without the lock the gate was not tried, and its stored flag stays
    // as it was; a successful clock call stores "1", and a failed one stores "0".
    if (!locked) {
        message(QStringLiteral("ゲートへのアクセスに失敗しました。数秒後に再度実行してください。"), this);
    } else if (ok) {
        // Enabled only once it is stored: the services go by the stored flag.
        if (saveUseFlag(QStringLiteral("1"))) {
            message(QStringLiteral("ゲートへの接続に成功しました。このゲートは利用可能です。"), this);
            txtUseFlagMsg->setText(QStringLiteral("このゲートは、現在利用可能です。"));
            LoadDeviceSettings();
        }
    } else {
        saveUseFlag(QStringLiteral("0"));
        message(QStringLiteral("ゲートへの接続に失敗しました。このゲートは利用出来ません。"), this);
        txtUseFlagMsg->setText(QStringLiteral("このゲートは、現在利用出来ません。"));
    }
    // Derives the option, the status text and the button caption from txtUseFlag, which by now
    // holds the saved flag or, after a refused save, the reloaded one.
    ShowUseFlag();
    EnableGateControls(true);
}

void frmGateMan::opbUseFlag_Click(int Index)
{
    if (m_useFlagMark.isEmpty())
        return;
    // Cleared at once, so that one press accounts for one click only.
    m_useFlagMark.clear();
    if (Index == 1) {
        message(QStringLiteral("【接続確認】を行ってください。ゲートへの接続が成功すると【有効】になります。"), this);
        // The option alone cannot enable a gate: "1" is stored by cmdPollGate_Click once the gate
        // has answered. setChecked emits no click, so this handler is not entered again.
        opbUseFlag[0]->setChecked(true);
        return;
    }
    saveUseFlag(QStringLiteral("0"));
    ShowUseFlag();
    EnableGateControls(true);
}
