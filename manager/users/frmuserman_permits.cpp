// frmUserMan: the gates the shown user may pass, granting and marking them,
// and the push of the user's pending permissions to the gates.
#include "manager/users/frmuserman.h"

#include "dbaccess/dblogin.h"
#include "dbaccess/rdo_cntl.h"
#include "manager/gates/gatewait.h"
#include "manager/gates/permitpush.h"
#include "manager/shell/dbfailure.h"
#include "manager/shell/endstop.h"
#include "manager/shell/gatejob.h"
#include "manager/shell/handlerguard.h"
#include "manager/shell/quilloctrl.h"
#include "manager/shell/settinginfo.h"
#include "manager/shell/shellhooks.h"
#include "manager/shell/mainwindowfreeze.h"
#include "manager/users/pickers/frmassist.h"
#include "manager/users/usermessages.h"
#include "platform/ui/flexgrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using namespace zq::users;

namespace {

// Columns of the permission list.
enum PermitCol { ColGateId = 0, ColSyncDisp = 5, ColSyncFlag = 6, ColIpAddr = 7, ColPortNo = 8, ColCount = 9 };

} // namespace

void frmUserMan::setUpPermitGrid()
{
    m_dbGateUser = std::make_unique<rdo_cntl>();
    m_dbGateUser->letDataSource(QStringLiteral("velmqz_v1.v_gate_user_list4"));
    bool first = true;
    for (const char *field : {"gate_id", "zone_name", "gate_name", "gauthority_name", "gauth_type_name", "sync_disp",
                              "sync_flag", "ip_addr", "port_no"}) {
        m_dbGateUser->SetField(QString::fromLatin1(field), first ? QStringLiteral("00000") : QString(), first, first);
        first = false;
    }
    m_dbPermit = std::make_unique<rdo_cntl>();
    m_dbPermit->letDataSource(QStringLiteral("velmqz_v1.t_gate_permit"));

    const QStringList heads{QStringLiteral("ゲートID"), QStringLiteral("ゾーン"), QStringLiteral("ゲート名"),
                            QStringLiteral("ゲート権限"), QStringLiteral("認証モード"), QStringLiteral("反映"),
                            QString(), QString(), QString()};
    const int widths[] = {70, 80, 100, 76, 84, 66};
    msfUserGateList->setCols(ColCount);
    msfUserGateList->setRows(1);
    msfUserGateList->setFixedRows(1);
    msfUserGateList->setFixedCols(0);
    for (int c = 0; c < ColCount; ++c) {
        msfUserGateList->setTextMatrix(0, c, heads[c]);
        msfUserGateList->setColWidth(c, c < ColSyncFlag ? widths[c] : 0);
    }
    if (g_SettingInfo) {
        g_SettingInfo->letSectionName(QStringLiteral("frmUserMan2"));
        g_SettingInfo->GetMsfInfo(msfUserGateList);
    }
    for (int c = 0; c < ColCount; ++c) {
        const bool left = c == 1 || c == 2;
        msfUserGateList->setColAlignment(c, (left ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
        if (c >= ColSyncFlag) // hidden, whatever the saved layout says
            msfUserGateList->setColWidth(c, 0);
    }
    FitGridColumns(msfUserGateList,
                   {typical::kId5, {}, {}, typical::kAuthority, typical::kAuthType, typical::kSyncStatus}, {2, 1});
}

void frmUserMan::ShowGateUserList()
{
    if (!m_dbGateUser)
        return;
    m_dbGateUser->letWhere(QStringLiteral("user_id = ") + zq::db::sqlQuote(txtId->text()));
    if (!chbAllGUserList->isChecked())
        m_dbGateUser->letWhereS(QStringLiteral("gate_use_flag = 1"));
    m_dbGateUser->letOrder(QStringLiteral("gate_id asc"));
    m_permitRows.clear();
    m_dbGateUser->LoadGrid(msfUserGateList);
    m_permitRows = GridRecords(msfUserGateList);
    msfUserGateList->setRow(0);
    ShowCardState();
    UpdateSendButton();
}

void frmUserMan::UpdateSendButton()
{
    cmdSendGUser->setEnabled(false);
    if (chbAllGUserList->isChecked() || m_mode->mode() != zq::shell::ModeDetail)
        return;
    cmdSendGUser->setEnabled(zq::gates::AnyPermitPending(m_permitRows, ColSyncDisp));
}

void frmUserMan::chbAllGUserList_Click()
{
    ShowGateUserList();
    paintAllGatesBox();
}

void frmUserMan::paintAllGatesBox()
{
    if (chbAllGUserList->isChecked())
        SetBackColor(chbAllGUserList, 0xC0E0FF); // RGB 255,224,192
    else
        SetBackColor(chbAllGUserList, qint32(zq::bgrFromColor(QApplication::palette().color(QPalette::Button))));
}

// ---- granting and marking ------------------------------------------------------------

void frmUserMan::cmdAddUseGate_Click()
{
    if (txtAuthType->text() == QLatin1String("0")) {
        warn(this, QStringLiteral("認証方法を選択してください。"));
        return;
    }
    zq::pickers::Picker &picker = zq::pickers::frmGateAssist();
    picker.g_SearchWhere = QStringLiteral("use_flag = 1"); // gates in use only
    zq::pickers::RunPicker(picker, this, QStringLiteral(" ゲート選択補助（接続中のゲート）"));
}

void frmUserMan::GATE_SetGateId(const QString &gate_id)
{
    if (!zq::gates::PermitToAdd(*m_dbPermit, txtId->text(), gate_id))
        failed(this, zq::shell::WithReason(QStringLiteral("登録に失敗しました。"), zq::shell::ReasonOf(*m_dbPermit).text));
    ShowGateUserList();
    UpdateSendButton();
    zq::shell::RefreshLoadedScreen(zq::shell::ScreenGates, "ShowGateUserList");
}

void frmUserMan::cmdDeleteUseGate_Click()
{
    const QList<QStringList> chosen = SelectedGridRecords(msfUserGateList, m_permitRows);
    if (chosen.isEmpty())
        return;
    for (const QStringList &record : chosen) {
        if (!zq::gates::MarkPermitForRemoval(*m_dbPermit, txtId->text(), record.value(ColGateId)))
            failed(this, zq::shell::WithReason(QStringLiteral("削除に失敗しました。"), zq::shell::ReasonOf(*m_dbPermit).text));
    }
    ShowGateUserList();
    UpdateSendButton();
    zq::shell::RefreshLoadedScreen(zq::shell::ScreenGates, "ShowGateUserList");
}

// ---- the push ----------------------------------------------------------------------------------

// Row by row, each under its own gate's lock, so the log service may visit a
// gate between two rows. The whole push is one gate job: a daily run that
// comes due meanwhile waits until it is over.
void frmUserMan::cmdSendGUser_Click()
{
    zq::shell::GateJobGuard job(zq::shell::GateJobGuard::Nest, QStringLiteral("frmUserMan"));
    // The main window and the supervision are given back however the push ends.
    zq::shell::MainWindowFreeze freeze(zq::shell::MainWindowFreeze::StopSupervision);
    cmdSendGUser->setEnabled(false);
    if (!zq::gates::UserServiceReady(this)) {
        UpdateSendButton();
        return;
    }

    GateUser user;
    user.user_id = txtId->text();
    user.guser_id = txtCardID->text();
    user.gauthority = qint16(txtGAuthority->text().toInt());
    user.gauth_type = qint16(txtAuthType->text().toInt());
    const QList<QStringList> rows = m_permitRows; // as loaded; nothing is read again
    zq::shell::RunGuarded(this, [&] {
        zq::shell::EndStop end(QStringLiteral("ユーザ管理：ゲートに反映"), QStringLiteral("件"),
                               QStringLiteral("処理済み"), int(rows.size()));
        for (int i = 0; i < rows.size(); ++i) {
            if (end.stops(i))
                break;
            const QStringList &r = rows.at(i);
            zq::gates::PermitRow p;
            p.gateId = r.value(ColGateId);
            p.ip = r.value(ColIpAddr);
            p.port = r.value(ColPortNo);
            p.user = user;
            p.syncFlag = r.value(ColSyncFlag).toInt();
            const zq::gates::PushOutcome outcome = zq::gates::PushPermitUnderLock(p, true, this);
            if (outcome == zq::gates::PushOutcome::Failed) {
                end.stops(i); // a request the end withdrew is logged as the end's stop
                break;        // the request has said why; the rows below stay pending
            }
            if (outcome == zq::gates::PushOutcome::Sent) {
                msfUserGateList->setTextMatrix(i + msfUserGateList->FixedRows(), ColSyncDisp, zq::gates::InStepText());
                zqgates::letEventsThrough();
                zqgates::letEventsThrough();
            }
            // A gate whose lock was not obtained, or that did not answer the
            // connection test, keeps its row pending; the next row follows.
        }
    });
    zq::shell::RunGuarded(this, [this] {
        ShowGateUserList();
        UpdateSendButton();
        zq::shell::RefreshLoadedScreen(zq::shell::ScreenGates, "ShowGateUserList");
    });
}
