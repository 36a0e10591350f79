#pragma once
// frmJobMan "部署管理": the department master screen. Left half: the
// departments of m_emp in four modes (look up, edit, register, edit details),
// the detail fields and the department grid. Right half: the live members of
// the department shown, and in mode 3 moving users into it (through the
// department-member picker) and out of it into "00000", the department of
// users without one.
//
// The controls keep their names (object names too). Handlers run at the
// event-handler boundary: a database error is logged and shown, never fatal.
#include "manager/shell/masterscreen.h"
#include "manager/shell/public.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class rdo_cntl;
namespace zq {
class FlexGrid;
}

class frmJobMan : public zq::shell::MasterScreen, public CallbackTarget
{
    Q_OBJECT
public:
    explicit frmJobMan(QWidget *parent = nullptr);
    ~frmJobMan() override;

    // Reloads the department grid.
    Q_INVOKABLE void ShowEmpList();
    // Reloads the live members of the department in txtId; no member row is
    // current afterwards.
    Q_INVOKABLE void ShowEmpUserList();
    // The main window brought the screen to the front: reload the department
    // shown, the department grid and the members.
    Q_INVOKABLE void Form_Activate();

    // Department picker: loads that department.
    void EMP_SetEmpId(const QString &EmpId) override;
    // Department-member picker: moves that user into the shown department.
    void USER_SetUserId(const QString &UserId) override;

    int funcMode() const { return m_mode->mode(); }

    // ---- event handlers ----------------------------------------------------
    void opbFuncMode_Click(int Index);
    void msfEmpList_Click();
    void txtId_LostFocus();
    void cmdSearch_Click();
    void cmdRegist_Click();
    void cmdUpdate_Click();
    void cmdDelete_Click();
    void cmdAddEmpUser_Click();
    void cmdDeleteEmpUser_Click();

    // ---- controls ------------------------------------------------------------
    zq::shell::ModeFrame *m_mode = nullptr; // opbFuncMode
    QLineEdit *txtId = nullptr;
    QLineEdit *txtName = nullptr;
    QLineEdit *txtBikou = nullptr;
    QLabel *lblRegistDT = nullptr;
    QLabel *lblRefixDT = nullptr;
    QPushButton *cmdSearch = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdUpdate = nullptr;
    QPushButton *cmdRegist = nullptr;
    zq::FlexGrid *msfEmpList = nullptr;
    QPushButton *cmdAddEmpUser = nullptr;
    QPushButton *cmdDeleteEmpUser = nullptr;
    zq::FlexGrid *msfEmpUserList = nullptr;

private:
    void buildWindow();
    QWidget *buildDetailPanel();
    QWidget *buildRightHalf();
    void connectHandlers();
    void defineModeTable();
    void InitDataControls();
    void ReleaseDataControls();
    void unloadSteps() override;
    void SetFuncMode();
    void ClearEmpFields();
    // The id box as the database component formats it; every action starts
    // with it, since a shortcut can act while the box still has the focus.
    QString formattedId();
    bool CheckInput();
    // A write the database refused: shown with `text` and written to the
    // error log with its statement.
    void reportWriteFailure(const rdo_cntl &db, const QString &what, const QString &text);
    // The department shown, as the error log names it.
    QString departmentRecord();

    std::unique_ptr<rdo_cntl> m_dbEmpList, m_dbEmpUser, m_dbEmpNew, m_dbEmp, m_dbEmpUpdate, m_dbUser;
    zq::shell::ModeTable m_table;

    int m_intSelRow = 0;
    QList<QStringList> m_empRows;  // the department grid as loaded
    QList<QStringList> m_userRows; // the member grid as loaded
};
