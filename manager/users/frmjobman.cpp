// frmJobMan: the department records (modes, fields, register, update, delete)
// and the members (moving users in and out).
#include "manager/users/frmjobman.h"

#include "common/digits.h"
#include "dbaccess/dblogin.h"
#include "dbaccess/rdo_cntl.h"
#include "manager/shell/dbfailure.h"
#include "manager/shell/handlerguard.h"
#include "manager/shell/quilloctrl.h"
#include "manager/shell/settinginfo.h"
#include "manager/shell/shellhooks.h"
#include "manager/users/pickers/frmassist.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messagebox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using zq::shell::ModeDetail;
using zq::shell::ModeEdit;
using zq::shell::ModeNew;
using zq::shell::ModeView;
using zq::shell::RunGuarded;

namespace {

// The id box, its formatting and CheckInput share this width; the "00000" in kNoDepartment and in
// the list's field format must have the same length.
constexpr int kIdDigits = 5;
const char *const kEmp = "velmqz_v1.m_emp";
// The department of users without one; it comes with the database.
const char *const kNoDepartment = "00000";

void refuse(const QString &text, QWidget *parent)
{
    zq::msgBox(text, zq::MsgIcon::Warning, zq::MsgButtons::Ok, parent);
}

// The user screen, when open, lists departments and members too.
void refreshUserScreen(const char *method)
{
    // The method travels as text, so the compiler does not notice when EmpRefresh or ShowuserList
    // is renamed in frmUserMan.
    zq::shell::RefreshLoadedScreen(zq::shell::ScreenUsers, method);
}

} // namespace

frmJobMan::frmJobMan(QWidget *parent)
    : MasterScreen(parent)
{
    // The controls have to exist first: the connections and the mode table both take their
    // pointers.
    buildWindow();
    connectHandlers();
    defineModeTable();

    // The screen starts in mode 0 with empty fields.
    m_intSelRow = 0;
    // InitDataControls has to lead, because SetFuncMode and ShowEmpList return without doing
    // anything while their data controls are null.
    Form_Load([this] {
        InitDataControls();
        m_mode->selectMode(ModeView);
        ShowEmpList();
    });
}

frmJobMan::~frmJobMan()
{
    // unloadSteps is overridden in this class, and a virtual call made from the base class
    // destructor would no longer reach it.
    Form_Unload();
}

// Declares the columns first, then one row for each mode and search result. Values belong to
// columns by position, so a new column needs a value at the same place in all seven rows. In the
// first two columns true means open for input, in the others enabled.
void frmJobMan::defineModeTable()
{
    zq::shell::ModeTable &t = m_table;
    t.lockColumn({txtId});
    t.lockColumn({txtName, txtBikou});
    t.enableColumn({cmdRegist});
    t.enableColumn({cmdUpdate});
    t.enableColumn({cmdDelete});
    t.enableColumn({cmdSearch});
    t.enableColumn({msfEmpList});
    t.enableColumn({cmdAddEmpUser, cmdDeleteEmpUser});
    using zq::shell::AnyRecord;
    using zq::shell::Found;
    using zq::shell::NotFound;
    //                          id     fields 登録   更新   削除   検索   grid   members
    t.row(ModeView, AnyRecord, {false, false, false, false, false, true, true, false});
    t.row(ModeEdit, Found, {false, true, false, true, true, true, true, false});
    // Without a record there is nothing to update or delete, so both buttons close while the
    // search and the grid stay open to choose another department.
    t.row(ModeEdit, NotFound, {false, true, false, false, false, true, true, false});
    // An id that exists already keeps 登録 closed; SetFuncMode adds the message and empties the
    // fields.
    t.row(ModeNew, Found, {true, true, false, false, false, false, false, false});
    t.row(ModeNew, NotFound, {true, true, true, false, false, false, false, false});
    // The member buttons open in this row alone, so users can be moved only while a stored
    // department is shown.
    t.row(ModeDetail, Found, {false, false, false, false, false, true, true, true});
    t.row(ModeDetail, NotFound, {false, false, false, false, false, true, true, false});
}

