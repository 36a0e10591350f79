/*
 * Identifies an operator by fingerprint: one capture is compared with each usable template listed
 * by v_login_fptpl until one matches. Showing the dialog is enough to start it, as showEvent loads
 * it and begins the scanner search. The timers lead on to the capture, whose callback calls
 * Identify. m_reported ensures that the callback target hears one result per showing, whether the
 * dialog closes by a match, the button or Esc.
 */
#include "manager/identification/frmfplogin.h"

#include "dbaccess/boundstatement.h"
#include "dbaccess/rdo_cntl.h"
#include "dbaccess/rowreader.h"
#include "devices/fpscanner/fpimage.h"
#include "manager/identification/fpdevice.h"
#include "manager/identification/fpdialogsupport.h"
#include "manager/identification/playsound.h"
#include "manager/shell/dbfailure.h"
#include "manager/shell/inifile.h"
#include "platform/ui/infolabel.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kLoginView = QStringLiteral("v_login_fptpl");
}

frmFpLogin::frmFpLogin(QWidget *parent) : FpCaptureDialog(parent)
{
    setObjectName(QStringLiteral("frmFpLogin"));
    setWindowTitle(QStringLiteral("指紋認証"));
    setModal(true);
    timVerify = makeTimer("timVerify", 500);

    QGroupBox *fra = makeVerifyFrame(QStringLiteral("指紋認証"), &picFp);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fra);
    layout->addWidget(makeButtons());
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(timStart, &QTimer::timeout, this, &frmFpLogin::timStart_Timer);
    connect(timVerify, &QTimer::timeout, this, &frmFpLogin::timVerify_Timer);
    connect(cmdStopExit, &QPushButton::clicked, this, &frmFpLogin::cmdStopExit_Click);
}

frmFpLogin *frmFpLogin::Instance()
{
    return PersistentDialog<frmFpLogin>();
}

void frmFpLogin::showEvent(QShowEvent *event)
{
    FpCaptureDialog::showEvent(event);
    // A further show event while the dialog is loaded must not restart the search or reset
    // m_reported.
    if (isLoaded())
        return;
    // Loading starts the scanner search at once; the dialog needs no parameters.
    m_reported = false;
    EnsureLoaded();
    timStart_Timer();
}

void frmFpLogin::timStart_Timer()
{
    timStart->stop();
    if (ScannerSearch())
        timVerify->start();
}

void frmFpLogin::timVerify_Timer()
{
    timVerify->stop();
    // FinalStep::None ends with the capture alone, because there is no single template to compare
    // with; Identify does the comparing.
    StartCapture({picFp}, picFp, FinalStep::None, [this](bool ok) {
        if (ok)
            Identify();
    });
}

bool frmFpLogin::ReadTplIdList(QStringList &ids)
{
    try {
        rdo_cntl q;
        q.letDataSource(kLoginView);
        // A reader of the component opens the shared connection again when it
        // was lost; then every row is read, however many the view lists.
        if (!rdo_cntl::IsConnected())
            q.GetData(QStringLiteral("tpl_id"));
        zq::db::RowReader rows(zq::db::SharedConnection(),
                               QStringLiteral("SELECT tpl_id FROM ") + q.DataSource());
        while (rows.next())
            ids << rows.text(0);
        rows.finish();
    } catch (const zq::db::DbError &e) {
        zq::shell::LogDbFailure(QStringLiteral("frmFpLogin: l_fptpl"), zq::shell::ReasonOf(e));
        return false;
    }
    return true;
}

void frmFpLogin::Identify()
{
    QStringList ids;
    bool matched = false;
    // A database error and an empty list both skip the loop and end as no match.
    if (ReadTplIdList(ids) && !ids.isEmpty()) {
        zq::TplData file;
        file.InitTplFile(g_TemplatePath);
        for (const QString &text : ids) {
            // The ids arrive as text; one outside 1 to 32767, for example 0 or 40000, becomes 0
            // and is skipped without ending the search.
            const int id = TemplateIdOf(text);
            if (id == 0)
                continue;
            m_intTplId = qint16(id);
            // The order matters: the buffer is tested for a blank record only after a successful
            // read, since it is reused for each id and could otherwise still hold the previous
            // template.
            if (file.GetTplData(m_intTplId, m_Template) != zq::TplData::Done || IsBlankRecord(m_Template))
                continue;
            // Starts at 0 for each template, so a comparison that leaves the flag untouched counts
            // as no match and an earlier result cannot carry over.
            qint16 flag = 0;
            FpScannerDevice().VerifyMatch(m_hDev, m_Template.data(), flag);
            if (flag != 0) {
                matched = true;
                break;
            }
        }
    }
    if (matched) {
        ShowInfo(QStringLiteral("照合しました。"), zq::ui::kInfoBlue, false);
        // Must precede accept(): that runs done(), which would report False if no report had been
        // made yet.
        Report(true, m_intTplId);
        accept();
        PlayWaveFile(QStringLiteral(".\\wav\\5.wav"), 0);
        return;
    }
    ShowInfo(QStringLiteral("照合されませんでした。"), zq::ui::kInfoRed, true);
    PlayWaveFile(QStringLiteral(".\\wav\\6.wav"), 0);
    // Nothing is reported here, as the dialog stays open; the False report follows when it is
    // closed.
    EnterStoppedState();
}

void frmFpLogin::cmdStopExit_Click()
{
    if (StopPressed({timStart, timVerify})) {
        Report(false, 0);
        reject();
    }
}

void frmFpLogin::Report(bool result, qint16 tplId)
{
    // Set before the call, so that if the receiver closes the dialog from within the report,
    // done() does not send a second one.
    m_reported = true;
    ReportFpTplId(result, tplId);
}

// Esc and the close box leave without a match as "閉じる" does: the login
// hears of the failure.
void frmFpLogin::done(int r)
{
    if (isLoaded() && !m_reported)
        Report(false, 0);
    FpCaptureDialog::done(r);
}
