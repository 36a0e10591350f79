/*
 * Sets the clock of every gate in use, one after another, and shows the outcome in the last column
 * of a grid. The constructor loads the gates and keeps their records in m_rows before the start is
 * offered; runJob then takes ids and addresses from those records and writes only the outcome to
 * the grid. Each gate is locked, set and released before its row is marked, and the operator can
 * end the run between gates.
 */
#include "manager/gates/frmik_gtime.h"

#include "dbaccess/rdo_cntl.h"
#include "manager/gates/gatecalls_p.h"
#include "manager/gates/gatelock_p.h"
#include "manager/gates/gatewait.h"
#include "manager/shell/endstop.h"
#include "manager/shell/handlerguard.h"
#include "manager/shell/quilloctrl.h"
#include "platform/ui/flexgrid.h"

#include <QLineEdit>

namespace {
// Positions in the records as well as in the grid, so they depend on the order of the SetField
// calls in the constructor.
enum Col { ColGateId = 1, ColIpAddr = 3, ColPortNo = 4, ColResult = 5 };
} // namespace

frmIK_GTime::frmIK_GTime(QWidget *parent)
    : BatchGateDialog("frmIK_GTime", QStringLiteral("ゲートに日時を設定"), "msfGateList", parent)
{
    resize(680, 400);
    setUpGrid({QStringLiteral("ゾーン"), QStringLiteral("ゲートＩＤ"), QStringLiteral("ゲート名"),
               QStringLiteral("IPアドレス"), QStringLiteral("PORT番号"), QStringLiteral("結果")},
              {120, 80, 130, 120, 80, 70});
    for (int c = 0; c <= ColResult; ++c) {
        const bool centred = c == ColGateId || c == ColResult;
        grid()->setColAlignment(c, (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    zq::shell::RunGuarded(this, [this] {
        rdo_cntl list;
        list.letDataSource(QStringLiteral("velmqz_v1.m_gate"));
        // Disabled gates are left out, including those frmGateMan switched off after a failed
        // connection.
        list.letWhere(QStringLiteral("use_flag = 1"));
        list.letOrder(QStringLiteral("gate_id"));
        list.SetField(QStringLiteral("zone_name"), QString(), false, true);
        list.SetField(QStringLiteral("gate_id"), QStringLiteral("00000"));
        list.SetField(QStringLiteral("gate_name"));
        list.SetField(QStringLiteral("ip_addr"));
        list.SetField(QStringLiteral("port_no"));
        // An empty field keeps the place of column 5, so the grid has a result cell that no
        // database column fills.
        list.SetField(QString()); // 結果, filled by the job
        list.LoadGrid(grid());
        // Taken only after the load has returned, so a load that throws leaves m_rows untouched.
        m_rows = GridRecords(grid());
    });
    offerStart();
}

void frmIK_GTime::runJob()
{
    txtUseFlagMsg->setText(QStringLiteral("時計あわせ実行中・・・"));
    // Gives the window a chance to draw the text before the first gate takes up the thread.
    zqgates::letEventsThrough();
    zq::shell::EndStop end(windowTitle(), QStringLiteral("ゲート"), QStringLiteral("処理済み"), int(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i) {
        if (stopBeforeRow(end, i))
            break;
        const QString gateId = m_rows.at(i).value(ColGateId);
        bool clockSet = false;
        {
            // Lock, clock and release as one gate call.
            zqgates::ChannelScope scope("frmIK_GTime");
            // The order matters: without the channel no lock is tried, and without the lock
            // neither clock nor release is called.
            if (scope.entered() && zqgates::waitLockGate(gateId, zqgates::gatePauses().lockWaitSec)) {
                // A refused clock is a failure: the gate keeps its wrong time.
                clockSet = zqgates::setGateTime(m_rows.at(i).value(ColIpAddr), m_rows.at(i).value(ColPortNo));
                // Released whether or not the clock was accepted, since the lock was gained either
                // way.
                zqgates::waitUnlockGate(gateId, zqgates::gatePauses().releaseWaitSec);
            }
        }
        // A gate the end kept the job from is not done: it keeps no mark.
        if (!clockSet && end.stops(i))
            break;
        // A gate whose clock was set gets its mark even if the end was asked for meanwhile; the
        // next pass then stops the loop.
        grid()->setTextMatrix(i + grid()->FixedRows(), ColResult,
                              clockSet ? QStringLiteral("完了") : QStringLiteral("失敗"));
    }
    txtUseFlagMsg->setText(QStringLiteral("時計あわせを完了しました。"));
}
