/*
 * Runs a list of work from a grid as one modal job that can be interrupted. The start click sets
 * m_running and calls the subclass's runJob inside a gate job; the loop there is meant to call
 * stopBeforeRow ahead of each row. That call handles window messages, so a click on cancel or Esc
 * can set m_stop while the loop is still on the stack, and the same or the next call turns the
 * flag into a question. Closing is refused until m_running is false again.
 */
#include "manager/gates/batchgatedialog.h"

#include "manager/gates/gatewait.h"
#include "manager/shell/endstop.h"
#include "manager/shell/gatejob.h"
#include "manager/shell/handlerguard.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messagebox.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

BatchGateDialog::BatchGateDialog(const char *formName, const QString &caption, const char *gridName,
                                 QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QString::fromLatin1(formName));
    setWindowTitle(caption);
    setModal(true);

    m_grid = new zq::FlexGrid(this);
    m_grid->setObjectName(QString::fromLatin1(gridName));
    m_grid->setSelectionModeFlex(zq::FlexGrid::Selection::ByRow);
    txtUseFlagMsg = new QLineEdit(QStringLiteral("【開始】ボタンを押してください。"), this);
    txtUseFlagMsg->setObjectName(QStringLiteral("txtUseFlagMsg"));
    txtUseFlagMsg->setReadOnly(true);
    txtUseFlagMsg->setAccessibleName(QStringLiteral("状態"));
    cmdStart = new QPushButton(QStringLiteral("開始"), this);
    cmdStart->setObjectName(QStringLiteral("cmdStart"));
    cmdCancel = new QPushButton(QStringLiteral("閉じる"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Qt makes buttons in a dialog auto-default, so Enter could otherwise start or stop a run.
    for (QPushButton *b : {cmdStart, cmdCancel})
        b->setAutoDefault(false);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(txtUseFlagMsg, 1);
    bottom->addWidget(cmdStart);
    bottom->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);

    connect(cmdStart, &QPushButton::clicked, this, [this] { cmdStart_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

void BatchGateDialog::setUpGrid(const QStringList &heads, const QList<int> &widths)
{
    m_grid->setCols(heads.size());
    m_grid->setRows(1);
    m_grid->setFixedRows(1);
    m_grid->setFixedCols(0);
    for (int c = 0; c < heads.size(); ++c) {
        m_grid->setTextMatrix(0, c, heads[c]);
        // value(c) gives 0 where widths is shorter than heads, and 0 hides the column.
        m_grid->setColWidth(c, widths.value(c));
    }
}

void BatchGateDialog::offerStart()
{
    // The header is the one fixed row: an empty grid compares 1 > 1 and keeps the button off, one
    // data row gives 2 > 1.
    cmdStart->setEnabled(m_grid->Rows() > m_grid->FixedRows());
}

void BatchGateDialog::cmdStart_Click()
{
    if (m_running)
        return;
    m_running = true;
    m_stop = 0;
    cmdStart->setEnabled(false);
    cmdCancel->setText(QStringLiteral("中止"));
    // The whole run is one gate job: a daily run due meanwhile waits for it.
    {
        zq::shell::GateJobGuard job(zq::shell::GateJobGuard::Nest, objectName());
        zq::shell::RunGuarded(this, [this] { runJob(); });
    }
    m_running = false;
    cmdCancel->setText(QStringLiteral("閉じる"));
}

void BatchGateDialog::cmdCancel_Click()
{
    if (m_running)
        m_stop = -1;
    else
        close();
}

void BatchGateDialog::reject()
{
    // A close while the job runs is a request to stop; the row in progress
    // always completes.
    if (m_running) {
        m_stop = -1;
        return;
    }
    QDialog::reject();
}

bool BatchGateDialog::stopBeforeRow(zq::shell::EndStop &end, int done)
{
    zqgates::letEventsThrough();
    // The end stop is tested before the operator's flag, so it ends the job without a question;
    // m_stop is left at -1 in that case too.
    if (end.stops(done)) {
        m_stop = -1;
        return true;
    }
    if (m_stop == 0)
        return false;
    const bool yes = zq::msgBox(QStringLiteral("中止しますか？"), zq::MsgIcon::Question, zq::MsgButtons::YesNo, this)
                     == zq::MsgResult::Yes;
    // A question the end closed (or never showed) was not answered No.
    if (yes || end.stops(done))
        return true;
    // No withdraws the request; left at -1, the flag would bring the question up again before the
    // next row.
    m_stop = 0;
    return false;
}
