#include "manager/identification/frmcardassist.h"

#include "common/gateuserid.h"
#include "manager/identification/cardreaders.h"
#include "manager/identification/mifareapi.h"
#include "manager/shell/public.h"
#include "manager/shell/shellhooks.h"
#include "manager/shell/wintool.h"
#include "platform/programfolder.h"
#include "platform/ui/frametitle.h"
#include "platform/ui/infolabel.h"
#include "platform/ui/modalwait.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

bool isFelicaBuild()
{
    return GetCardType() == zq::guser::kCardTypeFelica;
}

QTimer *makeTimer(const char *name, int intervalMs, bool singleShot, QObject *parent)
{
    auto *t = new QTimer(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setInterval(intervalMs);
    t->setSingleShot(singleShot);
    return t;
}

} // namespace

frmCardAssist::frmCardAssist(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCardAssist"));
    setModal(true);

    fraTitle = new QGroupBox(this);
    fraTitle->setObjectName(QStringLiteral("fraTitle"));
    zq::ui::fitFrameTitle(fraTitle);
    lblIDm = new QLabel(fraTitle);
    lblIDm->setObjectName(QStringLiteral("lblIDm"));
    lblIDm->setAlignment(Qt::AlignCenter);
    lblIDm->setFrameShape(QFrame::Panel);
    lblIDm->setFrameShadow(QFrame::Sunken);
    lblIDm->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont idFont = lblIDm->font();
    idFont.setPointSizeF(idFont.pointSizeF() * 1.3);
    idFont.setBold(true);
    lblIDm->setFont(idFont);
    // Room for a FeliCa id, 32 characters.
    lblIDm->setMinimumWidth(QFontMetrics(idFont).horizontalAdvance(QString(34, QLatin1Char('D'))));
    lblIDm->setMinimumHeight(QFontMetrics(idFont).height() * 2);
    auto *titleLayout = new QVBoxLayout(fraTitle);
    titleLayout->addWidget(lblIDm);

    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setMinimumHeight(lblInfo->fontMetrics().height() * 2);

    cmdStopExit = new QPushButton(QStringLiteral("読み取り中止"), this);
    cmdStopExit->setObjectName(QStringLiteral("cmdStopExit"));
    cmdStopExit->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdStopExit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraTitle);
    layout->addWidget(lblInfo);
    layout->addLayout(buttons);

    timInitialize = makeTimer("timInitialize", 100, true, this);
    timCard = makeTimer("timCard", 50, false, this);
    timReadOK = makeTimer("timReadOK", 1000, true, this);

    connect(timInitialize, &QTimer::timeout, this, &frmCardAssist::timInitialize_Timer);
    connect(timCard, &QTimer::timeout, this, &frmCardAssist::timCard_Timer);
    connect(timReadOK, &QTimer::timeout, this, &frmCardAssist::timReadOK_Timer);
    connect(cmdStopExit, &QPushButton::clicked, this, &frmCardAssist::cmdStopExit_Click);
}

frmCardAssist::~frmCardAssist()
{
    Form_Unload();
}

void frmCardAssist::ShowInfo(const QString &strMsg, qint32 colorMsg, bool blnBeep)
{
    zq::ui::ShowInfoOn(lblInfo, strMsg, colorMsg, blnBeep);
}

void frmCardAssist::setVisible(bool visible)
{
    // The FeliCa dialog stays on top. The flag is set while the dialog is
    // still hidden: changing it on a shown window hides it, and a hidden
    // modal dialog ends its own modal loop.
    if (visible && !isVisible())
        setWindowFlag(Qt::WindowStaysOnTopHint, isFelicaBuild());
    QDialog::setVisible(visible);
}

void frmCardAssist::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous() && !m_loaded)
        Form_Load();
}

void frmCardAssist::hideEvent(QHideEvent *event)
{
    // Hidden without done() (hide() by someone else): unload all the same.
    if (!event->spontaneous())
        Form_Unload();
    QDialog::hideEvent(event);
}

void frmCardAssist::done(int r)
{
    // Buttons, Esc and the close box all end here.
    Form_Unload();
    QDialog::done(r);
}

void frmCardAssist::Form_Load()
{
    m_loaded = true;
    m_refusedId.clear();
    lblIDm->clear();
    lblInfo->clear();
    if (isFelicaBuild()) {
        setWindowTitle(QStringLiteral("Felica ID読み取り"));
        fraTitle->setTitle(QStringLiteral("フェリカ ＩＤ"));
    } else {
        setWindowTitle(QStringLiteral("Mifare ID読み取り"));
        fraTitle->setTitle(QStringLiteral("マイフェア ＩＤ"));
    }
    timInitialize->start();
}

