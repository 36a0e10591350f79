/*
 * Runs the start-up check in a window of its own: the automatic log file, the removal of old logs,
 * a connection test of each gate in use, and last the start of the services. The constructor only
 * builds the window and starts a one-second timer; the work happens in timStart_Timer(), one step
 * after the other. Most of what touches gates, dialogs and services goes through a replaceable set
 * of calls held in one static object, and effectiveCalls() fills its gaps with the real functions.
 * Database errors in the steps written here are logged and do not stop the start.
 */
#include "manager/operation/frmstartchk.h"

#include "dbaccess/rdo_cntl.h"
#include "manager/gates/gatecalls.h"
#include "manager/gates/gatelock.h"
#include "manager/logs/autologfile.h"
#include "manager/logs/frmst_autolog.h"
#include "manager/operation/oldlogs.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/gatejob.h"
#include "manager/shell/shellctrl.h"
#include "manager/shell/shellhooks.h"
#include "manager/shell/srvctrlstore.h"
#include "manager/shell/timersuspend.h"
#include "platform/eventwait.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/modalwait.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The order must agree with the headers in GateListFormat() and, for the first three, with the
// fields that TestGates() loads. The result column has no field and is filled in by the test.
enum GateCol { ColGateId = 0, ColIpAddr = 1, ColPort = 2, ColResult = 3 };

// A static inside the function is created at its first use and shared by all instances of the
// dialog.
frmStartChk::Calls &callsRef()
{
    static frmStartChk::Calls calls;
    return calls;
}

// The registered call, or the real one when none is registered.
frmStartChk::Calls effectiveCalls()
{
    // Works on a copy, so the defaults filled in below do not enter the registered set and a later
    // setCalls() is still seen at the next call.
    frmStartChk::Calls c = callsRef();
    if (!c.waitLockGate)
        c.waitLockGate = [](const QString &id, qint16 s) { return WaitLockGate(id, s); };
    if (!c.waitUnlockGate)
        c.waitUnlockGate = [](const QString &id, qint16 s) { return WaitUnlockGate(id, s); };
    if (!c.testGateConnection)
        c.testGateConnection = [](const QString &ip, const QString &port) { return TestGateConnection(ip, port); };
    if (!c.gateErrorDialog)
        c.gateErrorDialog = [](const QString &id, QWidget *parent) { zq::shell::ShowGateErrorDialog(id, parent); };
    if (!c.autoLogSettings) {
        c.autoLogSettings = [](QWidget *parent) {
            frmST_AutoLog dlg(parent);
            zq::ui::execDialog(dlg);
        };
    }
    if (!c.startServices) {
        c.startServices = [] {
            QString error;
            // A failure goes to the error log only; no message holds up the start.
            if (!zq::shell::PostStatusQueriesAndStartServices(&error))
                WriteErrorLog(zq::db::ErrDatabase, QStringLiteral("t_srv_ctrl: ") + error);
        };
    }
    return c;
}

void logDbError(const zq::db::DbError &e)
{
    WriteErrorLog(e.number(), e.text());
}

} // namespace

void frmStartChk::setCalls(const Calls &calls)
{
    // Replaces the whole set. A member left empty falls back to the real function, so a
    // default-made Calls undoes every replacement.
    callsRef() = calls;
}

QString frmStartChk::GateListFormat()
{
    return QStringLiteral("ゲートＩＤ|IPアドレス       |Port番号|^結果  ");
}

frmStartChk::frmStartChk(QWidget *parent)
    : SelfClosingDialog(parent)
{
    buildWindow();
    // The check starts from the event loop and not from the constructor, which gives the caller
    // time to show the window first.
    m_timStart->start();
}

frmStartChk::~frmStartChk() = default;

