#pragma once
// What the enrol, verify and identification dialogs share: the scanner
// search, the capture sequence, the stop / "閉じる" / "リトライ" states, the
// guidance line and the unload steps.
//
// A capture is a timer-driven sequence, one scanner attempt per tick: between
// attempts the event loop runs (the stop button acts), and nothing lets events
// through inside a device call or a sound. A stop is noticed at the next
// attempt. While a sequence runs the main window's timers are suspended, so
// no supervision or daily run starts in the middle of it.
//
// The dialogs are persistent objects: members keep their values between uses.
// Every way a dialog closes (buttons, Esc, close box) goes through done(),
// which runs the unload steps and ends the opener's wait (EndPickerWait).
#include "common/tplfile.h"
#include "devices/fpscanner/fpscanner.h"
#include "manager/shell/timersuspend.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
namespace zq::fp {
class FpPictureBox;
}

class FpCaptureDialog : public QDialog
{
    Q_OBJECT
public:
    // Guidance line: text and 0x00BBGGRR colour, repainted now; beeps when asked.
    void ShowInfo(const QString &strMsg, qint32 colorMsg, bool blnBeep);

    // Pause between two scanner attempts of a capture (each attempt also
    // waits up to kImageWaitMs for a finger). Tests shorten it.
    static void setAttemptIntervalMs(int ms);
    static int attemptIntervalMs();
    static constexpr int kAttempts = 10;
    static constexpr qint32 kImageWaitMs = 100;

    bool isLoaded() const { return m_loaded; }

protected:
    explicit FpCaptureDialog(QWidget *parent);
    ~FpCaptureDialog() override;

    enum class FinalStep {
        CreateTemplate, // template capture: m_Template from the image
        VerifyMatch,    // 1:1 match of the image with m_Template
        None,           // image only (identification compares itself)
    };

    // The message label and the two buttons, made by the base.
    QLabel *makeInfoLabel(QWidget *parent);
    // The frame fraFpVerify of the one-picture dialogs: "指紋読取" over the
    // picture box, then the message label.
    QGroupBox *makeVerifyFrame(const QString &caption, zq::fp::FpPictureBox **picFp);
    QWidget *makeButtons();
    // A timer of the dialog: one-shot, with the object name the tests find it by.
    QTimer *makeTimer(const char *name, int intervalMs);

    // Loading: resets the controls to their first look; each dialog adds its
    // own steps in Load().
    void EnsureLoaded();
    virtual void Load() {}
    virtual void Unload() {}

    // Scanner search: clears m_bStop, "中止", "リトライ" disabled, starts the
    // sequence; true when a scanner was found (the caller arms its capture
    // timer), else the red message with a beep.
    bool ScannerSearch();

    // One capture. Clears `clear`, prompts and plays 1, takes the image within
    // kAttempts attempts, draws it into `target`, prompts and plays 2, then the
    // final step; `finished` gets the outcome (from the last tick).
    void StartCapture(const QList<zq::fp::FpPictureBox *> &clear, zq::fp::FpPictureBox *target,
                      FinalStep final, std::function<void(bool ok)> finished);
    bool CaptureRunning() const;

    // m_bStop set, "閉じる", "リトライ" enabled; the sequence ends.
    void EnterStoppedState();
    // The sequence is over (success or stop): the main window's timers run again.
    void EndSequence();

    // The stop button: disables `timers`; the first press stops ("中止ボタンが
    // 押されました。", "閉じる", "リトライ"); true on the press that closes.
    bool StopPressed(const QList<QTimer *> &timers);

    void done(int r) override;

    quint8 m_hDev = 0;
    zq::fp::FpImage m_Image{};
    zq::FpTemplate m_Template{};
    bool m_bStop = false;
    qint16 m_intTplId = 0;

    QLabel *lblInfo = nullptr;
    QPushButton *cmdStopExit = nullptr;
    QPushButton *cmdRetry = nullptr;
    QTimer *timStart = nullptr;

private:
    void attempt();
    void imageTaken();
    // The scanner's fault (a folder refused) logged and shown; false when none.
    bool tellScannerFault();
    void abortCapture();

    bool m_loaded = false;
    std::optional<zq::shell::MainTimerSuspension> m_timerHold;

    // The capture in progress.
    QTimer *m_attemptTimer = nullptr;
    int m_attempt = 0;
    FinalStep m_final = FinalStep::None;
    zq::fp::FpPictureBox *m_target = nullptr;
    std::function<void(bool)> m_finished;
    QList<zq::fp::FpPictureBox *> m_pictures;
};
