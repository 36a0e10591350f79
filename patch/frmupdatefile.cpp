#include "frmupdatefile.h"

#include "patch/filereplace.h"
#include "patch/controls.h"
#include "patch/guide.h"
#include "patch/patchstate.h"
#include "patch/updatelist.h"
#include "platform/clock.h"
#include "platform/datafolder.h"
#include "platform/textfile.h"
#include "platform/ui/messagebox.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>

namespace zqpatch {
namespace {
QTimer *oneShot(QObject *parent, const char *name, int ms)
{
    auto *t = new QTimer(parent);
    t->setObjectName(QLatin1String(name));
    t->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the pauses are minimums.
    t->setTimerType(Qt::PreciseTimer);
    t->setInterval(ms);
    return t;
}

const QString kUpdated = QStringLiteral("（更新）");
const QString kNotUpdated = QStringLiteral("(更新しない)");
} // namespace

QString patchLogStamp(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

FrmUpdateFile::FrmUpdateFile(PatchState &state, QWidget *parent) : QDialog(parent), m_state(state)
{
    setObjectName(QStringLiteral("frmUpdateFile"));
    setWindowTitle(QStringLiteral("ファイル更新"));
    setFixedSize(460, 170);

    fraProcessing = placeControl(new QGroupBox(QStringLiteral("処理中"), this), "fraProcessing", 12, 8, 436, 60);
    lblDstFName = placeControl(new QLabel(fraProcessing), "lblDstFName", 10, 26, 416, 24);

    shpProgress = placeControl(new QFrame(this), "shpProgress", 12, 84, 436, 22);
    shpProgress->setFrameShape(QFrame::Box);

    // Laid over the outline: same left, top and height; the width is the progress.
    shpProgressBar = placeControl(new QFrame(this), "shpProgressBar", shpProgress->x(), shpProgress->y(), 0,
                                  shpProgress->height());
    shpProgressBar->setAutoFillBackground(true);
    QPalette bar = shpProgressBar->palette();
    bar.setColor(QPalette::Window, guideBlue());
    shpProgressBar->setPalette(bar);
    shpProgressBar->raise();

    lblGuide = placeControl(new QLabel(this), "lblGuide", 12, 120, 436, 26);

    timStart = oneShot(this, "timStart", state.timings.startMs);
    timWait = oneShot(this, "timWait", state.timings.waitMs);
    timExit = oneShot(this, "timExit", state.timings.exitMs);
    connect(timStart, &QTimer::timeout, this, &FrmUpdateFile::runUpdate);
    connect(timExit, &QTimer::timeout, this, [this] {
        m_running = false;
        accept();
    });
    timStart->start();
}

void FrmUpdateFile::ShowGuide(const QString &strMsg, const QColor &colorMsg, bool blnBeep, bool blnBlink)
{
    showGuideOn(lblGuide, strMsg, colorMsg, blnBeep, blnBlink);
}

// The window closes itself when the run is over; an update is not left halfway.
void FrmUpdateFile::reject()
{
    if (!m_running)
        QDialog::reject();
}

void FrmUpdateFile::closeEvent(QCloseEvent *event)
{
    if (m_running)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void FrmUpdateFile::pause()
{
    QEventLoop loop;
    connect(timWait, &QTimer::timeout, &loop, &QEventLoop::quit);
    timWait->start();
    loop.exec();
}

void FrmUpdateFile::setProgress(double fraction)
{
    shpProgressBar->resize(static_cast<int>(fraction * shpProgress->width()), shpProgress->height());
    shpProgressBar->repaint();
}

void FrmUpdateFile::log(const QString &line)
{
    // The tool is run by the owner of the programs, and the log lies in the
    // data folder, which the operators may write: a link put there in place
    // of the log is not followed.
    zq::appendCp932Line(m_logPath, line, zq::LinkRule::Refuse);
}

void FrmUpdateFile::runUpdate()
{
    ShowGuide(QStringLiteral("更新ファイルリストの作成中・・・"), guideBlue(), false, false);
    m_state.updateSucceeded = false;
    // The log lies with the installation's other written files: in its data
    // folder, which is the install folder unless its ZQM2.ini names another.
    m_logPath = zq::dataPathOf(m_state.installDir + QStringLiteral("/ZQM2.ini"), QStringLiteral("Patch_Log.txt"));
    const bool ok = copyFiles();
    m_state.updateSucceeded = ok;
    timExit->start();
}

bool FrmUpdateFile::copyFiles()
{
    QString listError;
    QList<PatchFileEntry> list = BuildUpdateList(m_state.patchFolder(), m_state.installDir, &listError);
    setProgress(0.1);
    pause();

    ShowGuide(QStringLiteral("ファイル更新中・・・"), guideBlue(), false, false);
    // Without its log a run would leave no record of what it replaced: stop
    // before touching any file.
    if (!zq::appendCp932Line(m_logPath, QString(), zq::LinkRule::Refuse)) {
        zq::msgBox(QStringLiteral("更新ログに書き込めません。") + QStringLiteral("\r\n")
                       + QStringLiteral("更新処理は中止します。") + QStringLiteral("\r\n\r\n") + m_logPath,
                   zq::MsgIcon::Critical, zq::MsgButtons::Ok, this);
        ShowGuide(QStringLiteral("エラー終了します。"), guideRed(), false, false);
        return false;
    }
    log(QStringLiteral("===> 更新開始 ") + patchLogStamp(zq::now()));
    log(QStringLiteral("version ") + m_state.version + QStringLiteral(" (") + m_state.buildKind + QStringLiteral(")"));
    log(QStringLiteral("対象フォルダ ") + m_state.installDir);
    // A patch folder read only in part would install part of a patch.
    if (!listError.isEmpty()) {
        qWarning("ZQM2_Patch: %s", qUtf8Printable(listError));
        zq::msgBox(QStringLiteral("更新ファイルを読み取れません。\r\n更新処理は中止します。\r\n\r\n") + m_state.patchFolder(),
                   zq::MsgIcon::Critical, zq::MsgButtons::Ok, this);
        ShowGuide(QStringLiteral("エラー終了します。"), guideRed(), false, false);
        log(m_state.patchFolder() + QStringLiteral(" -> 失敗"));
        log(QStringLiteral("<=== 更新失敗 ") + patchLogStamp(zq::now()));
        return false;
    }
    removeLeftoverTemporaries(QFile::encodeName(m_state.installDir));

    const qsizetype count = list.size();
    for (qsizetype i = 0; i < count; ++i) {
        PatchFileEntry &e = list[i];
        if (e.update) {
            lblDstFName->setText(e.installed.path + kUpdated);
            lblDstFName->repaint();
            QString why;
            e.done = replaceFile(e.patch.native, e.installed.native, &why);
            if (!e.done) {
                qWarning("ZQM2_Patch: %s", qUtf8Printable(why));
                zq::msgBox(QStringLiteral("ファイルの更新に失敗しました。\r\n更新処理は中止します。\r\n\r\n"
                                          "ZQ-VELM Managerが起動している場合には終了し、再実行して下さい。\r\n\r\n")
                               + e.installed.path,
                           zq::MsgIcon::Critical, zq::MsgButtons::Ok, this);
                ShowGuide(QStringLiteral("エラー終了します。"), guideRed(), false, false);
                log(e.installed.path + kUpdated + QStringLiteral(" -> 失敗"));
                log(QStringLiteral("<=== 更新失敗 ") + patchLogStamp(zq::now()));
                return false;
            }
            log(e.installed.path + kUpdated + QStringLiteral(" -> 成功"));
        } else {
            lblDstFName->setText(e.installed.path + kNotUpdated);
            lblDstFName->repaint();
            log(e.installed.path + kNotUpdated + QStringLiteral(" -> 成功(更新なし）"));
        }
        setProgress(0.1 + double(i + 1) / double(count) * 0.9);
        pause();
    }
    ShowGuide(QStringLiteral("ファイル更新完了"), guideBlue(), false, false);
    log(QStringLiteral("<=== 更新完了 ") + patchLogStamp(zq::now()));
    return true;
}

} // namespace zqpatch
