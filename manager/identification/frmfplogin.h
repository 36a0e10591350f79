#pragma once
// frmFpLogin "指紋認証": the operator's fingerprint login. Captures one finger
// and compares it with every template the view v_login_fptpl lists, in the
// view's order; the first that matches is reported with FP_SetTplId(True,
// id). Any number of rows; an id that is not a template id (1 to 32767), a
// record that is missing or was never written is passed over and never
// matches. No match leaves the dialog stopped; "閉じる" reports False, and
// so does every other way out without a match (Esc, the close box).
#include "manager/identification/fpcapturedialog.h"

#include <QStringList>

namespace zq::fp {
class FpPictureBox;
}

class frmFpLogin : public FpCaptureDialog
{
    Q_OBJECT
public:
    explicit frmFpLogin(QWidget *parent = nullptr);

    static frmFpLogin *Instance();

    // Template id of the last comparison (after a match: the id found).
    qint16 tplId() const { return m_intTplId; }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int r) override;

private slots:
    void timStart_Timer();
    void timVerify_Timer();
    void cmdStopExit_Click();

private:
    void Identify();
    // The ids the view lists, as text, in its order; false on a database error.
    bool ReadTplIdList(QStringList &ids);
    // The one report of this showing.
    void Report(bool result, qint16 tplId);

    zq::fp::FpPictureBox *picFp = nullptr;
    QTimer *timVerify = nullptr;
    bool m_reported = false;
};
