/*
 * Runs the administrator login as a modal dialog that stays open until a login succeeds, the
 * operator confirms leaving, or the program is ending. Each check button opens another dialog,
 * whose report comes back through FP_SetTplId or CARD_SetCardId and ends in LoginResult. A success
 * starts timLogin, and its timeout sets m_bLogin and accepts the dialog. The running timer and
 * m_bLogin together mean "logged in", so code that could undo a success tests both. done(),
 * closeEvent() and setVisible() all ask mayClose(), so the flag that allows closing must be set
 * before accept() or reject() is called.
 */
#include "manager/operation/frmlogin.h"

#include "manager/identification/frmcardassist.h"
#include "manager/identification/frmfplogin.h"
#include "manager/shell/adminlogin.h"
#include "manager/shell/handlerguard.h"
#include "platform/eventwait.h"
#include "platform/ui/captionfit.h"
#include "platform/ui/infolabel.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/modalwait.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kSuccess = QStringLiteral("管理者認証に成功しました。");
const QString kFailure = QStringLiteral("管理者認証に失敗しました。");

QPushButton *makeButton(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // A QPushButton inside a dialog is auto-default unless told otherwise, and Enter could then
    // press it.
    b->setAutoDefault(false);
    b->setMinimumSize(120, 36);
    return b;
}

} // namespace

frmLogin::frmLogin(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("管理者認証"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Label1 = new QLabel(QStringLiteral("管理者のICカードまたは指紋を照合して下さい。"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);

    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setAlignment(Qt::AlignCenter);
    lblInfo->setFrameShape(QFrame::Panel);
    lblInfo->setFrameShadow(QFrame::Sunken);
    lblInfo->setMinimumHeight(lblInfo->fontMetrics().height() * 2);

    cmdFpLogin = makeButton(QStringLiteral("指紋照合"), "cmdFpLogin", this);
    cmdICLogin = makeButton(QStringLiteral("ICカード照合"), "cmdICLogin", this);
    cmdExit = makeButton(QStringLiteral("終了"), "cmdExit", this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdFpLogin);
    buttons->addWidget(cmdICLogin);
    buttons->addStretch();
    buttons->addWidget(cmdExit);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(12);
    layout->addWidget(Label1);
    layout->addWidget(lblInfo);
    layout->addLayout(buttons);

    // Being single shot, the timer is no longer active when its slot runs. The slot sets m_bLogin
    // at once, so one of the two signs of a login holds from the success onwards.
    timLogin = new QTimer(this);
    timLogin->setObjectName(QStringLiteral("timLogin"));
    timLogin->setInterval(3000);
    timLogin->setSingleShot(true);

    connect(cmdFpLogin, &QPushButton::clicked, this, &frmLogin::cmdFpLogin_Click);
    connect(cmdICLogin, &QPushButton::clicked, this, &frmLogin::cmdICLogin_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmLogin::cmdExit_Click);
    connect(timLogin, &QTimer::timeout, this, &frmLogin::timLogin_Timer);

    // At least 440 pixels wide: a hint of 400 gives 440, a hint of 500 stays 500.
    resize(qMax(440, sizeHint().width()), sizeHint().height());
    zq::ui::fitCaption(this);

    // Load: the buttons usable, nobody logged in.
    EnableButtons(true);
    m_bLogin = false;
}

frmLogin::~frmLogin()
{
    m_bEnding = true;
}

void frmLogin::ShowInfo(const QString &strMsg, qint32 colorMsg, bool blnBeep)
{
    zq::ui::ShowInfoOn(lblInfo, strMsg, colorMsg, blnBeep);
}

void frmLogin::EnableButtons(bool enabled)
{
    cmdFpLogin->setEnabled(enabled);
    cmdICLogin->setEnabled(enabled);
    cmdExit->setEnabled(enabled);
}

void frmLogin::cmdFpLogin_Click()
{
    EnableButtons(false);
    frmFpLogin *dialog = frmFpLogin::Instance();
    // The target is set before the dialog runs, so that its report can reach this window.
    // DialogClosed() has to come after the wait, because it judges by what the report has left
    // behind.
    SetTargetForm(this);
    BeginPickerWait(dialog);
    zq::ui::execDialog(*dialog);
    WaitPickerClose(dialog);
    DialogClosed();
}

void frmLogin::cmdICLogin_Click()
{
    EnableButtons(false);
    OpenCardAssist(this);
    DialogClosed();
}

void frmLogin::DialogClosed()
{
    // After a success the timer is running and the buttons stay off. After a failure, or a dialog
    // closed without any report, they come back for another try.
    if (!timLogin->isActive() && !m_bLogin)
        EnableButtons(true);
}

void frmLogin::FP_SetTplId(bool result, qint32 fp_id)
{
    Q_UNUSED(fp_id);
    LoginResult(result);
}

void frmLogin::CARD_SetCardId(const QString &card_id)
{
    setEnabled(true);
    // Stays empty unless the lookup fills it in, so a card for which no administrator is found
    // ends as a failed login.
    QString userId;
    zq::shell::RunGuarded(this, [&] { userId = zq::shell::ActiveAdminOfCard(card_id); });
    LoginResult(!userId.isEmpty());
}

void frmLogin::LoginResult(bool success)
{
    if (timLogin->isActive() || m_bLogin)
        return; // logged in already; nothing undoes it
    if (success) {
        ShowInfo(kSuccess, zq::ui::kInfoBlue, false);
        EnableButtons(false); // nothing more to do but wait for the close
        timLogin->start();
        return;
    }
    ShowInfo(kFailure, zq::ui::kInfoRed, true);
    EnableButtons(true);
}

void frmLogin::timLogin_Timer()
{
    timLogin->stop();
    // Must come before accept(), which passes through done() and would be refused while mayClose()
    // is still false.
    m_bLogin = true;
    accept();
}

void frmLogin::cmdExit_Click()
{
    const zq::MsgResult answer = zq::msgBox(QStringLiteral("終了します。よろしいですか？"), zq::MsgIcon::Question,
                                            zq::MsgButtons::OkCancel, this);
    // The login state is read again after the answer, since it may have changed while the question
    // was open. A login that succeeded meanwhile wins over the confirmed exit.
    if (answer != zq::MsgResult::Ok || m_bLogin || timLogin->isActive())
        return;
    m_bEnding = true;
    reject();
}

bool frmLogin::mayClose() const
{
    return m_bLogin || m_bEnding || zq::endAsked();
}

// Every way out of the window ends here (buttons, Esc, the close box): refused
// until a login succeeded or "終了" was confirmed.
void frmLogin::done(int r)
{
    if (mayClose())
        QDialog::done(r);
}

void frmLogin::closeEvent(QCloseEvent *event)
{
    if (mayClose())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

// hide() from elsewhere would end the modal loop as well.
void frmLogin::setVisible(bool visible)
{
    // Only hiding a window that is on the screen is refused; showing it, or hiding it before it
    // was ever shown, passes through.
    if (!visible && isVisible() && !mayClose())
        return;
    QDialog::setVisible(visible);
}

bool RunLogin(QWidget *parent)
{
    frmLogin login(parent);
    zq::ui::execDialog(login);
    // The flag is returned, not the dialog's result code, so a window closed by the exit button or
    // by the program's end gives false.
    return login.loggedIn();
}
