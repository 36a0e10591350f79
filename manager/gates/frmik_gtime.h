#pragma once
// frmIK_GTime "ゲートに日時を設定": sets the clock of every gate in use, each
// under its gate's lock, and marks each row "完了" or "失敗".
#include "manager/gates/batchgatedialog.h"

class frmIK_GTime : public BatchGateDialog
{
    Q_OBJECT
public:
    explicit frmIK_GTime(QWidget *parent = nullptr);

protected:
    void runJob() override;

private:
    QList<QStringList> m_rows; // the grid as loaded
};
