// frmUserMan: the IC card and the enrolled fingers of the shown user.
#include "manager/users/frmuserman.h"

#include "common/gateuserid.h"
#include "dbaccess/dblogin.h"
#include "dbaccess/rdo_cntl.h"
#include "manager/identification/frmcardassist.h"
#include "manager/identification/frmfpdelete.h"
#include "manager/identification/frmfpenroll.h"
#include "manager/identification/frmfpverify.h"
#include "manager/shell/quilloctrl.h"
#include "manager/users/usermessages.h"
#include "manager/users/userrules.h"
#include "platform/programfolder.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/infolabel.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

using namespace zq::users;

namespace {

// The picture shown on every enrolled finger, delivered with the installation.
const QPixmap &enrolledPicture()
{
    static const QPixmap picture(zq::programFile(QStringLiteral("FpImage.bmp")));
    return picture;
}

QString registeredText()
{
    return QStringLiteral("<<< ICカード登録済み >>>");
}

} // namespace

// ---- the card ---------------------------------------------------------------------

// True when the user holds a real card id; a user without any id first gets
// the placeholder of the id shown.
bool frmUserMan::IsCardRegistered()
{
    if (!txtId->text().isEmpty() && txtCardID->text().isEmpty())
        txtCardID->setText(zq::guser::placeholderId(GetCardType(), txtId->text()));
    return zq::guser::holdsCard(GetCardType(), txtCardID->text());
}

// A card is verified whenever one is stored. It is registered, replaced or
// removed only while the user holds no permission at all, whichever gates the
// list shows: a gate not in use keeps the old card otherwise.
void frmUserMan::ShowCardState()
{
    for (QPushButton *b : {cmdVerifyIC, cmdReadIC, cmdDeleteIC})
        b->setEnabled(false);
    const bool detail = m_mode->mode() == zq::shell::ModeDetail;
    const bool free = detail && userPermitCount() == 0;
    if (IsCardRegistered()) {
        txtCARD_XXX->setText(registeredText());
        cmdVerifyIC->setEnabled(detail);
        cmdReadIC->setEnabled(free);
        cmdDeleteIC->setEnabled(free && !chbAuthType[2]->isChecked());
    } else {
        txtCARD_XXX->clear();
        cmdReadIC->setEnabled(free);
    }
}

void frmUserMan::cmdVerifyIC_Click()
{
    m_intCardMode = 0;
    OpenCardAssist(this);
}

void frmUserMan::cmdReadIC_Click()
{
    m_intCardMode = 1;
    OpenCardAssist(this);
}

void frmUserMan::cmdDeleteIC_Click()
{
    if (chbAuthType[2]->isChecked()) {
        warn(this, QStringLiteral("カード認証が選択されている為、削除出来ません。\n先にカード認証のチェックを外して下さい。"));
        return;
    }
    storeCardId(zq::guser::placeholderId(GetCardType(), txtId->text()));
}

void frmUserMan::CARD_SetCardId(const QString &card_id)
{
    if (m_intCardMode == 0) {
        if (card_id == txtCardID->text())
            inform(this, QStringLiteral("照合されました。"));
        else
            failed(this, QStringLiteral("照合に失敗しました。"));
        return;
    }
    if (m_intCardMode != 1)
        return;
    const QString holder = CardHolder(card_id);
    if (!holder.isEmpty()) {
        ShowCardTaken(holder);
        return;
    }
    storeCardId(card_id);
}

// The live user other than the one shown who holds the card, or empty.
QString frmUserMan::CardHolder(const QString &card_id)
{
    return zq::users::UserRules(GetCardType()).CardHolder(card_id, txtId->text());
}

void frmUserMan::ShowCardTaken(const QString &holder)
{
    txtCARD_XXX->setText(QStringLiteral("既に利用済みです。UID=") + holder);
}

// Stores a new gate user id through the update, with the marking of the
// user's permissions; the id is kept only when it was stored, otherwise the
// stored one is shown again.
bool frmUserMan::storeCardId(const QString &id)
{
    const QString stored = txtCardID->text();
    txtCardID->setText(id);
    if (saveUser(true))
        return true;
    // A failed write has shown the stored record again; failed checks leave
    // the fields as they were, the card included.
    if (txtCardID->text() == id)
        txtCardID->setText(stored);
    return false;
}

// ---- the fingers ------------------------------------------------------------------------

