/*
 * Enrols a finger in a chain of timer steps: scanner search, capture that creates the template, a
 * second capture as a matching test, then storage. Each step starts the next only on success, and
 * the callbacks given to StartCapture carry the chain on. SetFpInfo has to precede StartEnroll,
 * since the row is written under the user and finger held in m_user. StoreTemplate keeps the
 * database row and the template file in step, using edit_flag as the mark of an unfinished record.
 * Success, a failed store and the close button each report to the callback target before the
 * dialog closes.
 */
#include "manager/identification/frmfpenroll.h"

#include "dbaccess/rdo_cntl.h"
#include "devices/fpscanner/fpimage.h"
#include "manager/identification/fpdialogsupport.h"
#include "manager/identification/playsound.h"
#include "manager/shell/dbfailure.h"
#include "manager/shell/inifile.h"
#include "platform/ui/infolabel.h"
#include "platform/ui/messagebox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kTplTable = QStringLiteral("velmqz_v1.l_fptpl");
const QString kNewIdView = QStringLiteral("velmqz_v1.v_tplid_new");
} // namespace

frmFpEnroll::frmFpEnroll(QWidget *parent) : FpCaptureDialog(parent)
{
    setObjectName(QStringLiteral("frmFpEnroll"));
    setWindowTitle(QStringLiteral("指紋登録"));
    timEnroll = makeTimer("timEnroll", 500);
    timVerify = makeTimer("timVerify", 1000);
    // An interval of 0 fires once control is back in the event loop, so a click on the stop button
    // that is already queued is handled before the test is announced.
    m_afterTemplate = makeTimer("afterTemplate", 0);

    auto *fra = new QGroupBox(QStringLiteral("指紋登録"), this);
    fra->setObjectName(QStringLiteral("fraFpEnroll"));
    auto *grid = new QGridLayout(fra);
    const char *captions[2] = {"指紋読取", "確認"};
    const char *labelNames[2] = {"lbl1st", "lbl2nd"};
    // Column 0 holds the picture of the first capture, column 1 that of the test; the timer
    // handlers rely on the same indexes.
    for (int i = 0; i < 2; ++i) {
        auto *label = new QLabel(QString::fromUtf8(captions[i]), fra);
        label->setObjectName(QString::fromLatin1(labelNames[i]));
        label->setAlignment(Qt::AlignCenter);
        picFp[i] = MakeFpPicture(fra, i);
        grid->addWidget(label, 0, i);
        grid->addWidget(picFp[i], 1, i, Qt::AlignCenter);
    }
    grid->addWidget(makeInfoLabel(fra), 2, 0, 1, 2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_user.makeFrame(this, QStringLiteral("氏名")));
    layout->addWidget(fra);
    layout->addWidget(makeButtons());
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(timStart, &QTimer::timeout, this, &frmFpEnroll::timStart_Timer);
    connect(timEnroll, &QTimer::timeout, this, &frmFpEnroll::timEnroll_Timer);
    connect(timVerify, &QTimer::timeout, this, &frmFpEnroll::timVerify_Timer);
    connect(m_afterTemplate, &QTimer::timeout, this, [this] {
        // The stop button may have been pressed after the template was made; the chain then ends
        // here and timVerify is not started.
        if (m_bStop) {
            ShowInfo(QStringLiteral("中止ボタンが押されました。"), zq::ui::kInfoRed, false);
            return;
        }
        ShowInfo(QStringLiteral("照合テストを行います。"), zq::ui::kInfoBlue, true);
        timVerify->start();
    });
    connect(cmdStopExit, &QPushButton::clicked, this, &frmFpEnroll::cmdStopExit_Click);
}

frmFpEnroll *frmFpEnroll::Instance()
{
    return PersistentDialog<frmFpEnroll>();
}

void frmFpEnroll::Load()
{
    m_user.lockBoxes();
    MakeTopmost(this);
}

void frmFpEnroll::SetFpInfo(const QString &user_id, qint16 fp_no, const QString &user_name,
                            const QString &fp_name)
{
    EnsureLoaded();
    m_user.set(user_id, fp_no, user_name, fp_name);
}

void frmFpEnroll::StartEnroll()
{
    EnsureLoaded();
    // The dialog object outlives a single use, so a stop left from the previous enrolment must be
    // cleared before the chain starts.
    m_bStop = false;
    timStart->start();
}

void frmFpEnroll::timStart_Timer()
{
    timStart->stop();
    if (ScannerSearch())
        timEnroll->start();
}

void frmFpEnroll::timEnroll_Timer()
{
    timEnroll->stop();
    // The capture finishes later, in the callback. The template made here is what StoreTemplate
    // writes from m_Template after the test has passed.
    StartCapture({picFp[0], picFp[1]}, picFp[0], FinalStep::CreateTemplate, [this](bool ok) {
        if (ok)
            m_afterTemplate->start();
    });
}

void frmFpEnroll::timVerify_Timer()
{
    timVerify->stop();
    StartCapture({picFp[1]}, picFp[1], FinalStep::VerifyMatch, [this](bool ok) {
        if (!ok)
            return; // stopped state; nothing stored
        // On failure StoreTemplate has already shown the message, reported False and closed the
        // dialog through failStore, so nothing more may be done here.
        if (!StoreTemplate())
            return;
        EndSequence();
        ShowInfo(QStringLiteral("登録されました。"), zq::ui::kInfoBlue, false);
        PlayWaveFile(QStringLiteral(".\\wav\\11.wav"), 0);
        // m_intTplId was set by StoreTemplate just before; the report goes out ahead of accept()
        // so that the opener has the id when the dialog closes.
        ReportFpTplId(true, m_intTplId);
        accept();
    });
}

