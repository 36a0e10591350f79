#pragma once
// frmIK_ImportGate "ゲートをインポート": gates from a CSV file, with ids from
// the file or numbered from a start number. A gate whose id or IP address is
// registered is refused; gates are never overwritten. Each gate is written
// with its lock_gate row, which the log service needs to visit it, and starts
// disabled, as the gate screen registers one: it is used once its connection
// has been confirmed on the gate screen.
#include "manager/logs/importframe.h"

#include <QHash>

class frmIK_ImportGate : public frmIK_Import
{
    Q_OBJECT
public:
    explicit frmIK_ImportGate(QWidget *parent = nullptr);

protected:
    bool columnInFile(int column) const override;
    QString columnDefault(int column) const override;
    bool markedDefault(int column) const override;
    void beginPass() override;
    bool checkRecord(QStringList &values, const zq::logs::ImportRecord &rec) override;
    bool writeRecord(QStringList &values) override;
    void refreshScreens() override;
    QString finishedText(int records) const override;

private:
    QCheckBox *m_chbZoneName, *m_chbGateName, *m_chbIPAdress, *m_chbPortNo, *m_chbBikou, *m_chbGateMode;
    // The first record holding each gate id and each IP address.
    QHash<QString, int> m_gateIds;
    QHash<QString, int> m_ipAddresses;
};
