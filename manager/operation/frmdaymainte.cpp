#include "manager/operation/frmdaymainte.h"

#include "dbaccess/boundstatement.h"
#include "dbaccess/rdo_cntl.h"
#include "dbaccess/rowreader.h"
#include "dbaccess/vbformat.h"
#include "manager/gates/gatecalls.h"
#include "manager/gates/gatelock.h"
#include "manager/gates/usermailbox.h"
#include "manager/operation/oldlogs.h"
#include "manager/shell/endstop.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/gatejob.h"
#include "manager/shell/shellctrl.h"
#include "manager/shell/shellhooks.h"
#include "manager/shell/srvctrlstore.h"
#include "manager/shell/timersuspend.h"
#include "platform/clock.h"
#include "platform/eventwait.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/noticehold.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Error-log codes of the run's own messages.
constexpr qint32 kGatesFailedCode = 9004;
constexpr qint32 kUnlockFailedCode = 9005;
constexpr qint32 kRunStoppedCode = 9007;
constexpr qint32 kStepFailedCode = 9008;
constexpr qint32 kUserSrvRestartCode = 9010;

// A user service that dies is started again at most this often in one run,
// so that a program that cannot stay up does not hold the night's run.
constexpr int kMaxUserSrvRestarts = 3;

const QString kRunning = QStringLiteral("日次処理実行中... しばらくお待ちください。");
const QString kDone = QStringLiteral("完了しました。");

constexpr qint16 kClockLockSec = 10;
constexpr qint16 kResyncLockSec = 30;
constexpr qint16 kUnlockSec = 60;

bool flagOn(const QLineEdit *field)
{
    return field->text() == QLatin1String("1");
}

// Runs a statement with bound values on the shared connection; throws DbError.
void execBound(const QString &sql, const QVariantList &binds)
{
    rdo_cntl db;
    if (!db.Execute(sql, binds))
        throw zq::db::DbError(zq::db::ErrDatabase, QStringLiteral("データベースに接続できません。"));
}

struct WorkUser
{
    GateUser user;
    int syncFlag = 0;
};

} // namespace

QString frmDayMainte::FailedGatesMessage(const QStringList &gateNames)
{
    QString text = QStringLiteral("日次処理中にエラーが発生しました｡次のゲートの通行許可ユーザを確認してください。");
    for (const QString &name : gateNames)
        text += QStringLiteral("\r\n\tゲート名：") + name;
    return text;
}

frmDayMainte::frmDayMainte(QWidget *parent)
    : SelfClosingDialog(parent)
{
    buildWindow();
    loadSettings();
    m_timStart->start();
}

frmDayMainte::~frmDayMainte() = default;

