/*
 * Lets the operator disable one unreachable gate or try it again, with its stored data on screen.
 * The first show event loads the gate row and takes the timer suspension; leaving through done, or
 * destruction, gives both back. Disabling writes use_flag 0 to the database and closes. Trying
 * again locks the gate, sets its clock, releases it, and closes only if the clock was set. While
 * that runs, m_jobRunning keeps the dialog open and the buttons off, because the waits go on
 * handling events.
 */
#include "manager/gates/frmgateerror.h"

#include "dbaccess/dblogin.h"
#include "manager/gates/gatecalls_p.h"
#include "manager/gates/gatelock_p.h"
#include "manager/gates/gatewait.h"
#include "manager/shell/dbfailure.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/handlerguard.h"
#include "platform/clock.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/modalwait.h"

#include <QApplication>
#include <QScopeGuard>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char *const kGateTable = "velmqz_v1.m_gate";

QLabel *valueLabel(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setMinimumWidth(200);
    return l;
}
} // namespace

frmGateError::frmGateError(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmGateError"));
    setWindowTitle(QStringLiteral("ゲート接続エラー"));
    setModal(true);

    auto *info = new QGroupBox(QStringLiteral("ゲートエラー情報"), this);
    auto *grid = new QGridLayout(info);
    grid->addWidget(new QLabel(QStringLiteral("ゲートへの接続エラーが発生しました。"), info), 0, 0, 1, 2);
    lblGateId = valueLabel("lblGateId", info);
    lblGateName = valueLabel("lblGateName", info);
    lblIpAddr = valueLabel("lblIpAddr", info);
    lblPortNo = valueLabel("lblPortNo", info);
    lblErrorDT = valueLabel("lblErrorDT", info);
    const std::pair<const char *, QLabel *> rows[] = {
        {"ゲートID　　　：", lblGateId},  {"ゲート名　　　：", lblGateName}, {"IPアドレス　　：", lblIpAddr},
        {"PORT番号　　　：", lblPortNo}, {"エラー発生日時：", lblErrorDT},
    };
    // Row 0 holds the heading, so the five pairs fill rows 1 to 5; r moves on only after the value
    // label is placed beside its caption.
    int r = 1;
    for (const auto &[caption, label] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), info), r, 0);
        grid->addWidget(label, r++, 1);
    }

    auto *use = new QGroupBox(QStringLiteral("ZQ-VELM 接続確認"), this);
    use->setObjectName(QStringLiteral("fraGateUse"));
    txtUseFlagMsg = new QLineEdit(QStringLiteral("ZQ-VELMの接続確認を行ってください。"), use);
    txtUseFlagMsg->setObjectName(QStringLiteral("txtUseFlagMsg"));
    txtUseFlagMsg->setReadOnly(true);
    cmdMukou = new QPushButton(QStringLiteral("接続を無効にする"), use);
    cmdMukou->setObjectName(QStringLiteral("cmdMukou"));
    cmdYuukou = new QPushButton(QStringLiteral("接続を有効にする"), use);
    cmdYuukou->setObjectName(QStringLiteral("cmdYuukou"));
    for (QPushButton *b : {cmdMukou, cmdYuukou})
        b->setAutoDefault(false);
    auto *useLayout = new QVBoxLayout(use);
    useLayout->addWidget(txtUseFlagMsg);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdMukou);
    buttons->addWidget(cmdYuukou);
    useLayout->addLayout(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addWidget(use);

    // At the handler boundary: one database operation, an error escaping it
    // logged and shown.
    connect(cmdMukou, &QPushButton::clicked, this, [this] { zq::shell::RunGuarded(this, [this] { cmdMukou_Click(); }); });
    connect(cmdYuukou, &QPushButton::clicked, this, &frmGateError::cmdYuukou_Click);
}

// Covers a dialog destroyed without passing through done; after done, m_loaded is already false
// and unload returns at once.
frmGateError::~frmGateError()
{
    unload();
}

// The id has to be set before execDialog, because the show event calls load, which selects the row
// by m_strGateId. The dialog lives on the stack, so the timers are released at the latest when
// this returns.
void frmGateError::ShowFor(const QString &gateId, QWidget *parent)
{
    frmGateError dialog(parent);
    dialog.m_strGateId = gateId;
    zq::ui::execDialog(dialog);
}

void frmGateError::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can get more than one show event; loading again would beep again and replace the
    // record controls.
    if (!m_loaded)
        load();
}

void frmGateError::reject()
{
    // Esc and the close box (which ends in reject) wait for the job: closing
    // now would let the main timers run while the gate is still held.
    if (m_jobRunning)
        return;
    QDialog::reject();
}

void frmGateError::setJobRunning(bool running)
{
    // The flag and the buttons change together: the flag stops reject and a second retry, the
    // disabled buttons also keep cmdMukou_Click from writing the row in the middle of a retry.
    m_jobRunning = running;
    cmdMukou->setEnabled(!running);
    cmdYuukou->setEnabled(!running);
}

void frmGateError::done(int r)
{
    // Every way out (buttons, Esc, close box) ends here.
    unload();
    // QDialog's accept and reject both come through here, so one call to unload serves them all.
    QDialog::done(r);
}

