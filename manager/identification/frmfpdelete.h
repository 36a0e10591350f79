#pragma once
// frmFpDelete "指紋削除": asks for confirmation and deletes the finger's
// l_fptpl row; its record stays in the template file. Reports
// FP_SetTplId(True, 0) after a deletion, FP_SetTplId(False, 0) on "中止" or
// when the deletion failed ("削除に失敗しました。").
#include "dbaccess/rdo_cntl.h"
#include "manager/identification/fpuserinfo.h"

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;

class frmFpDelete : public QDialog
{
    Q_OBJECT
public:
    explicit frmFpDelete(QWidget *parent = nullptr);
    ~frmFpDelete() override;

    static frmFpDelete *Instance();

    void SetFpInfo(const QString &user_id, qint16 fp_no, const QString &user_name, const QString &fp_name);
    void ShowInfo(const QString &strMsg, qint32 colorMsg, bool blnBeep);

    bool isLoaded() const { return m_loaded; }

protected:
    void done(int r) override;

private slots:
    void cmdDelete_Click();
    void cmdStopExit_Click();

private:
    void EnsureLoaded();

    FpUserInfo m_user;
    qint16 m_intTplId = 0; // never set: the reports carry 0
    std::unique_ptr<rdo_cntl> m_qloFpTpl;
    bool m_loaded = false;

    QLabel *lblInfo = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdStopExit = nullptr;
};
