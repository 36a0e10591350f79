#pragma once
// frmFpEnroll "指紋登録": captures a finger, makes its template, captures it
// again as a verification test and stores the template: the finger's l_fptpl
// row (edit_flag 1 while the record is written) and its record in the
// template file. Reports FP_SetTplId(True, template id) to the callback
// target, or FP_SetTplId(False, …) when closed with "閉じる" or when storing
// failed; nothing is stored unless the row could be written.
#include "manager/identification/fpcapturedialog.h"
#include "manager/identification/fpuserinfo.h"
#include "manager/shell/dbfailure.h"

namespace zq::fp {
class FpPictureBox;
}

class frmFpEnroll : public FpCaptureDialog
{
    Q_OBJECT
public:
    explicit frmFpEnroll(QWidget *parent = nullptr);

    // The dialog object of the whole run.
    static frmFpEnroll *Instance();

    void SetFpInfo(const QString &user_id, qint16 fp_no, const QString &user_name, const QString &fp_name);
    void StartEnroll();

    // Template id of the last stored template (0 before any).
    qint16 tplId() const { return m_intTplId; }

protected:
    void Load() override;

private slots:
    void timStart_Timer();
    void timEnroll_Timer();
    void timVerify_Timer();
    void cmdStopExit_Click();

private:
    void templateCaptured();
    bool StoreTemplate();
    void failStore(const QString &message, const QString &what, const zq::shell::DbReason &reason);

    FpUserInfo m_user;
    zq::fp::FpPictureBox *picFp[2] = {};
    QTimer *timEnroll = nullptr;
    QTimer *timVerify = nullptr;
    // "Let pending events through" between the template and the test.
    QTimer *m_afterTemplate = nullptr;
};