void frmJobMan::connectHandlers()
{
    connect(m_mode, &zq::shell::ModeFrame::modeClicked, this, guarded(&frmJobMan::opbFuncMode_Click));
    connect(msfEmpList, &zq::FlexGrid::Click, this, guarded(&frmJobMan::msfEmpList_Click));
    zq::shell::InstallIdBox(txtId, kIdDigits, guarded(&frmJobMan::txtId_LostFocus));
    connect(cmdSearch, &QPushButton::clicked, this, guarded(&frmJobMan::cmdSearch_Click));
    connect(cmdRegist, &QPushButton::clicked, this, guarded(&frmJobMan::cmdRegist_Click));
    connect(cmdUpdate, &QPushButton::clicked, this, guarded(&frmJobMan::cmdUpdate_Click));
    connect(cmdDelete, &QPushButton::clicked, this, guarded(&frmJobMan::cmdDelete_Click));
    connect(cmdAddEmpUser, &QPushButton::clicked, this, guarded(&frmJobMan::cmdAddEmpUser_Click));
    connect(cmdDeleteEmpUser, &QPushButton::clicked, this, guarded(&frmJobMan::cmdDeleteEmpUser_Click));
}

// ---- data controls -------------------------------------------------------------

void frmJobMan::InitDataControls()
{
    // Two controls share these binds: m_dbEmpNew inserts, while m_dbEmp loads and deletes. A
    // column added here is therefore both read and written on registering, but an update needs it
    // in m_dbEmpUpdate as well.
    auto bindEmp = [this](rdo_cntl &db) {
        db.letDataSource(QString::fromLatin1(kEmp));
        db.SetBind(QStringLiteral("emp_id"), txtId, true, true);
        db.SetBind(QStringLiteral("emp_name"), txtName);
        db.SetBind(QStringLiteral("emp_bikou"), txtBikou);
        db.SetBind(QStringLiteral("regist_dt"), lblRegistDT, false, false, QStringLiteral("yyyy/mm/dd"));
        db.SetBind(QStringLiteral("refix_dt"), lblRefixDT, false, false, QStringLiteral("yyyy/mm/dd"));
    };
    m_dbEmpList = std::make_unique<rdo_cntl>();
    m_dbEmpList->letDataSource(QString::fromLatin1(kEmp));
    // The fields follow the order of the grid headings set further down: id, name, remarks.
    m_dbEmpList->SetField(QStringLiteral("emp_id"), QStringLiteral("00000"), true, true);
    m_dbEmpList->SetField(QStringLiteral("emp_name"));
    m_dbEmpList->SetField(QStringLiteral("emp_bikou"));
    m_dbEmpList->letOrder(QStringLiteral("emp_id asc"));
    m_dbEmpUser = std::make_unique<rdo_cntl>();
    m_dbEmpUser->letDataSource(QStringLiteral("velmqz_v1.v_emp_user"));
    // user_id has to stay the first field, because cmdDeleteEmpUser_Click takes the id from
    // position 0 of a record.
    m_dbEmpUser->SetField(QStringLiteral("user_id"), QStringLiteral("0000000000"), true, true);
    m_dbEmpUser->SetField(QStringLiteral("user_name"));
    m_dbEmpUser->SetField(QStringLiteral("user_yomi"));
    m_dbEmpUser->SetField(QStringLiteral("user_bikou"));
    m_dbEmpUser->letOrder(QStringLiteral("user_id asc"));
    m_dbEmpNew = std::make_unique<rdo_cntl>();
    bindEmp(*m_dbEmpNew);
    m_dbEmp = std::make_unique<rdo_cntl>();
    bindEmp(*m_dbEmp);
    // An update writes what it changes. The registration date stays as
    // stored, so a department that came without one keeps it NULL.
    m_dbEmpUpdate = std::make_unique<rdo_cntl>();
    m_dbEmpUpdate->letDataSource(QString::fromLatin1(kEmp));
    m_dbEmpUpdate->SetBind(QStringLiteral("emp_id"), txtId, true, true);
    m_dbEmpUpdate->SetBind(QStringLiteral("emp_name"), txtName);
    m_dbEmpUpdate->SetBind(QStringLiteral("emp_bikou"), txtBikou);
    m_dbEmpUpdate->SetBind(QStringLiteral("refix_dt"), lblRefixDT, false, false, QStringLiteral("yyyy/mm/dd"));
    // No fields are set here; each move of a user supplies emp_id and user_id through SetData.
    m_dbUser = std::make_unique<rdo_cntl>();
    m_dbUser->letDataSource(QStringLiteral("velmqz_v1.m_user"));

    const QStringList empHeads{QStringLiteral("部署ID"), QStringLiteral("部署名"), QStringLiteral("備考")};
    msfEmpList->setCols(empHeads.size());
    msfEmpList->setRows(1);
    msfEmpList->setFixedRows(1);
    msfEmpList->setFixedCols(0);
    const int width = 470;
    // Of 470 this gives 94 to the id and 329 to the name; the remarks are loaded too but start
    // with no width.
    const int empWidths[] = {int(0.2 * width), int(0.7 * width), 0};
    for (int c = 0; c < empHeads.size(); ++c) {
        msfEmpList->setTextMatrix(0, c, empHeads[c]);
        msfEmpList->setColWidth(c, empWidths[c]);
        msfEmpList->setColAlignment(c, (c == 0 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    const QStringList userHeads{QStringLiteral("ユーザID"), QStringLiteral("ユーザ名"), QStringLiteral("フリガナ"),
                                QStringLiteral("備考")};
    const int userWidths[] = {100, 150, 110, 110};
    msfEmpUserList->setCols(userHeads.size());
    msfEmpUserList->setRows(1);
    msfEmpUserList->setFixedRows(1);
    msfEmpUserList->setFixedCols(0);
    for (int c = 0; c < userHeads.size(); ++c) {
        msfEmpUserList->setTextMatrix(0, c, userHeads[c]);
        msfEmpUserList->setColWidth(c, userWidths[c]);
        msfEmpUserList->setColAlignment(c, (c == 0 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    // One settings object serves both grids, so the section is named before each call. unloadSteps
    // saves under the same numbers, 1 for departments and 2 for members.
    if (g_SettingInfo) {
        g_SettingInfo->letSectionName(zq::shell::GridSection(this, 1));
        g_SettingInfo->GetMsfInfo(msfEmpList);
        g_SettingInfo->letSectionName(zq::shell::GridSection(this, 2));
        g_SettingInfo->GetMsfInfo(msfEmpUserList);
    }
    FitGridColumns(msfEmpList, {typical::kId5}, {1});
    FitGridColumns(msfEmpUserList, {typical::kUserId}, {1, 2, 3});
}

void frmJobMan::ReleaseDataControls()
{
    // Once the pointers are null, the checks at the top of SetFuncMode, ShowEmpList and
    // ShowEmpUserList turn late calls into no-ops.
    for (auto *db : {&m_dbEmpList, &m_dbEmpUser, &m_dbEmpNew, &m_dbEmp, &m_dbEmpUpdate, &m_dbUser})
        db->reset();
}

void frmJobMan::unloadSteps()
{
    if (g_SettingInfo) {
        g_SettingInfo->letSectionName(zq::shell::GridSection(this, 1));
        g_SettingInfo->SetMsfInfo(msfEmpList);
        g_SettingInfo->letSectionName(zq::shell::GridSection(this, 2));
        g_SettingInfo->SetMsfInfo(msfEmpUserList);
    }
    ReleaseDataControls();
}

void frmJobMan::Form_Activate()
{
    if (isUnloaded())
        return;
    RunGuarded(this, [this] {
        // SetFuncMode goes first because it formats the id box, whose text the two reloads then
        // use.
        SetFuncMode();
        ShowEmpList();
        ShowEmpUserList();
        msfEmpUserList->setRowSel(0);
    });
}

// ---- modes -----------------------------------------------------------------------

void frmJobMan::opbFuncMode_Click(int Index)
{
    m_mode->showSubTitle();
    // The old id has to go before SetFuncMode runs. Left in the box, the department shown until
    // now would be found and refused as already registered.
    if (Index == ModeNew) {
        ClearEmpFields();
        lblRegistDT->clear();
        lblRefixDT->clear();
        txtId->setFocus();
    }
    SetFuncMode();
    ShowEmpUserList();
}

// Brings the screen in line with the id box: formats the id, loads its record into the bound
// fields, opens or closes the controls for the mode and the result, and marks the department in
// the grid. Handlers that change the id put it in the box first and then call this.
void frmJobMan::SetFuncMode()
{
    if (!m_dbEmp)
        return;
    m_mode->showSubTitle();
    m_dbEmp->letWhere(QStringLiteral("emp_id = ") + zq::db::sqlQuote(formattedId()));
    const bool found = m_dbEmp->LoadBind();
    // apply stands first in the condition so that the table is applied in every mode. If 00012
    // exists and is typed in register mode, the Found row closes 登録, the message appears and the
    // fields are emptied. Leaving the id box runs this again, and a free id then opens 登録.
    if (m_table.apply(m_mode->mode(), found) && m_mode->mode() == ModeNew && found) {
        refuse(QStringLiteral("この部署IDは既に登録されています。"), this);
        ClearEmpFields();
        txtId->setFocus();
    }
    m_intSelRow = MarkShownRecord(msfEmpList, m_empRows, txtId->text(), m_intSelRow);
}

void frmJobMan::ClearEmpFields()
{
    for (QLineEdit *e : {txtId, txtName, txtBikou})
        e->clear();
}

QString frmJobMan::formattedId()
{
    txtId->setText(zq::shell::FormatIdText(txtId->text(), kIdDigits));
    return txtId->text();
}

// ---- choosing a department -----------------------------------------------------------

void frmJobMan::ShowEmpList()
{
    if (!m_dbEmpList)
        return;
    // Emptied before loading, so that a database error in LoadGrid leaves no records of the
    // previous list to be matched against the grid.
    m_empRows.clear();
    m_dbEmpList->LoadGrid(msfEmpList);
    m_empRows = GridRecords(msfEmpList);
    // The reload may have moved the shown department to another row, so it is looked up again by
    // its id.
    m_intSelRow = MarkShownRecord(msfEmpList, m_empRows, txtId->text(), m_intSelRow);
}

// Uses the id box as it stands, without formatting it, which is why handlers that change the id
// call SetFuncMode before this.
void frmJobMan::ShowEmpUserList()
{
    if (!m_dbEmpUser)
        return;
    m_userRows.clear();
    m_dbEmpUser->letWhere(QStringLiteral("emp_id = ") + zq::db::sqlQuote(txtId->text()));
    // Users marked as deleted are left out, so they do not count as members when cmdDelete_Click
    // looks for them either.
    m_dbEmpUser->letWhereS(QStringLiteral("delete_flag = 0"));
    m_dbEmpUser->LoadGrid(msfEmpUserList);
    m_userRows = GridRecords(msfEmpUserList);
    // Row 0 is the heading: no member is current until the operator picks one.
    msfEmpUserList->setRow(0);
}

void frmJobMan::msfEmpList_Click()
{
    // Without a record behind the click, the department shown and its members stay as they are.
    const std::optional<QString> id = zq::shell::ClickedRecordId(msfEmpList, m_empRows, m_intSelRow);
    if (!id)
        return;
    txtId->setText(*id);
    SetFuncMode();
    ShowEmpUserList();
}

void frmJobMan::txtId_LostFocus()
{
    // The box has formatted its text already (InstallIdBox).
    SetFuncMode();
    ShowEmpUserList();
}

void frmJobMan::cmdSearch_Click()
{
    // The chosen department comes back through EMP_SetEmpId.
    zq::pickers::RunPicker(zq::pickers::frmJobAssist(), this);
}

void frmJobMan::EMP_SetEmpId(const QString &EmpId)
{
    txtId->setText(zq::shell::FormatIdText(EmpId, kIdDigits));
    m_dbEmp->letWhere(QStringLiteral("emp_id = ") + zq::db::sqlQuote(txtId->text()));
    m_dbEmp->LoadBind();
    SetFuncMode();
    ShowEmpUserList();
}

// ---- register, update, delete -------------------------------------------------------------

bool frmJobMan::CheckInput()
{
    // Formatting first means the checks judge the same text that a write would store. The first
    // failed check shows its message and ends the test; the remarks may stay empty.
    const QString id = formattedId();
    if (id.isEmpty()) {
        refuse(QStringLiteral("部署IDを入力してください。"), this);
        return false;
    }
    // Only ids the imports, the user screen and the exports can use.
    if (!zq::IsFixedDigitId(id, kIdDigits)) {
        refuse(QStringLiteral("部署IDを正しく入力してください。"), this);
        return false;
    }
    if (txtName->text().isEmpty()) {
        refuse(QStringLiteral("部署名を入力してください。"), this);
        return false;
    }
    return true;
}

// Every refused write of the screen: logged with the database's reason, and
// our message with the reason under it.
void frmJobMan::reportWriteFailure(const rdo_cntl &db, const QString &what, const QString &text)
{
    // The reason is read from db, so callers pass the very control whose write has just failed.
    zq::msgBox(zq::shell::LoggedFailureText(what, zq::shell::ReasonOf(db), text), zq::MsgIcon::Critical,
               zq::MsgButtons::Ok, this);
}

QString frmJobMan::departmentRecord()
{
    return QStringLiteral("m_emp emp_id = ") + formattedId();
}

void frmJobMan::cmdRegist_Click()
{
    if (!CheckInput())
        return;
    // Both labels are bound to date columns, so the text set here is what InsertBind stores.
    lblRegistDT->setText(zq::shell::TodayText());
    lblRefixDT->setText(zq::shell::TodayText());
    if (m_dbEmpNew->InsertBind())
        refreshUserScreen("EmpRefresh");
    else
        reportWriteFailure(*m_dbEmpNew, departmentRecord(), QStringLiteral("登録に失敗しました。"));
    ShowEmpList();
    // Detail mode follows because its member buttons open once the new department is found.
    m_mode->selectMode(ModeDetail);
}

void frmJobMan::cmdUpdate_Click()
{
    if (!CheckInput())
        return;
    // The label is the bound source of refix_dt, so today's date must be in it before UpdateBind
    // runs; the old text is kept in case the write fails.
    const QString stored = lblRefixDT->text();
    lblRefixDT->setText(zq::shell::TodayText());
    if (!m_dbEmpUpdate->UpdateBind()) {
        // Nothing was saved: the screen keeps the operator's input to try again.
        lblRefixDT->setText(stored);
        reportWriteFailure(*m_dbEmpUpdate, departmentRecord(), QStringLiteral("更新に失敗しました。"));
        return;
    }
    ShowEmpList();
    refreshUserScreen("EmpRefresh");
}

void frmJobMan::cmdDelete_Click()
{
    const QString id = formattedId();
    if (id.isEmpty()) // no department shown (the last one was just deleted)
        return;
    // cmdDeleteEmpUser_Click moves users into this department, so it has to go on existing.
    if (id == QLatin1String(kNoDepartment)) {
        refuse(QStringLiteral("部署ID=00000は削除できません。"), this);
        return;
    }
    // Judged on the members as they are now, not as last listed.
    ShowEmpUserList();
    // An empty list has just its heading, and 1 > 1 lets the deletion go on; a single member makes
    // it 2 > 1 and blocks it.
    if (msfEmpUserList->Rows() > msfEmpUserList->FixedRows()) {
        refuse(QStringLiteral("所属ユーザがいる為、削除できません。"), this);
        return;
    }
    // Names the id whose members were just counted, so the check and the deletion concern the same
    // department.
    m_dbEmp->letWhere(QStringLiteral("emp_id = ") + zq::db::sqlQuote(id));
    if (!m_dbEmp->DeleteData()) {
        reportWriteFailure(*m_dbEmp, departmentRecord(), QStringLiteral("削除に失敗しました。"));
        return;
    }
    // The id is emptied before the reload so that ShowEmpList does not look for the deleted
    // department.
    ClearEmpFields();
    ShowEmpList();
    refreshUserScreen("EmpRefresh");
}

// ---- members ------------------------------------------------------------------------------

void frmJobMan::cmdAddEmpUser_Click()
{
    zq::pickers::Picker &picker = zq::pickers::frmUserAssist_Job();
    // The picker outlives this call, so both conditions are set every time; otherwise those of an
    // earlier use would still apply.
    picker.g_SearchWhere = QString(); // no further condition
    picker.g_EmpId = formattedId();   // its members are not listed
    zq::pickers::RunPicker(picker, this);
    // USER_SetUserId reloads only the member grid, so the user screen is brought up to date here,
    // after RunPicker returns.
    refreshUserScreen("ShowuserList");
}

void frmJobMan::USER_SetUserId(const QString &UserId)
{
    const QString userId = zq::shell::FormatIdText(UserId, 10);
    // A user has one department, so the move overwrites emp_id in the user's own record. With
    // 00003 shown, picking user 0000000012 stores 00003 there, and the former department loses the
    // member.
    m_dbUser->SetData(QStringLiteral("emp_id"), formattedId(), false, true);
    m_dbUser->SetData(QStringLiteral("user_id"), userId, true);
    if (!m_dbUser->UpdateData())
        reportWriteFailure(*m_dbUser, QStringLiteral("m_user user_id = %1 emp_id = %2").arg(userId, formattedId()),
                           QStringLiteral("登録に失敗しました。"));
    ShowEmpUserList();
}

void frmJobMan::cmdDeleteEmpUser_Click()
{
    const QList<QStringList> chosen = SelectedGridRecords(msfEmpUserList, m_userRows);
    if (chosen.isEmpty()) // no member chosen since the list was loaded
        return;
    // Each user is a separate update: when one is refused, the message appears and the loop goes
    // on with the rest, and moves already made stay. The reload waits until after the loop, since
    // it replaces m_userRows and clears the selection.
    for (const QStringList &record : chosen) {
        // The user stays; it becomes a user without a department.
        m_dbUser->SetData(QStringLiteral("emp_id"), QString::fromLatin1(kNoDepartment), false, true);
        m_dbUser->SetData(QStringLiteral("user_id"), record.value(0), true);
        if (!m_dbUser->UpdateData())
            reportWriteFailure(*m_dbUser,
                               QStringLiteral("m_user user_id = %1 emp_id = %2").arg(record.value(0), QString::fromLatin1(kNoDepartment)),
                               QStringLiteral("削除に失敗しました。"));
    }
    ShowEmpUserList();
    refreshUserScreen("ShowuserList");
}