void frmCardAssist::Form_Unload()
{
    if (!m_loaded)
        return;
    m_loaded = false;
    // Nothing of this opening may run after it: a preparation not yet begun,
    // a read, or the report of a card already read.
    timInitialize->stop();
    timCard->stop();
    timReadOK->stop();
    // Each release once per successful call, and cleared with it, so a later
    // opening closed before its preparation releases nothing twice.
    if (m_bUsbOpen) {
        m_bUsbOpen = false;
        FelicaLibrary().UsbPortClose();
    }
    if (m_bFelicaInit) {
        m_bFelicaInit = false;
        FelicaLibrary().TermFelicaDll();
    }
    EndPickerWait();
}

void frmCardAssist::timInitialize_Timer()
{
    timInitialize->stop();
    if (!m_loaded)
        return;
    if (isFelicaBuild()) {
        m_bFelicaInit = false;
        m_bUsbOpen = false;
        if (g_WinTool)
            g_WinTool->SetWinOrder(this, -1);
        else
            clWinTool().SetWinOrder(this, -1);
        ShowInfo(QStringLiteral("Felica Readerの初期化中です。"), zq::ui::kInfoBlack, false);
        QDir::setCurrent(zq::programFolder());
        if (FelicaLibrary().InitFelicaDll() != 0) {
            ShowInfo(QStringLiteral("Felicaを初期化出来ません。"), zq::ui::kInfoRed, true);
            return;
        }
        m_bFelicaInit = true;
        if (FelicaLibrary().UsbPortOpen() != 0) {
            ShowInfo(QStringLiteral("Felicaを接続してやり直して下さい。"), zq::ui::kInfoRed, true);
            return;
        }
        m_bUsbOpen = true;
        timCard->start();
        return;
    }
    ShowInfo(QStringLiteral("Mifare Readerの初期化中です。"), zq::ui::kInfoBlack, false);
    if (FindMifarePort(g_MifarePort))
        timCard->start();
    else
        ShowInfo(QStringLiteral("Mifareを接続してやり直して下さい。"), zq::ui::kInfoRed, true);
}

void frmCardAssist::timCard_Timer()
{
    if (!m_loaded)
        return;
    if (m_refusedId.isEmpty())
        ShowInfo(QStringLiteral("カードをかざして下さい。"), zq::ui::kInfoBlue, false);
    if (isFelicaBuild())
        ReadFelicaCard();
    else
        ReadMifareCard();
}

void frmCardAssist::ReadFelicaCard()
{
    if (FelicaLibrary().GetIDmPmm(&m_IdBuffer[0], &m_IdBuffer[zq::felica::kIdmSize]) != 0) {
        lblIDm->clear();
        m_refusedId.clear();
        return;
    }
    const QString id = zq::guser::felicaCardId(m_IdBuffer.data());
    if (!RefuseCard(id))
        ReadSucceeded(id);
}

void frmCardAssist::ReadMifareCard()
{
    QString id;
    if (!ReadMifareCardId(id) || id.isEmpty()) {
        lblIDm->clear();
        m_refusedId.clear();
        return;
    }
    if (!RefuseCard(id))
        ReadSucceeded(id);
}

// A card whose id begins with the placeholder prefix of a user without a card
// would be taken for that user (FeliCa: 22 zeros and a user id is a
// well-formed card id) or for "no card" by every screen: it is not reported.
// The message stays while that card lies on the reader.
bool frmCardAssist::RefuseCard(const QString &id)
{
    const qint16 type = isFelicaBuild() ? zq::guser::kCardTypeFelica : zq::guser::kCardTypeMifare;
    if (!zq::guser::isPlaceholder(type, id)) {
        m_refusedId.clear();
        return false;
    }
    lblIDm->clear();
    if (id != m_refusedId) {
        m_refusedId = id;
        ShowInfo(QStringLiteral("このカードは使用出来ません。"), zq::ui::kInfoRed, true);
    }
    return true;
}

void frmCardAssist::ReadSucceeded(const QString &id)
{
    StopCardTimer();
    ShowInfo(QStringLiteral("IDの読み取りに成功しました。"), zq::ui::kInfoBlue, false);
    lblIDm->setText(id);
    timReadOK->start();
}

void frmCardAssist::StopCardTimer()
{
    timCard->stop();
}

void frmCardAssist::timReadOK_Timer()
{
    timReadOK->stop();
    if (!m_loaded)
        return;
    if (CallbackTarget *target = TargetForm())
        target->CARD_SetCardId(lblIDm->text());
    if (m_loaded)
        accept();
}

void frmCardAssist::cmdStopExit_Click()
{
    timCard->stop();
    close();
}

frmCardAssist *CardAssist()
{
    static QPointer<frmCardAssist> dialog;
    if (!dialog)
        dialog = new frmCardAssist(zq::shell::MainWindowWidget());
    return dialog;
}

void OpenCardAssist(QWidget *opener)
{
    frmCardAssist *dialog = CardAssist();
    SetTargetForm(opener);
    BeginPickerWait(dialog);
    zq::ui::execDialog(*dialog);
    WaitPickerClose(dialog);
}
