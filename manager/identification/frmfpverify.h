#pragma once
// frmFpVerify "指紋照合": captures the finger and compares it with its stored
// template; changes nothing and reports nothing. SetFpInfo loads the template
// afresh for every use: when the finger has no row or no readable record it
// says "指紋情報の取得に失敗しました。" and the dialog captures nothing, so it
// never compares against a template of an earlier use.
#include "manager/identification/fpcapturedialog.h"
#include "manager/identification/fpuserinfo.h"

namespace zq::fp {
class FpPictureBox;
}

class frmFpVerify : public FpCaptureDialog
{
    Q_OBJECT
public:
    explicit frmFpVerify(QWidget *parent = nullptr);

    static frmFpVerify *Instance();

    void SetFpInfo(const QString &user_id, qint16 fp_no, const QString &user_name, const QString &fp_name);
    void StartVerify();

    // A template was loaded by the last SetFpInfo.
    bool templateLoaded() const { return m_loadedTemplate; }

protected:
    void Load() override;

private slots:
    void timStart_Timer();
    void timVerify_Timer();
    void cmdStopExit_Click();

private:
    bool LoadTemplate();

    FpUserInfo m_user;
    zq::fp::FpPictureBox *picFp = nullptr;
    QTimer *timVerify = nullptr;
    bool m_loadedTemplate = false;
};
