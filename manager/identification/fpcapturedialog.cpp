/*
 * Drives the scanner through ticks of one single-shot timer: ScannerSearch finds the device and
 * suspends the main window's timers, StartCapture stores target, final step and callback, and
 * attempt re-arms the timer until an image arrives, a stop or fault is seen, or the attempts run
 * out. A non-empty m_finished marks a capture as running, so its endings clear it through
 * abortCapture. After a success the suspension stays in force until EndSequence, so the callback
 * can go on with a further capture. Timeouts and stops lead to EnterStoppedState, from which the
 * retry button starts timStart again.
 */
#include "manager/identification/fpcapturedialog.h"

#include "devices/fpscanner/fpimage.h"
#include "manager/identification/fpdevice.h"
#include "manager/identification/fpdialogsupport.h"
#include "manager/identification/playsound.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/public.h"
#include "platform/ui/infolabel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
int g_attemptIntervalMs = 500;
// 0x00BBGGRR yellow of "テンプレート作成失敗".
constexpr qint32 kInfoYellow = 0x00FFFF;
} // namespace

// The interval is shared by all capture dialogs; a negative value counts as 0.
void FpCaptureDialog::setAttemptIntervalMs(int ms) { g_attemptIntervalMs = std::max(0, ms); }
int FpCaptureDialog::attemptIntervalMs() { return g_attemptIntervalMs; }

FpCaptureDialog::FpCaptureDialog(QWidget *parent) : QDialog(parent)
{
    m_attemptTimer = new QTimer(this);
    m_attemptTimer->setSingleShot(true);
    connect(m_attemptTimer, &QTimer::timeout, this, &FpCaptureDialog::attempt);
    timStart = makeTimer("timStart", 100);
}

FpCaptureDialog::~FpCaptureDialog() = default;

QTimer *FpCaptureDialog::makeTimer(const char *name, int intervalMs)
{
    auto *t = new QTimer(this);
    t->setObjectName(QString::fromLatin1(name));
    t->setSingleShot(true);
    t->setInterval(intervalMs);
    return t;
}

QLabel *FpCaptureDialog::makeInfoLabel(QWidget *parent)
{
    lblInfo = new QLabel(parent);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setAlignment(Qt::AlignCenter);
    lblInfo->setMinimumWidth(2 * zq::fp::kImageWidth + 40);
    return lblInfo;
}

QGroupBox *FpCaptureDialog::makeVerifyFrame(const QString &caption, zq::fp::FpPictureBox **picFp)
{
    auto *fra = new QGroupBox(caption, this);
    fra->setObjectName(QStringLiteral("fraFpVerify"));
    auto *inner = new QVBoxLayout(fra);
    auto *label = new QLabel(QStringLiteral("指紋読取"), fra);
    label->setObjectName(QStringLiteral("lbl1st"));
    label->setAlignment(Qt::AlignCenter);
    *picFp = MakeFpPicture(fra);
    inner->addWidget(label);
    inner->addWidget(*picFp, 0, Qt::AlignCenter);
    inner->addWidget(makeInfoLabel(fra));
    return fra;
}

QWidget *FpCaptureDialog::makeButtons()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    cmdStopExit = new QPushButton(QStringLiteral("中止"), row);
    cmdStopExit->setObjectName(QStringLiteral("cmdStopExit"));
    cmdRetry = new QPushButton(QStringLiteral("リトライ"), row);
    cmdRetry->setObjectName(QStringLiteral("cmdRetry"));
    for (QPushButton *b : {cmdStopExit, cmdRetry}) {
        // Without this, Enter pressed elsewhere in the dialog could trigger one of the buttons.
        b->setAutoDefault(false);
        b->setMinimumWidth(96);
        layout->addWidget(b);
    }
    // "リトライ": the whole sequence again from the scanner search.
    connect(cmdRetry, &QPushButton::clicked, timStart, qOverload<>(&QTimer::start));
    return row;
}

