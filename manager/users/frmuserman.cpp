// frmUserMan: the user records (modes, fields, the user list, register,
// update, delete, authority and authentication type).
#include "manager/users/frmuserman.h"

#include "common/gateuserid.h"
#include "dbaccess/dblogin.h"
#include "dbaccess/rdo_cntl.h"
#include "manager/gates/gatefields.h"
#include "manager/gates/permitpush.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/dbfailure.h"
#include "manager/shell/handlerguard.h"
#include "manager/shell/quilloctrl.h"
#include "manager/shell/settinginfo.h"
#include "manager/shell/shellhooks.h"
#include "manager/users/pickers/frmassist.h"
#include "manager/users/usermessages.h"
#include "manager/users/userrules.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/listcontrol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using zq::shell::ModeDetail;
using zq::shell::ModeEdit;
using zq::shell::ModeNew;
using zq::shell::ModeView;
using zq::shell::RunGuarded;
using namespace zq::users;

namespace {

const char *const kUser = "velmqz_v1.m_user";
constexpr int kUserIdDigits = 10;

// The rules of the stored users for the card type of the build.
UserRules rules()
{
    return UserRules(GetCardType());
}

} // namespace

frmUserMan::frmUserMan(QWidget *parent)
    : MasterScreen(parent)
{
    buildWindow();
    connectHandlers();
    defineModeTable();

    Form_Load([this] {
        InitDataControls();
        ClearUserFields();
        m_mode->selectMode(ModeView);
        opbFpFuncMode[0]->setChecked(true);
        opbFpFuncMode_Click(0);
    });
}

frmUserMan::~frmUserMan()
{
    Form_Unload();
}

void frmUserMan::defineModeTable()
{
    zq::shell::ModeTable &t = m_table;
    t.lockColumn({txtId});
    t.lockColumn({txtName, txtNameYomi, txtBikou, cmbEmp});
    t.enableColumn({cmdRegist});
    t.enableColumn({cmdUpdate});
    t.enableColumn({cmdDelete});
    t.enableColumn({cmdSearch});
    // The filter: open unless "全ユーザ表示" overrides it; locked in mode 2.
    t.actionColumn([this](bool open) { LockComboBox(cmbEmp2, !open || chbAllUserList->isChecked()); });
    t.enableColumn({msfUserList, chbAllUserList});
    t.actionColumn([this](bool on) { EnableUserControls(on); });
    using zq::shell::AnyRecord;
    using zq::shell::Found;
    using zq::shell::NotFound;
    //                          id     fields 登録   更新   削除   検索   filter list   details
    t.row(ModeView, AnyRecord, {false, false, false, false, false, true, true, true, false});
    t.row(ModeEdit, Found, {false, true, false, true, true, true, true, true, false});
    t.row(ModeEdit, NotFound, {false, true, false, false, false, true, true, true, false});
    t.row(ModeNew, NotFound, {true, true, true, false, false, false, false, false, false});
    t.row(ModeNew, Found, {true, true, false, false, false, false, false, false, false});
    t.row(ModeDetail, Found, {false, false, false, false, false, true, true, true, true});
    t.row(ModeDetail, NotFound, {false, false, false, false, false, true, true, true, false});
}