void frmStartChk::buildWindow()
{
    setObjectName(QStringLiteral("frmStartChk"));
    setWindowTitle(QStringLiteral("ZQ-VELM 検査"));

    auto *layout = new QVBoxLayout(this);
    m_label1 = new QLabel(QStringLiteral("起動処理を実行しております。 しばらくお待ちください。"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(m_label1);
    m_lblInfo = new QLabel(this);
    m_lblInfo->setObjectName(QStringLiteral("lblInfo"));
    layout->addWidget(m_lblInfo);

    m_msfGateList = new zq::FlexGrid(this);
    m_msfGateList->setObjectName(QStringLiteral("msfGateList"));
    applyGridFormat();
    layout->addWidget(m_msfGateList, 1);
    resize(480, 320);

    m_timStart = new QTimer(this);
    m_timStart->setObjectName(QStringLiteral("timStart"));
    m_timStart->setSingleShot(true);
    m_timStart->setInterval(1000);
    connect(m_timStart, &QTimer::timeout, this, &frmStartChk::timStart_Timer);
}

void frmStartChk::applyGridFormat()
{
    // Columns are separated by "|"; "^" centres a column. The header's own
    // spaces give the column its width, as the format text intends.
    const QStringList cols = GateListFormat().split(QLatin1Char('|'));
    zq::FlexGrid *g = m_msfGateList;
    g->setCols(int(cols.size()));
    g->setFixedCols(0);
    g->setRows(1);
    g->setFixedRows(1);
    const QFontMetrics fm(g->font());
    for (int c = 0; c < cols.size(); ++c) {
        // For "^結果  " the mark is removed and the column centred, the width is measured with the
        // two trailing spaces still there, and the header is shown trimmed as "結果".
        QString text = cols[c];
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
        if (text.startsWith(QLatin1Char('^'))) {
            align = Qt::AlignHCenter | Qt::AlignVCenter;
            text.remove(0, 1);
        }
        g->setColAlignment(c, align);
        g->setColWidth(c, fm.horizontalAdvance(text) + 16);
        g->setTextMatrix(0, c, text.trimmed());
    }
}

void frmStartChk::timStart_Timer()
{
    m_timStart->stop();
    // The steps below process events while they run, so the flag makes sure that a second call
    // cannot start the check again.
    if (m_started)
        return;
    m_started = true;

    // Supervision and the daily trigger start only after the check; a dialog
    // shown meanwhile resumes only its own suspension.
    zq::shell::MainTimerSuspension timers(zq::shell::AllMainTimers);
    // Deferred gate work (the daily run) waits until the check is done.
    zq::shell::GateJobGuard job(zq::shell::GateJobGuard::Nest, QStringLiteral("起動処理"));

    // Each step goes on whatever the one before it did; the check always ends
    // with the service start.
    CheckAutoLogFile();

    m_lblInfo->setText(QStringLiteral("古いログの消去中．．．"));
    // setText() only schedules a redraw, and the step that follows may keep the event loop
    // waiting. Painting at once puts the message on the screen before the work begins.
    m_lblInfo->repaint();
    zq::processEvents();
    DeleteOldLogs();

    m_lblInfo->setText(QStringLiteral("ゲートへの接続テスト実行中．．．"));
    m_lblInfo->repaint();
    zq::processEvents();
    TestGates();

    StartServices();

    // Still inside the scope of both guards: they are released when the method returns, the gate
    // job first and the timers after it.
    finish();
}

void frmStartChk::CheckAutoLogFile()
{
    QString mode;
    QString path;
    try {
        rdo_cntl db;
        db.letDataSource(QStringLiteral("velmqz_vb.t_autolog_info"));
        db.letWhere(QStringLiteral("id = 1"));
        mode = db.GetData(QStringLiteral("log_mode")).toString().trimmed();
        bool numeric = false;
        const double m = mode.toDouble(&numeric);
        // " 0 " and "0.0" count as off as well. An empty or non-numeric mode does not, so the path
        // is still checked.
        if (numeric && m == 0)
            return; // no automatic log file: nothing to open
        path = db.GetData(QStringLiteral("file_path")).toString();
    } catch (const zq::db::DbError &e) {
        // With the settings unreadable there is nothing to judge, so the operator is not sent to
        // the settings dialog.
        logDbError(e);
        return;
    }
    if (zq::logs::AutoLogFileUsable(path))
        return;
    zq::msgBox(QStringLiteral("「ログの自動出力」設定を確認して下さい。"), zq::MsgIcon::Critical,
               zq::MsgButtons::Ok, this);
    // The settings dialog is shown once; the start goes on however it closes.
    effectiveCalls().autoLogSettings(this);
}

void frmStartChk::TestGates()
{
    zq::FlexGrid *g = m_msfGateList;
    try {
        rdo_cntl db;
        db.letDataSource(QStringLiteral("velmqz_v1.m_gate"));
        db.SetField(QStringLiteral("gate_id"), QStringLiteral("00000"), false, true);
        db.SetField(QStringLiteral("ip_addr"));
        db.SetField(QStringLiteral("port_no"));
        db.letWhere(QStringLiteral("use_flag = 1"));
        db.letOrder(QStringLiteral("gate_id asc"));
        db.LoadGrid(g);
    } catch (const zq::db::DbError &e) {
        logDbError(e);
        // Drops whatever rows were loaded before the error and leaves the header alone.
        g->setRows(g->FixedRows());
        return;
    }

    // Taken once for the whole loop, so a gate is locked and unlocked by calls from the same set.
    const Calls calls = effectiveCalls();
    for (int row = g->FixedRows(); row < g->Rows(); ++row) {
        zq::processEvents();
        if (zq::endAsked())
            return; // the manager was closed meanwhile: no more gates to try

        const QString gateId = g->TextMatrix(row, ColGateId);
        const QString ip = g->TextMatrix(row, ColIpAddr);
        const QString port = g->TextMatrix(row, ColPort);

        // Only a gate whose lock was obtained is tested and later unlocked; the early continue
        // keeps the two calls paired.
        if (!calls.waitLockGate(gateId, 10)) {
            // The log service is visiting it: not tested, nothing to unlock.
            g->setTextMatrix(row, ColResult, QStringLiteral("失敗"));
            continue;
        }
        if (calls.testGateConnection(ip, port)) {
            g->setTextMatrix(row, ColResult, QStringLiteral("完了"));
        } else {
            // The result cell stays empty: the gate error dialog reports it.
            WriteErrorLog(9000, QStringLiteral("ゲート接続エラー[") + gateId + QStringLiteral("]"));
            // The gate stays locked until this call returns, since the unlock below serves both
            // outcomes of the test.
            calls.gateErrorDialog(gateId, this);
        }
        calls.waitUnlockGate(gateId, 60);
    }
}

void frmStartChk::StartServices()
{
    // The set is read anew here, so a call registered while the check was running is used.
    effectiveCalls().startServices();
}
