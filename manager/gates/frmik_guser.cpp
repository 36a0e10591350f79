/*
 * Loads the pending permissions of gates in use into a grid once, keeps a text copy of the rows in
 * m_rows, and on start pushes them one by one to their gates. The constructor fills both before it
 * offers the start. runJob takes its data from m_rows and uses the grid just to show each row's
 * result, so the order of m_rows and of the grid rows has to stay the same. Saving the layout and
 * releasing the query happen in unload, reached from done and from the destructor.
 */
#include "manager/gates/frmik_guser.h"

#include "dbaccess/rdo_cntl.h"
#include "manager/gates/gatewait.h"
#include "manager/gates/permitpush.h"
#include "manager/shell/endstop.h"
#include "manager/shell/handlerguard.h"
#include "manager/shell/public.h"
#include "manager/shell/quilloctrl.h"
#include "manager/shell/settinginfo.h"
#include "manager/shell/shellhooks.h"
#include "platform/ui/flexgrid.h"

#include <QLineEdit>

namespace {

// Each column number is both the position of a field in the constructor's list and the index into
// a row of m_rows. Moving a field there without changing its number here would send the wrong
// value to a gate. Columns from ColGUserId on are hidden but still read by runJob.
enum Col {
    ColGateId = 1,
    ColUserId = 3,
    ColSyncDisp = 8,
    ColGUserId = 9,
    ColGAuthority = 10,
    ColGAuthType = 11,
    ColSyncFlag = 12,
    ColIpAddr = 13,
    ColPortNo = 14,
    ColCount = 15,
};

const QString kForm = QStringLiteral("frmIK_GUser");

} // namespace

frmIK_GUser::frmIK_GUser(QWidget *parent)
    : BatchGateDialog("frmIK_GUser", QStringLiteral("ゲートにユーザを反映"), "msfGateUserList", parent)
{
    resize(900, 480);
    setUpGrid({QStringLiteral("ゾーン"), QStringLiteral("ゲートＩＤ"), QStringLiteral("ゲート名"),
               QStringLiteral("ユーザID"), QStringLiteral("ユーザ名"), QStringLiteral("所属部署"),
               QStringLiteral("管理権限"), QStringLiteral("認証種別"), QStringLiteral("反映"), QString(), QString(),
               QString(), QString(), QString(), QString()},
              {110, 80, 110, 100, 110, 110, 70, 90, 60});
    for (int c = 0; c < ColCount; ++c) {
        const bool centred = c == ColGateId || c == ColUserId || c >= 6;
        grid()->setColAlignment(c, (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    if (g_SettingInfo) {
        g_SettingInfo->letSectionName(kForm);
        g_SettingInfo->GetMsfInfo(grid());
    }
    // Hidden after GetMsfInfo has had the grid, so that these zero widths are the last ones set.
    for (int c = ColGUserId; c < ColCount; ++c)
        grid()->setColWidth(c, 0);

    m_dbList = std::make_unique<rdo_cntl>();
    m_dbList->letDataSource(QStringLiteral("velmqz_v1.v_gate_user_list4"));
    m_dbList->letWhere(QStringLiteral("sync_flag <> 0"));
    m_dbList->letWhereS(QStringLiteral("gate_use_flag <> 0"));
    m_dbList->letOrder(QStringLiteral("zone_name, gate_id, user_id ASC"));
    int i = 0;
    for (const char *field : {"zone_name", "gate_id", "gate_name", "user_id", "user_name", "emp_name",
                              "gauthority_name", "gauth_type_name", "sync_disp", "guser_id", "gauthority",
                              "gauth_type", "sync_flag", "ip_addr", "port_no"}) {
        const QString format = i == ColGateId ? QStringLiteral("00000")
                               : i == ColUserId ? QStringLiteral("0000000000")
                                                : QString();
        m_dbList->SetField(QString::fromLatin1(field), format, false, i == 0);
        ++i;
    }
    // Set before the load, so that unload still saves the layout and frees m_dbList when the load
    // breaks off; m_rows then stays empty.
    m_loaded = true;
    zq::shell::RunGuarded(this, [this] {
        m_dbList->LoadGrid(grid());
        m_rows = GridRecords(grid());
    });
    offerStart();
}

frmIK_GUser::~frmIK_GUser()
{
    unload();
}

void frmIK_GUser::done(int r)
{
    unload();
    BatchGateDialog::done(r);
}

void frmIK_GUser::unload()
{
    // The destructor comes here again after done; the flag makes that second call do nothing.
    if (!m_loaded)
        return;
    m_loaded = false;
    if (g_SettingInfo) {
        g_SettingInfo->letSectionName(kForm);
        g_SettingInfo->SetMsfInfo(grid());
    }
    m_dbList.reset();
}

void frmIK_GUser::runJob()
{
    if (!zq::gates::UserServiceReady(this)) {
        // Nothing was sent: the job can be started again once the service answers.
        txtUseFlagMsg->setText(zq::gates::UserServiceSilentText());
        offerStart();
        return;
    }
    txtUseFlagMsg->setText(QStringLiteral("処理中・・・"));
    zqgates::letEventsThrough();
    bool skipped = false;
    zq::shell::EndStop end(windowTitle(), QStringLiteral("件"), QStringLiteral("処理済み"), int(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i) {
        if (stopBeforeRow(end, i))
            break;
        const QStringList &r = m_rows.at(i);
        zq::gates::PermitRow p;
        p.gateId = r.value(ColGateId);
        p.ip = r.value(ColIpAddr);
        p.port = r.value(ColPortNo);
        p.user.user_id = r.value(ColUserId);
        p.user.guser_id = r.value(ColGUserId);
        // toInt gives 0 for a missing or non-numeric cell, so bad text arrives as 0, not as an
        // error.
        p.user.gauthority = qint16(r.value(ColGAuthority).toInt());
        p.user.gauth_type = qint16(r.value(ColGAuthType).toInt());
        p.syncFlag = r.value(ColSyncFlag).toInt();
        const zq::gates::PushOutcome outcome = zq::gates::PushPermitUnderLock(p, false, this);
        // Records are counted without the header: with one fixed row, record 0 is grid row 1.
        const int row = i + grid()->FixedRows();
        if (outcome == zq::gates::PushOutcome::InStep)
            continue;
        if (outcome == zq::gates::PushOutcome::Sent) {
            grid()->setTextMatrix(row, ColSyncDisp, zq::gates::InStepText());
            continue;
        }
        // Not sent because the end came: the row stays pending, unmarked.
        if (end.stops(i)) {
            m_stop = -1;
            break;
        }
        // Not sent: the row stays pending in the database and says so here.
        grid()->setTextMatrix(row, ColSyncDisp, QStringLiteral("失敗"));
        if (outcome == zq::gates::PushOutcome::Failed) {
            // The request has said why; the rows after it stay pending.
            m_stop = -1;
            break;
        }
        // The gate's lock was not obtained: the job goes on with the next row.
        skipped = true;
    }
    // A stop outranks a skip: if row 2 was skipped and row 5 ended the run, the text is "中止しました。"
    // and the skip shows just in its own row.
    txtUseFlagMsg->setText(m_stop != 0 ? QStringLiteral("中止しました。")
                           : skipped   ? QStringLiteral("終了しました。反映できなかったユーザがあります。")
                                       : QStringLiteral("完了しました。"));
    // Also done after a stop, since rows before it may already have been sent.
    zq::shell::RefreshLoadedScreen(zq::shell::ScreenUsers, "ShowGateUserList");
    zq::shell::RefreshLoadedScreen(zq::shell::ScreenGates, "ShowGateUserList");
}