void frmUserMan::opbFpFuncMode_Click(int Index)
{
    m_intFpFuncMode = qint16(Index);
    static const char16_t *const prompts[] = {u"照合したい指をクリックしてください。",
                                              u"登録したい指をクリックしてください。",
                                              u"削除したい指をクリックしてください。"};
    if (Index >= 0 && Index < 3)
        ShowInfo(QString::fromUtf16(prompts[Index]), zq::ui::kInfoBlack, false);
}

void frmUserMan::ShowInfo(const QString &strMsg, qint32 colorMsg, bool blnBeep)
{
    zq::ui::ShowInfoOn(lblInfo, strMsg, colorMsg, blnBeep);
}

void frmUserMan::ShowFpTemplates()
{
    if (!m_dbFpTpl)
        return;
    m_dbFpTpl->letWhere(QStringLiteral("user_id = ") + zq::db::sqlQuote(txtId->text()));
    m_fpRows.clear();
    m_dbFpTpl->LoadGrid(msfFpTpl);
    m_fpRows = GridRecords(msfFpTpl);
    for (int i = 0; i < 6; ++i)
        picFpImg[i]->showEnrolled(HasFpTemplate(i));
}

int frmUserMan::GetFpCount() const
{
    return int(m_fpRows.size());
}

bool frmUserMan::HasFpTemplate(int fp_no) const
{
    for (const QStringList &r : m_fpRows)
        if (r.value(0) == QString::number(fp_no))
            return true;
    return false;
}

namespace {

// The pseudo-modal frame of a fingerprint dialog for one finger of the user.
template <class Dialog>
void runFpDialog(QWidget *opener, Dialog *dlg, const QString &userId, qint16 fp, const QString &userName,
                 void (Dialog::*start)() = nullptr)
{
    SetTargetForm(opener);
    BeginPickerWait(dlg);
    dlg->SetFpInfo(userId, fp, userName, GetFingerName(fp));
    dlg->show();
    if (start)
        (dlg->*start)();
    WaitPickerClose(dlg);
}

} // namespace

void frmUserMan::picFpImg_Click(int Index)
{
    const qint16 fp = qint16(Index);
    switch (m_intFpFuncMode) {
    case 0:
        if (HasFpTemplate(Index))
            runFpDialog(this, frmFpVerify::Instance(), txtId->text(), fp, txtName->text(), &frmFpVerify::StartVerify);
        return;
    case 1:
        // Any finger: the enrolment replaces an existing template.
        runFpDialog(this, frmFpEnroll::Instance(), txtId->text(), fp, txtName->text(), &frmFpEnroll::StartEnroll);
        return;
    case 2:
        if (!HasFpTemplate(Index))
            return;
        if (GetFpCount() == 1 && chbAuthType[1]->isChecked()) {
            warn(this, QStringLiteral("指紋の登録数がゼロになります。先に認証方法を変更してください。"));
            return;
        }
        // The dialog asks for the confirmation itself.
        runFpDialog(this, frmFpDelete::Instance(), txtId->text(), fp, txtName->text());
        return;
    default:
        return;
    }
}

void frmUserMan::FP_SetTplId(bool result, qint32 fp_id)
{
    Q_UNUSED(fp_id);
    if (!result)
        return;
    ShowFpTemplates();
    MarkUserResync();
}

// ---- FingerBox ----------------------------------------------------------------------------

FingerBox::FingerBox(int index, const QString &fingerName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("picFpImg"));
    setProperty("Index", index);
    setAccessibleName(fingerName);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(46, 60);
    setCursor(Qt::PointingHandCursor);
}

void FingerBox::showEnrolled(bool enrolled)
{
    m_enrolled = enrolled;
    repaint();
}

bool FingerBox::hasPicture() const
{
    return m_enrolled && !enrolledPicture().isNull();
}

void FingerBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    p.fillRect(inner, m_enrolled ? QColor(Qt::white) : palette().color(QPalette::Button));
    if (hasPicture())
        p.drawPixmap(inner, enrolledPicture());
    p.setPen(palette().color(hasFocus() ? QPalette::Highlight : QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!isEnabled())
        p.fillRect(inner, QColor(255, 255, 255, 90));
}

void FingerBox::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (isEnabled() && rect().contains(event->position().toPoint()))
        emit Click();
}

void FingerBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit Click();
        return;
    }
    QWidget::keyPressEvent(event);
}