void FpCaptureDialog::ShowInfo(const QString &strMsg, qint32 colorMsg, bool blnBeep)
{
    zq::ui::ShowInfoOn(lblInfo, strMsg, colorMsg, blnBeep);
}

void FpCaptureDialog::EnsureLoaded()
{
    if (m_loaded)
        return;
    // Set before Load, so a nested call from there returns at once.
    m_loaded = true;
    // The controls as the dialog first shows them; the members keep their values.
    for (QTimer *t : findChildren<QTimer *>())
        t->stop();
    ShowInfo(QStringLiteral("指を置いて下さい。"), zq::ui::kInfoBlack, false);
    cmdStopExit->setText(QStringLiteral("中止"));
    cmdRetry->setEnabled(false);
    for (zq::fp::FpPictureBox *pic : findChildren<zq::fp::FpPictureBox *>())
        pic->Cls();
    Load();
}

bool FpCaptureDialog::ScannerSearch()
{
    abortCapture(); // a capture that has not noticed its stop yet ends here
    m_bStop = false;
    cmdStopExit->setText(QStringLiteral("中止"));
    cmdRetry->setEnabled(false);
    // A retry may come while the suspension is still held; one hold covers the whole sequence, and
    // EndSequence releases it.
    if (!m_timerHold)
        m_timerHold.emplace(zq::shell::AllMainTimers);
    // Here 0 means a scanner was found, whereas GetImageWait below returns non-zero for success.
    if (FpScannerDevice().ScannforDevice(1, m_hDev) != 0) {
        if (!tellScannerFault())
            ShowInfo(QStringLiteral("指紋ｽｷｬﾅを接続してやり直して下さい。"), zq::ui::kInfoRed, true);
        EndSequence();
        return false;
    }
    return true;
}

// The callback runs only when an image was taken. A capture that is stopped, times out or is
// replaced by another one drops it uncalled.
void FpCaptureDialog::StartCapture(const QList<zq::fp::FpPictureBox *> &clear, zq::fp::FpPictureBox *target,
                                   FinalStep final, std::function<void(bool)> finished)
{
    abortCapture();
    for (zq::fp::FpPictureBox *pic : clear)
        pic->Cls();
    m_target = target;
    m_final = final;
    m_finished = std::move(finished);
    m_attempt = 0;
    ShowInfo(QStringLiteral("指を置いて下さい。"), zq::ui::kInfoBlack, false);
    PlayWaveFile(QStringLiteral(".\\wav\\1.wav"), 0);
    // The first attempt too comes after pending events (a stop) have run.
    m_attemptTimer->start(0);
}

bool FpCaptureDialog::CaptureRunning() const
{
    return static_cast<bool>(m_finished);
}

void FpCaptureDialog::attempt()
{
    if (!CaptureRunning())
        return;
    // With 10 attempts and the default pause of 500 ms, failures 1 to 9 re-arm the timer and the
    // tenth reports the timeout: nine pauses make 4.5 s, plus up to 10 x 100 ms of waiting for a
    // finger.
    ++m_attempt;
    // Checked before the device call, so a stop pressed during the pause takes no further image.
    if (m_bStop) {
        ShowInfo(QStringLiteral("中止ボタンが押されました。"), zq::ui::kInfoRed, false);
    } else if (FpScannerDevice().GetImageWait(m_hDev, m_Image.data(), kImageWaitMs) != 0) {
        imageTaken();
        return;
    } else if (tellScannerFault()) {
        // A refused folder does not mend itself by waiting.
    } else if (m_attempt < kAttempts) {
        m_attemptTimer->start(g_attemptIntervalMs);
        return;
    } else {
        ShowInfo(QStringLiteral("タイムアウトしました。"), zq::ui::kInfoRed, false);
    }
    abortCapture();
    EnterStoppedState();
}

