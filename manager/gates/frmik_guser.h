#pragma once
// frmIK_GUser "ゲートにユーザを反映": sends every pending gate permission of
// the gates in use to its gate through the user service, row by row, each
// under its gate's lock, and marks each row carried out with "済" and each row
// not sent (its gate's lock busy, its request failed) with "失敗"; the closing
// text says when rows were not sent. The first request that fails ends the
// run. Nothing starts while the user service does not answer.
#include "manager/gates/batchgatedialog.h"

#include <memory>

class rdo_cntl;

class frmIK_GUser : public BatchGateDialog
{
    Q_OBJECT
public:
    explicit frmIK_GUser(QWidget *parent = nullptr);
    ~frmIK_GUser() override;

protected:
    void runJob() override;
    void done(int r) override;

private:
    void unload();

    std::unique_ptr<rdo_cntl> m_dbList;
    QList<QStringList> m_rows; // the grid as loaded
    bool m_loaded = false;
};