void frmFpEnroll::cmdStopExit_Click()
{
    // All four timers that can start a further step are handed over. The dialog reports and closes
    // only when StopPressed returns true; otherwise it stays open.
    if (StopPressed({timStart, timEnroll, timVerify, m_afterTemplate})) {
        ReportFpTplId(false, m_intTplId);
        reject();
    }
}

// The common end of every failed store: log, message, report, close. A caller must return false
// straight after it and must not report again. The id reported is that of the last successful
// store, or 0, not the one that failed.
void frmFpEnroll::failStore(const QString &message, const QString &what, const zq::shell::DbReason &reason)
{
    zq::shell::LogDbFailure(QStringLiteral("frmFpEnroll: ") + what, reason);
    zq::msgBox(message, zq::MsgIcon::Critical, zq::MsgButtons::Ok, this);
    ReportFpTplId(false, m_intTplId);
    reject();
}

// The finger's row first (marked edit_flag 1), then the record, then the
// mark cleared. Every write is checked: a row that could not be written gets
// no record, and a new row whose record could not be written is taken back.
bool frmFpEnroll::StoreTemplate()
{
    const QString failed = QStringLiteral("指紋情報の登録に失敗しました。");
    const QString row = QStringLiteral("l_fptpl user_id = %1 fp_no = %2").arg(m_user.m_strUserId).arg(m_user.m_intFpNo);
    try {
        rdo_cntl q;
        q.letDataSource(kTplTable);
        q.letWhere(m_user.userWhere());
        q.letWhereS(m_user.fpWhereS());
        // An empty text means that the finger has no row or no id yet, which selects the insert
        // branch; otherwise the finger keeps its id and its record is overwritten.
        const QString existing = q.GetData(QStringLiteral("tpl_id")).toString();
        const bool newRow = existing.isEmpty();
        int id = 0;
        if (!newRow) {
            // TemplateIdOf gives 0 for an unusable id, such as 40000, which does not fit 16 bits.
            // The store stops before anything is written.
            id = TemplateIdOf(existing);
            if (id == 0) {
                failStore(failed, row, {zq::db::ErrDatabase, QStringLiteral("template id %1 is out of range").arg(existing)});
                return false;
            }
            q.SetData(QStringLiteral("edit_flag"), 1, false, true, QStringLiteral("'"));
            if (!q.UpdateDataEx(false)) {
                failStore(failed, row + QStringLiteral(" edit_flag = 1"), zq::shell::ReasonOf(q));
                return false;
            }
        } else {
            QString next;
            {
                // A separate rdo_cntl reads the view, so q keeps the table and conditions that the
                // later update and delete depend on.
                rdo_cntl view;
                view.letDataSource(kNewIdView);
                next = view.GetData(QStringLiteral("new_tpl_id")).toString();
            }
            // The view yields nothing when there is no id to count from; numbering then starts at
            // 1.
            if (next.isEmpty())
                next = QStringLiteral("1");
            // A next id of 32767 is still accepted; 32768 gives 0 and ends with the message that
            // the limit is reached.
            id = TemplateIdOf(next);
            if (id == 0) {
                // Template ids are 16-bit: the file holds no record beyond 32767.
                failStore(QStringLiteral("指紋の登録数が上限に達しているため、登録できません。"), row,
                          {zq::db::ErrDatabase,
                           QStringLiteral("new template id %1 is out of range 1-%2").arg(next).arg(zq::kTplMaxId)});
                return false;
            }
            q.SetData(QStringLiteral("user_id"), m_user.m_strUserId, false, true, QStringLiteral("'"));
            q.SetData(QStringLiteral("fp_no"), m_user.m_intFpNo, false, false, QString());
            q.SetData(QStringLiteral("tpl_id"), id, false, false, QString());
            q.SetData(QStringLiteral("edit_flag"), 1, false, false, QString());
            if (!q.InsertDataEx(false)) {
                failStore(failed, row, zq::shell::ReasonOf(q));
                return false;
            }
        }
        // The range check above makes this narrowing lossless: id is between 1 and 32767 here.
        qint16 tplId = qint16(id);
        zq::TplData file;
        file.InitTplFile(g_TemplatePath);
        if (file.PutTplData(tplId, m_Template) != zq::TplData::Done) {
            // A new row must not point to a record that was never written; an
            // existing row keeps edit_flag 1, the mark of an unfinished record.
            if (newRow && !q.DeleteData())
                zq::shell::LogDbFailure(QStringLiteral("frmFpEnroll: ") + row, zq::shell::ReasonOf(q));
            failStore(failed, QStringLiteral("template %1").arg(id), {zq::db::ErrDatabase, file.lastError()});
            return false;
        }

        q.SetData(QStringLiteral("user_id"), m_user.m_strUserId, false, true);
        q.SetData(QStringLiteral("fp_no"), m_user.m_intFpNo);
        // Cleared only now that the record is in the file. If this update fails, the row keeps
        // edit_flag 1 although the record was written, and the enrolment counts as failed.
        q.SetData(QStringLiteral("edit_flag"), 0);
        if (!q.UpdateDataEx(false)) {
            failStore(failed, row + QStringLiteral(" edit_flag = 0"), zq::shell::ReasonOf(q));
            return false;
        }
        // Set after the last write, so tplId() and the reports never name a template whose storing
        // failed.
        m_intTplId = tplId;
    } catch (const zq::db::DbError &e) {
        failStore(failed, row, zq::shell::ReasonOf(e));
        return false;
    }
    return true;
}