bool FpCaptureDialog::tellScannerFault()
{
    // Asked only after a failed device call; an empty text means an ordinary failure, and the
    // caller chooses its own message.
    const QString fault = FpScannerDevice().fault();
    if (fault.isEmpty())
        return false;
    WriteErrorLog(0, fault);
    ShowInfo(fault, zq::ui::kInfoRed, true);
    return true;
}

void FpCaptureDialog::imageTaken()
{
    zq::fp::ShowFpBitmapX(m_target->dc(), m_Image.data(), zq::fp::kImageWidth, zq::fp::kImageHeight);
    m_target->Refresh();
    ShowInfo(QStringLiteral("指を離して下さい。"), zq::ui::kInfoBlack, false);
    PlayWaveFile(QStringLiteral(".\\wav\\2.wav"), 0);

    bool ok = true;
    // The device calls report through flag alone, their return values being ignored; a call that
    // leaves it at 0 counts as a failure.
    qint16 flag = 0;
    switch (m_final) {
    case FinalStep::CreateTemplate:
        FpScannerDevice().CreateTemplate(m_hDev, m_Template.data(), flag);
        ok = flag != 0;
        if (ok)
            ShowInfo(QStringLiteral("テンプレート作成完了"), zq::ui::kInfoBlack, false);
        else
            ShowInfo(QStringLiteral("テンプレート作成失敗"), kInfoYellow, false);
        break;
    case FinalStep::VerifyMatch:
        FpScannerDevice().VerifyMatch(m_hDev, m_Template.data(), flag);
        ok = flag != 0;
        if (ok) {
            ShowInfo(QStringLiteral("照合しました。"), zq::ui::kInfoBlue, false);
        } else {
            ShowInfo(QStringLiteral("照合されませんでした。"), zq::ui::kInfoRed, true);
            PlayWaveFile(QStringLiteral(".\\wav\\6.wav"), 0);
        }
        break;
    case FinalStep::None:
        break;
    }
    // The callback is moved out and the capture cleared before it is called, so it finds
    // CaptureRunning false and can start the next capture without that one being wiped afterwards.
    std::function<void(bool)> finished = std::move(m_finished);
    abortCapture();
    // The stopped state comes before the callback, so whatever the callback shows or changes is
    // not overwritten.
    if (!ok)
        EnterStoppedState();
    finished(ok);
}

// Leaves m_bStop, the buttons and the timer suspension alone; callers that end the sequence must
// do that themselves.
void FpCaptureDialog::abortCapture()
{
    m_attemptTimer->stop();
    m_finished = nullptr;
    m_attempt = 0;
}

void FpCaptureDialog::EnterStoppedState()
{
    m_bStop = true;
    cmdStopExit->setText(QStringLiteral("閉じる"));
    cmdRetry->setEnabled(true);
    EndSequence();
}

void FpCaptureDialog::EndSequence()
{
    m_timerHold.reset();
}

// After a timeout or a failed match m_bStop is already set, so the very first press returns true
// and closes. During a running sequence the first press returns false and the second true.
bool FpCaptureDialog::StopPressed(const QList<QTimer *> &timers)
{
    for (QTimer *t : timers)
        t->stop();
    if (m_bStop)
        return true;
    m_bStop = true;
    ShowInfo(QStringLiteral("中止ボタンが押されました。"), zq::ui::kInfoRed, false);
    cmdStopExit->setText(QStringLiteral("閉じる"));
    cmdRetry->setEnabled(true);
    // A capture in progress ends at its next attempt and ends the sequence then.
    if (!CaptureRunning())
        EndSequence();
    return false;
}

// The capture and the timers are stopped before Unload, so no tick can reach a dialog that is
// already unloaded.
void FpCaptureDialog::done(int r)
{
    abortCapture();
    for (QTimer *t : findChildren<QTimer *>())
        t->stop();
    EndSequence();
    if (m_loaded) {
        // Cleared first, so a second done() arriving from within Unload does not unload twice.
        m_loaded = false;
        Unload();
    }
    EndPickerWait();
    QDialog::done(r);
}
