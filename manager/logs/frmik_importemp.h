#pragma once
// frmIK_ImportEmp "部署をインポート": departments from a CSV file, with ids
// from the file or numbered from a start number; registered departments are
// overwritten when chosen. The department "00000" (no department) can neither
// be imported nor overwritten.
#include "manager/logs/importframe.h"

#include <QHash>

class frmIK_ImportEmp : public frmIK_Import
{
    Q_OBJECT
public:
    explicit frmIK_ImportEmp(QWidget *parent = nullptr);

protected:
    bool columnInFile(int column) const override;
    QString columnDefault(int column) const override;
    void beginPass() override;
    bool checkRecord(QStringList &values, const zq::logs::ImportRecord &rec) override;
    bool writeRecord(QStringList &values) override;
    void refreshScreens() override;
    QString finishedText(int records) const override;

private:
    void writeDepartment(const QStringList &values, QString &failure);

    QCheckBox *m_chbEmpName, *m_chbBikou, *m_chbOverWrite;
    QHash<QString, int> m_empIds; // the first record holding each department id
};