bool frmUserMan::eventFilter(QObject *watched, QEvent *event)
{
    // The marks that tell an operator's change from one the screen makes.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
        for (QRadioButton *b : opbGAuthority)
            if (watched == b)
                m_authorityMark = true;
        for (int i : {1, 2})
            if (watched == chbAuthType[i])
                m_authTypeMark = true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- data controls -------------------------------------------------------------

void frmUserMan::InitDataControls()
{
    auto bindUser = [this](rdo_cntl &db, const QString &idFormat) {
        db.letDataSource(QString::fromLatin1(kUser));
        db.SetBind(QStringLiteral("user_id"), txtId, true, true, idFormat);
        db.SetBind(QStringLiteral("user_name"), txtName);
        db.SetBind(QStringLiteral("user_yomi"), txtNameYomi);
        db.SetBind(QStringLiteral("user_bikou"), txtBikou);
        db.SetBind(QStringLiteral("guser_id"), txtCardID);
        db.SetBind(QStringLiteral("gauth_type"), txtAuthType);
        db.SetBind(QStringLiteral("gauthority"), txtGAuthority);
        db.SetBind(QStringLiteral("delete_flag"), txtDeleteFlag);
        db.SetBind(QStringLiteral("regist_dt"), lblRegistDT, false, false, QStringLiteral("yyyy/mm/dd"));
        db.SetBind(QStringLiteral("refix_dt"), lblRefixDT, false, false, QStringLiteral("yyyy/mm/dd"));
        // Last, so every other column is in place when the combo refuses a
        // department it does not list (loadUser).
        db.SetBind(QStringLiteral("emp_id"), cmbEmp, false, false, QStringLiteral("00000"));
    };
    m_dbUserList = std::make_unique<rdo_cntl>();
    m_dbUserList->letDataSource(QStringLiteral("velmqz_v1.v_emp_user"));
    m_dbUserList->SetField(QStringLiteral("user_id"), QStringLiteral("0000000000"), true, true);
    m_dbUserList->SetField(QStringLiteral("user_name"));
    m_dbUserList->SetField(QStringLiteral("user_yomi"));
    m_dbUserList->letOrder(QStringLiteral("user_id asc"));
    m_dbUserNew = std::make_unique<rdo_cntl>();
    bindUser(*m_dbUserNew, QString());
    m_dbUser = std::make_unique<rdo_cntl>();
    bindUser(*m_dbUser, QStringLiteral("0000000000"));
    for (auto *db : {&m_dbEmpCombo, &m_dbEmpFilter}) {
        *db = std::make_unique<rdo_cntl>();
        (*db)->letDataSource(QStringLiteral("velmqz_v1.m_emp"));
        (*db)->letDataField(QStringLiteral("emp_name"));
        (*db)->letCodeField(QStringLiteral("emp_id"));
        (*db)->letOrder(QStringLiteral("emp_id ASC"));
    }
    m_dbFpTpl = std::make_unique<rdo_cntl>();
    m_dbFpTpl->letDataSource(QStringLiteral("velmqz_v1.l_fptpl"));
    m_dbFpTpl->SetField(QStringLiteral("fp_no"), QString(), false, true);
    m_dbFpTpl->SetField(QStringLiteral("tpl_id"));

    const QStringList heads{QStringLiteral("ユーザID"), QStringLiteral("ユーザ名"), QString()};
    msfUserList->setCols(heads.size());
    msfUserList->setRows(1);
    msfUserList->setFixedRows(1);
    msfUserList->setFixedCols(0);
    const int width = 430;
    const int widths[] = {int(0.3 * width), int(0.6 * width), 0};
    for (int c = 0; c < heads.size(); ++c) {
        msfUserList->setTextMatrix(0, c, heads[c]);
        msfUserList->setColWidth(c, widths[c]);
    }
    if (g_SettingInfo) {
        g_SettingInfo->letSectionName(zq::shell::GridSection(this, 1));
        g_SettingInfo->GetMsfInfo(msfUserList);
    }
    msfUserList->setColAlignment(0, Qt::AlignHCenter | Qt::AlignVCenter);
    msfUserList->setColAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
    FitGridColumns(msfUserList, {typical::kUserId}, {1});
    msfFpTpl->setCols(2);
    msfFpTpl->setRows(1);
    msfFpTpl->setFixedRows(1);
    msfFpTpl->setTextMatrix(0, 0, QStringLiteral("FP_NO"));
    msfFpTpl->setTextMatrix(0, 1, QStringLiteral("FP_ID"));
    setUpPermitGrid();
}

void frmUserMan::ReleaseDataControls()
{
    for (auto *db : {&m_dbUserList, &m_dbUserNew, &m_dbUser, &m_dbGateUser, &m_dbEmpCombo, &m_dbEmpFilter, &m_dbPermit,
                     &m_dbFpTpl})
        db->reset();
}

void frmUserMan::unloadSteps()
{
    if (g_SettingInfo) {
        g_SettingInfo->letSectionName(zq::shell::GridSection(this, 1));
        g_SettingInfo->SetMsfInfo(msfUserList);
        g_SettingInfo->letSectionName(zq::shell::GridSection(this, 2));
        g_SettingInfo->SetMsfInfo(msfUserGateList);
    }
    ReleaseDataControls();
}

// ---- activation and the department lists -----------------------------------------------

void frmUserMan::Form_Activate()
{
    if (isUnloaded())
        return;
    RunGuarded(this, [this] {
        EmpRefresh();
        SetFuncMode();
        ShowuserList();
    });
}

void frmUserMan::EmpRefresh()
{
    if (!m_dbEmpCombo)
        return;
    reloadEmpCombo();
    reloadEmpFilter();
}

// The department of the shown user stays selected when it is still listed,
// so a reload never changes what the next update writes; otherwise (and with
// nothing selected before) the first department.
void frmUserMan::reloadEmpCombo()
{
    const int index = cmbEmp->currentIndex();
    const qint32 before = index >= 0 ? zq::listItemData(cmbEmp, index) : -1;
    m_dbEmpCombo->LoadCombo(cmbEmp);
    int again = 0;
    for (int i = 0; index >= 0 && i < zq::listCount(cmbEmp); ++i)
        if (zq::listItemData(cmbEmp, i) == before)
            again = i;
    zq::setListIndex(cmbEmp, zq::listCount(cmbEmp) > 0 ? again : -1);
}

void frmUserMan::reloadEmpFilter()
{
    const bool chosen = cmbEmp2->currentIndex() >= 0;
    const QString text = cmbEmp2->currentText();
    {
        const QSignalBlocker block(cmbEmp2);
        m_dbEmpFilter->LoadCombo(cmbEmp2);
        const int again = chosen ? cmbEmp2->findText(text, Qt::MatchExactly) : -1;
        zq::setListIndex(cmbEmp2, zq::listCount(cmbEmp2) > 0 ? qMax(again, 0) : -1);
    }
    cmbEmp2_Click();
}

// ---- modes -----------------------------------------------------------------------

void frmUserMan::opbFuncMode_Click(int Index)
{
    m_mode->showSubTitle();
    if (Index == ModeNew) {
        ClearUserFields();
        zq::setListIndex(cmbEmp, zq::listCount(cmbEmp) > 0 ? 0 : -1);
        txtId->setFocus();
    } else {
        refreshTypedId();
    }
    SetFuncMode();
}

void frmUserMan::SetFuncMode()
{
    if (!m_dbUser)
        return;
    m_mode->showSubTitle();
    m_dbUser->letWhere(QStringLiteral("user_id = ") + zq::db::sqlQuote(txtId->text()));
    const bool found = loadUser();
    ShowHiddenFields();
    if (found) {
        ShowCardState();
        ShowFpTemplates();
        ShowGateUserList();
    }
    if (m_table.apply(m_mode->mode(), found) && m_mode->mode() == ModeNew && found)
        existingIdInNewMode();
    m_intSelRow = MarkShownRecord(msfUserList, m_userRows, txtId->text(), m_intSelRow);
}

// LoadBind of the shown id. A user whose department no longer exists loads
// with no department selected and a warning: the combo refuses the code as
// the last bind, after every other column was shown.
bool frmUserMan::loadUser()
{
    try {
        return m_dbUser->LoadBind();
    } catch (const zq::db::DbError &e) {
        if (e.number() != zq::db::ErrInvalidProperty && e.number() != zq::db::ErrTypeMismatch)
            throw;
    }
    zq::setListIndex(cmbEmp, -1);
    warn(this, QStringLiteral("このユーザの所属部署は登録されていません。部署名を選択してください。"));
    return true;
}

void frmUserMan::existingIdInNewMode()
{
    ShowuserList();
    ShowGateUserList();
    if (txtDeleteFlag->text() == QLatin1String("0")) {
        warn(this, QStringLiteral("このユーザIDは既に登録されています。"));
        ClearUserFields();
        txtId->setFocus();
        return;
    }
    if (!ask(this, QStringLiteral("以前に使用されたことのあるIDです。使用しますか？"))) {
        ClearUserFields();
        txtId->setFocus();
        return;
    }
    zq::shell::DbReason why;
    const Revival revival = rules().Revive(shownUser(), zq::shell::TodayText(), &why);
    if (!revival.revived) {
        // The id stays unused; nothing half revived is shown.
        failed(this, zq::shell::WithReason(QStringLiteral("更新に失敗しました。"), why.text));
        ClearUserFields();
        txtId->setFocus();
        return;
    }
    refreshOtherScreens();
    // Shown as stored; a department that is gone is asked for as on loading.
    m_mode->selectMode(ModeDetail);
    if (!revival.cardTakenBy.isEmpty()) {
        MarkUserResync();
        ShowCardTaken(revival.cardTakenBy);
    }
}

void frmUserMan::EnableUserControls(bool flag)
{
    QList<QWidget *> details{chbAuthType[1], chbAuthType[2], opbGAuthority[0], opbGAuthority[1], cmdAddUseGate,
                             cmdDeleteUseGate};
    for (QRadioButton *b : opbFpFuncMode)
        details << b;
    for (FingerBox *b : picFpImg)
        details << b;
    for (QWidget *w : details)
        w->setEnabled(flag);
    if (!flag) {
        for (QWidget *w : std::initializer_list<QWidget *>{cmdVerifyIC, cmdReadIC, cmdDeleteIC, cmdSendGUser})
            w->setEnabled(false);
    }
}

void frmUserMan::ClearUserFields()
{
    for (QLineEdit *e : {txtId, txtName, txtNameYomi, txtBikou})
        e->clear();
    zq::setListIndex(cmbEmp, zq::listCount(cmbEmp) > 0 ? 0 : -1);
    txtAuthType->setText(QStringLiteral("0"));
    txtGAuthority->setText(QStringLiteral("1"));
    txtCardID->clear();
    txtDeleteFlag->setText(QStringLiteral("0"));
    lblRegistDT->clear();
    lblRefixDT->clear();
    ShowHiddenFields();
    ShowFpTemplates();
    ShowGateUserList();
}

void frmUserMan::ShowHiddenFields()
{
    const QString authority = txtGAuthority->text();
    if (authority == QLatin1String("1"))
        opbGAuthority[0]->setChecked(true);
    else if (authority == QLatin1String("2"))
        opbGAuthority[1]->setChecked(true);
    bool ok = false;
    const int type = txtAuthType->text().toInt(&ok);
    if (ok && type >= 0 && type <= 3) {
        chbAuthType[1]->setChecked(type & 1);
        chbAuthType[2]->setChecked(type & 2);
    }
}

// ---- the id box ----------------------------------------------------------------------

void frmUserMan::txtId_LostFocus()
{
    // The box has formatted its text already (InstallIdBox).
    applyPlaceholder();
    SetFuncMode();
}

// A user without a card is known on the gates by the placeholder of the id
// now shown.
void frmUserMan::applyPlaceholder()
{
    if (zq::guser::holdsCard(GetCardType(), txtCardID->text()))
        return;
    txtCardID->setText(txtId->text().isEmpty() ? QString() : zq::guser::placeholderId(GetCardType(), txtId->text()));
}

// A button can act without the id box having lost the focus: the typed id is
// formatted and its user loaded first. True when that changed the id.
bool frmUserMan::refreshTypedId()
{
    const QString formatted = zq::shell::FormatIdText(txtId->text(), kUserIdDigits);
    if (formatted == txtId->text())
        return false;
    txtId->setText(formatted);
    txtId_LostFocus();
    return true;
}

// ---- the user list ---------------------------------------------------------------------

void frmUserMan::ShowuserList()
{
    if (!m_dbUserList)
        return;
    QString where = QStringLiteral("delete_flag = 0");
    if (!chbAllUserList->isChecked() && !m_empCondition.isEmpty())
        where = m_empCondition + QStringLiteral(" AND ") + where;
    m_dbUserList->letWhere(where);
    m_userRows.clear();
    m_dbUserList->LoadGrid(msfUserList);
    m_userRows = GridRecords(msfUserList);
    m_intSelRow = MarkShownRecord(msfUserList, m_userRows, txtId->text(), m_intSelRow);
}

void frmUserMan::cmbEmp2_Click()
{
    const int index = cmbEmp2->currentIndex();
    if (index < 0)
        return;
    m_empCondition = QStringLiteral("emp_id = ")
                     + zq::db::sqlQuote(zq::shell::FormatIdText(QString::number(zq::listItemData(cmbEmp2, index)), 5));
    ShowuserList();
}

void frmUserMan::chbAllUserList_Click()
{
    if (chbAllUserList->isChecked()) {
        LockComboBox(cmbEmp2, true);
        ShowuserList();
    } else {
        LockComboBox(cmbEmp2, false);
        cmbEmp2_Click();
    }
    // The reloaded list highlights the user shown, when it lists that user.
}

void frmUserMan::msfUserList_Click()
{
    const std::optional<QString> id = zq::shell::ClickedRecordId(msfUserList, m_userRows, m_intSelRow);
    if (!id)
        return;
    txtId->setText(*id);
    SetFuncMode();
    ShowFpTemplates();
    ShowGateUserList();
}

void frmUserMan::ClearListMark()
{
    m_intSelRow = MarkShownRecord(msfUserList, m_userRows, QString(), m_intSelRow);
}

void frmUserMan::cmdSearch_Click()
{
    zq::pickers::Picker &picker = zq::pickers::frmUserAssist();
    picker.g_SearchWhere = QString();
    zq::pickers::RunPicker(picker, this);
}

void frmUserMan::USER_SetUserId(const QString &user_id)
{
    txtId->setText(zq::shell::FormatIdText(user_id, kUserIdDigits));
    SetFuncMode();
}

// ---- input checks ------------------------------------------------------------------------

bool frmUserMan::CheckInput()
{
    if (!txtId->text().isEmpty())
        txtId->setText(zq::shell::FormatIdText(txtId->text(), kUserIdDigits));
    const UserCheck check = CheckUser(shownUser(), authSupport());
    if (check == UserCheck::Ok)
        return true;
    warn(this, UserCheckMessage(check));
    return false;
}

// The boxes as they stand (during a change, the operator's new choice).
AuthSupport frmUserMan::authSupport()
{
    AuthSupport auth;
    auth.fingerprint = chbAuthType[1]->isChecked();
    auth.card = chbAuthType[2]->isChecked();
    auth.fingerCount = GetFpCount();
    auth.holdsCard = auth.card && IsCardRegistered();
    auth.permitsShown = int(m_permitRows.size());
    return auth;
}

// The user as the screen shows it.
UserRecord frmUserMan::shownUser() const
{
    UserRecord u;
    u.userId = txtId->text();
    u.name = txtName->text();
    u.yomi = txtNameYomi->text();
    u.bikou = txtBikou->text();
    const int emp = cmbEmp->currentIndex();
    if (emp >= 0)
        u.empId = zq::shell::FormatIdText(QString::number(zq::listItemData(cmbEmp, emp)), 5);
    u.guserId = txtCardID->text();
    u.gauthType = txtAuthType->text();
    u.gauthority = txtGAuthority->text();
    u.deleteFlag = txtDeleteFlag->text();
    u.registDt = lblRegistDT->text();
    u.refixDt = lblRefixDT->text();
    return u;
}

// ---- register, update, delete -----------------------------------------------------------------

void frmUserMan::cmdRegist_Click()
{
    if (refreshTypedId() && !cmdRegist->isEnabled())
        return; // the typed id belongs to a user: that question was asked
    if (!CheckInput())
        return;
    applyPlaceholder();
    lblRegistDT->setText(zq::shell::TodayText());
    lblRefixDT->setText(zq::shell::TodayText());
    if (!m_dbUserNew->InsertBind())
        failed(this, zq::shell::LoggedFailureText(QStringLiteral("m_user user_id = ") + txtId->text(),
                                                  zq::shell::ReasonOf(*m_dbUserNew), QStringLiteral("登録に失敗しました。")));
    else
        refreshOtherScreens();
    ShowuserList();
    ShowGateUserList();
    m_mode->selectMode(ModeDetail);
}

void frmUserMan::cmdUpdate_Click()
{
    if (refreshTypedId() && !cmdUpdate->isEnabled())
        return;
    if (saveUser())
        refreshOtherScreens();
}

// The update: input checks, the refix date, every column; with changed
// credentials the user's permissions in step are marked in the same unit. A
// failed write says so and shows the stored record again, so nothing unsaved
// can be pushed to the gates.
bool frmUserMan::saveUser(bool credentialsChanged)
{
    if (!CheckInput())
        return false;
    lblRefixDT->setText(zq::shell::TodayText());
    const UserRecord user = shownUser();
    zq::shell::DbReason why;
    if (!(credentialsChanged ? rules().SaveChangedCredentials(user, &why) : rules().Save(user, &why))) {
        failed(this, zq::shell::WithReason(QStringLiteral("更新に失敗しました。"), why.text));
        SetFuncMode();
        ShowuserList();
        return false;
    }
    ShowuserList();
    if (credentialsChanged)
        showMarkedPermits();
    return true;
}

void frmUserMan::cmdDelete_Click()
{
    if (refreshTypedId() && !cmdDelete->isEnabled())
        return;
    const QString blocked = QStringLiteral("通行許可ゲートがある為、削除できません。");
    if (!m_permitRows.isEmpty()) {
        warn(this, blocked);
        return;
    }
    // The permissions on gates not in use are shown, and stay in view when
    // they block the deletion.
    const bool allGates = chbAllGUserList->isChecked();
    auto showAllGates = [this](bool on) {
        chbAllGUserList->setChecked(on);
        chbAllGUserList_Click();
    };
    showAllGates(true);
    if (!m_permitRows.isEmpty()) {
        warn(this, QStringLiteral("未接続ゲートへの通行許可ゲートがある為、削除できません。"));
        return;
    }
    showAllGates(allGates);
    // Rows no list can show (a permission of a user whose department is
    // gone) block it as well: the gates may hold the user.
    if (userPermitCount() > 0) {
        warn(this, blocked);
        return;
    }
    if (zq::msgBox(QStringLiteral("ユーザを削除します。よろしいですか？"), zq::MsgIcon::Information,
                   zq::MsgButtons::YesNo, this)
        != zq::MsgResult::Yes)
        return;
    // The user's permissions, fingers and record go together or not at all.
    zq::shell::DbReason why;
    if (!rules().Delete(txtId->text(), &why)) {
        failed(this, zq::shell::WithReason(QStringLiteral("削除に失敗しました。"), why.text));
        return;
    }
    refreshOtherScreens();
    ClearUserFields();
    ShowuserList();
    showAllGates(allGates);
    SetFuncMode();
    ClearListMark();
}

int frmUserMan::userPermitCount() const
{
    return rules().PermitCount(txtId->text());
}

// ---- authority and authentication type ------------------------------------------------------------

void frmUserMan::opbGAuthority_Click(int Index)
{
    if (!m_authorityMark)
        return;
    m_authorityMark = false;
    const QString authority = Index == 0 ? QStringLiteral("1") : QStringLiteral("2");
    if (authority == txtGAuthority->text())
        return; // clicked the option already selected: nothing changed
    if (!CheckInput()) {
        ShowHiddenFields();
        return;
    }
    txtGAuthority->setText(authority);
    saveUser(true);
}

void frmUserMan::chbAuthType_Click(int Index)
{
    Q_UNUSED(Index);
    if (!m_authTypeMark)
        return;
    m_authTypeMark = false;
    const QString type = QString::number(2 * int(chbAuthType[2]->isChecked()) + int(chbAuthType[1]->isChecked()));
    if (type == txtAuthType->text())
        return;
    if (!CheckInput()) {
        ShowHiddenFields();
        return;
    }
    txtAuthType->setText(type);
    saveUser(true);
    UpdateSendButton();
}

// Every permission of the shown user in step becomes changed (2); those to
// add (1) or remove (3) keep their flag.
void frmUserMan::MarkUserResync()
{
    zq::shell::DbReason why;
    if (!zq::gates::MarkUserResync(txtId->text(), &why))
        failed(this, zq::shell::WithReason(QStringLiteral("更新に失敗しました。"), why.text));
    showMarkedPermits();
}

void frmUserMan::showMarkedPermits()
{
    ShowGateUserList();
    zq::shell::RefreshLoadedScreen(zq::shell::ScreenGates, "ShowGateUserList");
}

// The department and gate screens list users too.
void frmUserMan::refreshOtherScreens()
{
    zq::shell::RefreshLoadedScreen(zq::shell::ScreenDepartments, "ShowEmpUserList");
    zq::shell::RefreshLoadedScreen(zq::shell::ScreenGates, "ShowGateUserList");
}