void frmGateError::load()
{
    m_loaded = true;
    // Taken before the database is touched, so the main timers are already suspended while the row
    // is read.
    m_timers.emplace(zq::shell::AllMainTimers);
    QApplication::beep();
    QApplication::beep();

    // Both controls live from load to unload: m_qloGateInfo fills the labels, m_qloGate is kept
    // for the update in cmdMukou_Click.
    m_qloGateInfo = std::make_unique<rdo_cntl>();
    m_qloGate = std::make_unique<rdo_cntl>();
    try {
        m_qloGateInfo->letDataSource(QString::fromLatin1(kGateTable));
        m_qloGateInfo->letWhere(QStringLiteral("gate_id = ") + zq::db::sqlQuote(m_strGateId));
        m_qloGateInfo->SetBind(QStringLiteral("gate_id"), lblGateId, false, true);
        m_qloGateInfo->SetBind(QStringLiteral("gate_name"), lblGateName);
        m_qloGateInfo->SetBind(QStringLiteral("ip_addr"), lblIpAddr);
        m_qloGateInfo->SetBind(QStringLiteral("port_no"), lblPortNo);
        m_qloGateInfo->LoadBind(false);
    } catch (const zq::db::DbError &e) {
        // The dialog still opens: the gate can be tried again or given up.
        WriteErrorLog(e.number(), e.text());
    }
    lblErrorDT->setText(zq::now().toString(QStringLiteral("yyyy年MM月dd日 HH時mm分")));
}

void frmGateError::unload()
{
    if (!m_loaded)
        return;
    // Cleared first, which makes a second call, from the destructor after done, do nothing.
    m_loaded = false;
    m_qloGateInfo.reset();
    m_qloGate.reset();
    m_timers.reset(); // the timers run again unless someone else holds them
}

void frmGateError::cmdMukou_Click()
{
    // An update can fail in two ways, by returning false or by throwing DbError; both leave ok
    // false and fill reason, so one message below serves both.
    bool ok = false;
    zq::shell::DbReason reason;
    try {
        m_qloGate->letDataSource(QString::fromLatin1(kGateTable));
        m_qloGate->SetData(QStringLiteral("gate_id"), m_strGateId, true, true);
        m_qloGate->SetData(QStringLiteral("use_flag"), 0);
        m_qloGate->SetData(QStringLiteral("refix_dt"), zq::db::sqlDateText(zq::now().date()));
        ok = m_qloGate->UpdateData(false);
        // Read straight after the failed call, while the control still holds that error.
        if (!ok)
            reason = zq::shell::ReasonOf(*m_qloGate);
    } catch (const zq::db::DbError &e) {
        reason = zq::shell::ReasonOf(e);
    }
    if (!ok) {
        // The gate stays in use: the operator reads why, and may try again.
        zq::msgBox(zq::shell::LoggedFailureText(QStringLiteral("m_gate use_flag gate_id = ") + m_strGateId, reason,
                                                QStringLiteral("ゲートの無効化に失敗しました。")),
                   zq::MsgIcon::None, zq::MsgButtons::Ok, this);
        return;
    }
    zq::msgBox(QStringLiteral("このゲートの接続は、無効になりました。"), zq::MsgIcon::None, zq::MsgButtons::Ok, this);
    // Only a stored change closes the dialog; accept leads to done, which lets the timers run
    // again.
    accept();
}

void frmGateError::cmdYuukou_Click()
{
    if (m_jobRunning)
        return;
    txtUseFlagMsg->setText(QStringLiteral("ゲート接続中。しばらくお待ちください。"));
    // Draws the text at once; without it the old text could stay on screen until the next paint
    // event is handled.
    txtUseFlagMsg->repaint();
    bool clockSet = false;
    {
        // The waits below let events through: no second click, no close.
        setJobRunning(true);
        // Declared before the channel scope and so destroyed after it: the buttons come back only
        // when the channel has been left, also on the early return below.
        const auto idle = qScopeGuard([this] { setJobRunning(false); });
        // Lock, clock and release as one gate job: nothing may start in between.
        zqgates::ChannelScope scope("frmGateError");
        // The lock is tried only once the channel is entered. If either fails, nothing was locked
        // here, so returning without an unlock is right.
        if (!scope.entered() || !zqgates::waitLockGate(m_strGateId, zqgates::gatePauses().lockWaitSec)) {
            zq::msgBox(QStringLiteral("ゲートへのアクセスに失敗しました。数秒後に再度実行してください。"),
                       zq::MsgIcon::None, zq::MsgButtons::Ok, this);
            return;
        }
        // Setting the clock doubles as the connection test. The result is kept until the block
        // ends, so the gate is released after a failure too and no message box opens while it is
        // held.
        clockSet = zqgates::setGateTime(lblIpAddr->text(), lblPortNo->text());
        // Repeated, but not for ever: it says so when it gives up.
        zqgates::waitUnlockGateRepeated(m_strGateId);
    }
    if (clockSet) {
        zq::msgBox(QStringLiteral("ゲートへの接続に成功しました。"), zq::MsgIcon::None, zq::MsgButtons::Ok, this);
        accept();
        return;
    }
    // After a failed attempt the dialog stays open and use_flag is unchanged; the operator can try
    // again or disable the gate.
    zq::msgBox(QStringLiteral("ゲートへの接続に失敗しました。このゲートは利用出来ません。"), zq::MsgIcon::None,
               zq::MsgButtons::Ok, this);
}
