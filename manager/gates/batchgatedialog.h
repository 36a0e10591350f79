#pragma once
// What the two batch dialogs over all gates share (frmIK_GUser, frmIK_GTime):
// the work listed in a grid, the status line, "開始" that runs the job once,
// and "閉じる", which reads "中止" while the job runs and then asks the job to
// stop before its next row. Every way of closing the dialog while the job runs
// (Esc, the close box) asks for that stop as well; the dialog closes only when
// the job is over.
#include <QDialog>

class QLineEdit;
class QPushButton;
namespace zq {
class FlexGrid;
}
namespace zq::shell {
class EndStop;
}

class BatchGateDialog : public QDialog
{
    Q_OBJECT
public:
    QLineEdit *txtUseFlagMsg = nullptr;
    QPushButton *cmdStart = nullptr;
    QPushButton *cmdCancel = nullptr;

    zq::FlexGrid *grid() const { return m_grid; }
    bool running() const { return m_running; }
    // "開始" (the button's click runs it).
    void cmdStart_Click();
    void cmdCancel_Click();

protected:
    BatchGateDialog(const char *formName, const QString &caption, const char *gridName, QWidget *parent);

    // Header row and column widths; 0 hides a column.
    void setUpGrid(const QStringList &heads, const QList<int> &widths);
    // "開始" is offered only when the grid has data rows.
    void offerStart();
    // Before each row (`done` rows before it): lets window messages through;
    // when a stop was asked, "中止しますか？" (Yes/No). True: end the loop; No
    // goes on. The manager's end stops the job here as a Yes would, also when
    // it comes while the question is open, and `end` logs it.
    bool stopBeforeRow(zq::shell::EndStop &end, int done);
    // The stop flag of the dialog: 0 or -1.
    qint16 m_stop = 0;

    virtual void runJob() = 0;
    void reject() override;

private:
    zq::FlexGrid *m_grid = nullptr;
    bool m_running = false;
};
