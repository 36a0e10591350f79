/*
 * Checks a captured finger against the one template stored for it. SetFpInfo must run first: it
 * reads the row's tpl_id, fetches that record into m_Template and remembers in m_loadedTemplate
 * whether it is usable. StartVerify then either starts the timer chain of scanner search and
 * capture or, without a template, puts the dialog in a stopped state. The dialog result carries
 * the outcome: accepted on a match, rejected when closed by the button.
 */
#include "manager/identification/frmfpverify.h"

#include "dbaccess/rdo_cntl.h"
#include "devices/fpscanner/fpimage.h"
#include "manager/identification/fpdialogsupport.h"
#include "manager/identification/playsound.h"
#include "manager/shell/dbfailure.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/inifile.h"
#include "platform/ui/infolabel.h"
#include "platform/ui/messagebox.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kNoTemplate = QStringLiteral("指紋情報の取得に失敗しました。");
}

frmFpVerify::frmFpVerify(QWidget *parent) : FpCaptureDialog(parent)
{
    setObjectName(QStringLiteral("frmFpVerify"));
    setWindowTitle(QStringLiteral("指紋照合"));
    timVerify = makeTimer("timVerify", 500);

    QGroupBox *fra = makeVerifyFrame(QStringLiteral("指紋照合"), &picFp);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_user.makeFrame(this, QStringLiteral("氏名")));
    layout->addWidget(fra);
    layout->addWidget(makeButtons());
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(timStart, &QTimer::timeout, this, &frmFpVerify::timStart_Timer);
    connect(timVerify, &QTimer::timeout, this, &frmFpVerify::timVerify_Timer);
    connect(cmdStopExit, &QPushButton::clicked, this, &frmFpVerify::cmdStopExit_Click);
}

frmFpVerify *frmFpVerify::Instance()
{
    return PersistentDialog<frmFpVerify>();
}

void frmFpVerify::Load()
{
    m_user.lockBoxes();
    MakeTopmost(this);
}

void frmFpVerify::SetFpInfo(const QString &user_id, qint16 fp_no, const QString &user_name,
                            const QString &fp_name)
{
    EnsureLoaded();
    // m_user has to be filled before LoadTemplate, which builds its conditions from it.
    m_user.set(user_id, fp_no, user_name, fp_name);
    m_loadedTemplate = LoadTemplate();
    if (!m_loadedTemplate)
        zq::msgBox(kNoTemplate, zq::MsgIcon::Critical, zq::MsgButtons::Ok, this);
}

// The finger's template: its row names the record, the record must be there
// and written. Whatever an earlier use left in the buffer is gone first.
bool frmFpVerify::LoadTemplate()
{
    m_Template.fill(0);
    m_intTplId = 0;
    QString value;
    try {
        rdo_cntl q;
        q.letDataSource(QStringLiteral("velmqz_v1.l_fptpl"));
        q.letWhere(m_user.userWhere());
        q.letWhereS(m_user.fpWhereS());
        value = q.GetData(QStringLiteral("tpl_id")).toString();
    } catch (const zq::db::DbError &e) {
        zq::shell::LogDbFailure(QStringLiteral("frmFpVerify: l_fptpl user_id = %1 fp_no = %2")
                                    .arg(m_user.m_strUserId)
                                    .arg(m_user.m_intFpNo),
                                zq::shell::ReasonOf(e));
        return false;
    }
    // No row, or a row without an id, is not logged: the finger is simply not enrolled. The
    // failures below are logged because the data itself is at fault.
    if (value.isEmpty())
        return false;
    const int id = TemplateIdOf(value);
    // An id such as 40000 yields 0 here and is refused before the cast to 16 bits could turn it
    // into another number.
    if (id == 0) {
        WriteErrorLog(0, QStringLiteral("frmFpVerify: template id %1 is out of range").arg(value));
        return false;
    }
    m_intTplId = qint16(id);
    zq::TplData file;
    file.InitTplFile(g_TemplatePath);
    if (file.GetTplData(m_intTplId, m_Template) != zq::TplData::Done) {
        WriteErrorLog(0, QStringLiteral("frmFpVerify: ") + file.lastError());
        // A failed read may have filled part of the buffer, so it is emptied again.
        m_Template.fill(0);
        return false;
    }
    // A record can be read and yet never have been written; such a blank one counts as no
    // template.
    return !IsBlankRecord(m_Template);
}

void frmFpVerify::StartVerify()
{
    EnsureLoaded();
    if (!m_loadedTemplate) {
        // Nothing to compare with: no capture, only "閉じる".
        m_bStop = true;
        ShowInfo(kNoTemplate, zq::ui::kInfoRed, false);
        cmdStopExit->setText(QStringLiteral("閉じる"));
        cmdRetry->setEnabled(false);
        return;
    }
    m_bStop = false;
    timStart->start();
}

void frmFpVerify::timStart_Timer()
{
    timStart->stop();
    // Repeats the test of StartVerify, so that no other start of this timer can lead to a capture
    // without a template.
    if (!m_loadedTemplate)
        return;
    if (ScannerSearch())
        timVerify->start();
}

void frmFpVerify::timVerify_Timer()
{
    timVerify->stop();
    StartCapture({picFp}, picFp, FinalStep::VerifyMatch, [this](bool ok) {
        // After a failed match the dialog stays open and m_Template is left alone, still holding
        // the stored template.
        if (!ok)
            return;
        // The sequence is ended before accept() closes the dialog; the sound is the one frmFpLogin
        // plays for a match.
        EndSequence();
        PlayWaveFile(QStringLiteral(".\\wav\\5.wav"), 0);
        accept();
    });
}

void frmFpVerify::cmdStopExit_Click()
{
    // Unlike enrolment and login, closing sends no report; the caller sees only the rejected
    // result.
    if (StopPressed({timStart, timVerify}))
        reject();
}
