#pragma once
// frmIK_ImportUser "ユーザをインポート": users from a CSV file, with ids from
// the file or numbered from a start number, departments that are not yet
// registered registered on the way (when chosen), and registered users
// overwritten (when chosen). A changed authority marks the user's permissions
// in step with the gates as changed, so the next push sends the user again.
#include "manager/logs/importframe.h"

#include <QHash>

class frmIK_ImportUser : public frmIK_Import
{
    Q_OBJECT
public:
    explicit frmIK_ImportUser(QWidget *parent = nullptr);

    // The option handlers (the boxes call them when the operator clicks).
    void chbEmp_Click();
    void chbEmpPart_Click(QCheckBox *box);
    void chbAutoEmpId_Click();

protected:
    bool columnInFile(int column) const override;
    QString columnDefault(int column) const override;
    bool markedDefault(int column) const override;
    bool optionsAllowStart() override;
    void beginPass() override;
    bool checkRecord(QStringList &values, const zq::logs::ImportRecord &rec) override;
    bool writeRecord(QStringList &values) override;
    void refreshScreens() override;
    QString finishedText(int records) const override;

private:
    bool checkInFile(const QStringList &values, const zq::logs::ImportRecord &rec);
    void writeUser(const QStringList &values, QString &failure);
    void showAutoEmpWarning();

    QCheckBox *m_chbUserName, *m_chbUserYomi, *m_chbEmp, *m_chbEmpId, *m_chbEmpName, *m_chbAutoEmpId, *m_chbBikou,
        *m_chbGAuthority, *m_chbOverWrite;

    // The in-file lists: the first record holding each user id and each
    // department id (with that record's department name), and the first new
    // department of each name (with its id).
    QHash<QString, int> m_userIds;
    QHash<QString, QPair<int, QString>> m_empIds;
    QHash<QString, QPair<int, QString>> m_newEmpNames;
    int m_registeredEmps = 0;
};
