#pragma once
// The progress window of an update: builds the update list, copies file by
// file with a pause after each, shows the progress and writes the patch log.
// It closes itself when the run is over; the run ends at the first failed copy.
#include <QDialog>

class QFrame;
class QGroupBox;
class QLabel;
class QTimer;

namespace zqpatch {

struct PatchState;

// "yyyy/MM/dd HH:mm:ss", the time stamp of the patch log.
QString patchLogStamp(const QDateTime &t);

class FrmUpdateFile : public QDialog
{
    Q_OBJECT
public:
    explicit FrmUpdateFile(PatchState &state, QWidget *parent = nullptr);

    void ShowGuide(const QString &strMsg, const QColor &colorMsg, bool blnBeep, bool blnBlink);

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void runUpdate();
    bool copyFiles();
    void pause();
    void setProgress(double fraction);
    void log(const QString &line);

    PatchState &m_state;
    QString m_logPath;
    bool m_running = true;
    QGroupBox *fraProcessing;
    QLabel *lblDstFName;
    QFrame *shpProgress;
    QFrame *shpProgressBar;
    QLabel *lblGuide;
    QTimer *timStart;
    QTimer *timWait;
    QTimer *timExit;
};

} // namespace zqpatch