void frmDayMainte::buildWindow()
{
    setObjectName(QStringLiteral("frmDayMainte"));
    setWindowTitle(QStringLiteral("日次処理"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    m_lblInfo = new QLabel(kRunning, this);
    m_lblInfo->setObjectName(QStringLiteral("lblInfo"));
    m_lblInfo->setAlignment(Qt::AlignCenter);
    m_lblInfo->setMinimumWidth(m_lblInfo->fontMetrics().horizontalAdvance(kRunning) + 16);
    layout->addWidget(m_lblInfo);
    resize(qMax(400, sizeHint().width()), 110);

    // The settings row, held in hidden fields for the whole run.
    auto hidden = [this](const char *name) {
        auto *f = new QLineEdit(this);
        f->setObjectName(QLatin1String(name));
        f->hide();
        return f;
    };
    m_txtLeaveDays = hidden("txtLogqz_leave_days");
    m_txtDayMainteTime = hidden("txtDayMainteTime");
    m_txtSetTimeFlag = hidden("txtSetTimeFlag");
    m_txtDbMainteFlag = hidden("txtDbMainteFlag");
    m_txtGUserMainteFlag = hidden("txtGUserMainteFlag");

    m_timStart = new QTimer(this);
    m_timStart->setObjectName(QStringLiteral("timStart"));
    m_timStart->setSingleShot(true);
    m_timStart->setInterval(1000);
    connect(m_timStart, &QTimer::timeout, this, &frmDayMainte::timStart_Timer);
}

void frmDayMainte::loadSettings()
{
    m_settings = std::make_unique<rdo_cntl>();
    m_settings->letDataSource(QStringLiteral("velmqz_v1.set_mainte"));
    m_settings->SetBind(QStringLiteral("logqz_leave_days"), m_txtLeaveDays, false, true);
    m_settings->SetBind(QStringLiteral("day_mainte_time"), m_txtDayMainteTime);
    m_settings->SetBind(QStringLiteral("set_time_flag"), m_txtSetTimeFlag);
    m_settings->SetBind(QStringLiteral("db_mainte_flag"), m_txtDbMainteFlag);
    m_settings->SetBind(QStringLiteral("guser_mainte_flag"), m_txtGUserMainteFlag);
    m_settings->letWhere(QStringLiteral("mainte_id = 1"));
    try {
        // Without the row every flag stays empty: only the old-log removal
        // runs, and it refuses an unknown retention.
        if (!m_settings->LoadBind(false))
            WriteErrorLog(zq::db::ErrDatabase, QStringLiteral("set_mainte に mainte_id = 1 の行がありません。"));
    } catch (const zq::db::DbError &e) {
        // Reported by the run, whose messages wait for its end.
        m_loadError = e;
    }
}

QString frmDayMainte::StepFailedMessage(const QString &step, const QString &reason)
{
    return reason.isEmpty() ? step : step + QStringLiteral("\r\n") + reason;
}

void frmDayMainte::reportStep(const QString &step, const QString &reason)
{
    WriteErrorLog(kStepFailedCode, QStringLiteral("日次処理：%1 %2").arg(step, reason).trimmed());
    m_closing << StepFailedMessage(step, reason);
}

bool frmDayMainte::stopping()
{
    if (!zq::endAsked())
        return false;
    if (!m_stopLogged) {
        m_stopLogged = true;
        WriteErrorLog(kRunStoppedCode, QStringLiteral("マネージャの終了により日次処理を中断しました。"));
    }
    return true;
}

void frmDayMainte::timStart_Timer()
{
    m_timStart->stop();
    if (m_started)
        return;
    m_started = true;
    {
        // Every message of the run waits for its end.
        zq::NoticeHold hold;
        RunDayMainte();
    }
    finish();
}

void frmDayMainte::RunDayMainte()
{
    zq::shell::GateJobGuard job(zq::shell::GateJobGuard::Nest, QStringLiteral("日次処理"));
    if (m_loadError)
        reportStep(QStringLiteral("日次処理の設定を読み込めませんでした。"), m_loadError->text());
    {
        // 1. Supervision off (counted: on again only when every holder lets go).
        zq::shell::MainTimerSuspension supervisionOff(zq::shell::MainTimer::Supervision);

        // 2. Old logs, always, with the retention loaded when the window opened.
        QString why;
        if (DeleteOldLogs(m_txtLeaveDays->text(), &why) != OldLogsResult::Deleted)
            reportStep(QStringLiteral("古いログの削除に失敗しました。"), why);

        // Once the manager is ending the run stops at its next wait: the
        // steps below neither start nor go on.
        // 3. Gate clocks.
        if (!stopping() && flagOn(m_txtSetTimeFlag))
            SetAllGateTime();

        // 4. Users of the gates, then the open screens' lists.
        if (!stopping() && flagOn(m_txtGUserMainteFlag)) {
            ResyncGateUsers();
            zq::shell::RefreshLoadedScreen(zq::shell::ScreenUsers, "ShowGateUserList");
            zq::shell::RefreshLoadedScreen(zq::shell::ScreenGates, "ShowGateUserList");
        }

        // 5. Compaction with both services stopped and started again.
        if (!stopping() && flagOn(m_txtDbMainteFlag))
            CompactDatabase();

        // 6.
        m_lblInfo->setText(kDone);
        m_lblInfo->repaint();
        zq::processEvents();
    } // 7. Supervision on again.

    // A manager that ends shows nothing more; the error log has it all.
    if (stopping())
        return;
    // Each failed step in its own closing message, in the order of the run.
    for (const QString &text : std::as_const(m_closing))
        zq::msgBox(text, zq::MsgIcon::Critical, zq::MsgButtons::Ok, this);
}

QList<frmDayMainte::Gate> frmDayMainte::gatesInUse()
{
    QList<Gate> gates;
    try {
        // In gate id order, so the run visits the gates the way the lists show them.
        zq::db::RowReader q(zq::db::SharedConnection(), QStringLiteral("SELECT gate_id, gate_name, ip_addr, port_no FROM m_gate "
                                                       "WHERE use_flag = 1 ORDER BY gate_id"));
        while (q.next()) {
            gates.append({zq::db::formatPattern(q.text(0), QStringLiteral("00000")), q.text(1), q.text(2),
                          q.text(3)});
        }
        q.finish();
    } catch (const zq::db::DbError &e) {
        reportStep(QStringLiteral("ゲートの一覧を読み込めませんでした。"), e.text());
    }
    return gates;
}

void frmDayMainte::SetAllGateTime()
{
    // Failures are silent: a gate that was busy or unreachable keeps its clock.
    for (const Gate &g : gatesInUse()) {
        zq::processEvents();
        if (stopping())
            return;
        if (!WaitLockGate(g.id, kClockLockSec))
            continue;
        SetGateTime(g.ip, g.port);
        WaitUnlockGate(g.id, kUnlockSec);
    }
}

void frmDayMainte::ResyncGateUsers()
{
    for (const Gate &g : gatesInUse()) {
        zq::processEvents();
        if (stopping())
            break;
        // A gate the log service holds is left for another night, unnamed.
        if (!WaitLockGate(g.id, kResyncLockSec))
            continue;
        bool ok = false;
        // A user service found dead is started again and the same gate done
        // again from its clean-up; the gate is named only when it failed.
        do {
            try {
                ok = ResyncGate(g);
            } catch (const zq::db::DbError &e) {
                ok = false;
                WriteErrorLog(e.number(), QStringLiteral("日次処理[%1]：%2").arg(g.id, e.text()));
            }
        } while (!ok && !zq::endAsked() && RestartGoneUserService(g));
        // Stopped by the end: what was not sent stays pending, unnamed.
        if (!ok && !zq::endAsked())
            m_failedGates.append(g.name);
        if (!WaitUnlockGate(g.id, kUnlockSec)) {
            WriteErrorLog(kUnlockFailedCode, GateUnlockFailedText() + QStringLiteral("[%1]").arg(g.id));
            if (!zq::endAsked())
                zq::msgBox(GateUnlockFailedText(), zq::MsgIcon::Critical, zq::MsgButtons::Ok, this);
        }
    }
    if (!m_failedGates.isEmpty()) {
        const QString text = FailedGatesMessage(m_failedGates);
        WriteErrorLog(kGatesFailedCode, QString(text).replace(QStringLiteral("\r\n\t"), QStringLiteral(" ")));
        m_closing << text;
    }
}

bool frmDayMainte::RestartGoneUserService(const Gate &g)
{
    // Only a process known to have ended: a service that is merely slow or
    // refuses the gate's requests is not started over.
    if (zq::shell::serviceLauncher().mayAnswer(zq::shell::SrvId::User) || m_userSrvRestarts >= kMaxUserSrvRestarts)
        return false;
    ++m_userSrvRestarts;
    WriteErrorLog(kUserSrvRestartCode,
                  QStringLiteral("ユーザー管理サーバが停止していたため起動し直し、ゲート[%1]の処理をやり直します。")
                      .arg(g.id));
    QString why;
    if (!zq::shell::StartSrvAfterStatusQuery(zq::shell::SrvId::User, &why))
        return false;
    zq::shell::SetUserSrvStartTime(zq::now());
    return true;
}

bool frmDayMainte::ResyncGate(const Gate &g)
{
    // Every user in step with the gate is marked pending before the purge
    // takes them off it, and cleared as each is sent again: a run that stops
    // part-way leaves the rest pending for the next push, not marked as
    // being on a gate they are no longer on.
    execBound(QStringLiteral("UPDATE t_gate_permit SET sync_flag = 1 WHERE gate_id = ? AND use_flag = 1 "
                             "AND sync_flag = 0 AND user_id IN (SELECT user_id FROM v_gate_user_list "
                             "WHERE gate_id = ?)"),
              {g.id, g.id});

    if (!SendGateCleanupRequest(g.ip, g.port))
        return false;

    QList<WorkUser> users;
    {
        zq::db::RowReader q(zq::db::SharedConnection(),
                            QStringLiteral("SELECT user_id, guser_id, gauthority, gauth_type, sync_flag FROM "
                                           "v_gate_user_list WHERE gate_id = ? ORDER BY user_id ASC"),
                            {g.id});
        while (q.next()) {
            WorkUser w;
            w.user.user_id = zq::db::formatPattern(q.text(0), QStringLiteral("0000000000"));
            w.user.guser_id = q.text(1);
            w.user.gauthority = qint16(q.text(2).toInt());
            w.user.gauth_type = qint16(q.text(3).toInt());
            w.syncFlag = q.text(4).toInt();
            users.append(w);
        }
        q.finish();
    }

    const QString permit = QStringLiteral("gate_id = ? AND user_id = ?");
    for (const WorkUser &w : users) {
        zq::processEvents();
        const QVariantList key{g.id, w.user.user_id};
        if (!SendGateUserRequest(3, g.ip, g.port, w.user, false))
            return false;
        if (w.syncFlag == 3) {
            // Removal was pending: the user stays off the gate.
            execBound(QStringLiteral("DELETE FROM t_gate_permit WHERE ") + permit, key);
            continue;
        }
        execBound(QStringLiteral("UPDATE t_gate_permit SET sync_flag = 1 WHERE ") + permit, key);
        if (!SendGateUserRequest(1, g.ip, g.port, w.user, false))
            return false;
        execBound(QStringLiteral("UPDATE t_gate_permit SET sync_flag = 0 WHERE ") + permit, key);
    }
    return true;
}

void frmDayMainte::CompactDatabase()
{
    // Nobody else may have the file open: both services stop first.
    zq::shell::SendSrvExit();
    // An end that came meanwhile has stopped them for good.
    if (stopping())
        return;
    try {
        // Its result is not examined: the services start again in any case.
        rdo_cntl db;
        db.CompactDB();
    } catch (const zq::db::DbError &e) {
        reportStep(QStringLiteral("データベースの最適化に失敗しました。"), e.text());
    }
    // Each service is started once it has a status query waiting, never over
    // its stop request, which it would read and quit.
    for (const zq::shell::SrvId srv : {zq::shell::SrvId::Log, zq::shell::SrvId::User}) {
        QString why;
        if (!zq::shell::StartSrvAfterStatusQuery(srv, &why) && !stopping())
            reportStep(zq::shell::ServiceCaption(srv) + QStringLiteral("を起動できませんでした。"), why);
    }
    // Its first two minutes start again for the supervision.
    zq::shell::SetUserSrvStartTime(zq::now());
}
