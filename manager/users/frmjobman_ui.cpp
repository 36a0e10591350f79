// frmJobMan: the window's controls and their layout.
#include "manager/users/frmjobman.h"

#include "manager/shell/quilloctrl.h"
#include "platform/ui/flexgrid.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using zq::shell::AddFieldRow;
using zq::shell::MakeButton;
using zq::shell::MakeFrame;
using zq::shell::MakeGrid;
using zq::shell::MakeHeading;
using zq::shell::MakeTextBox;

void frmJobMan::buildWindow()
{
    setObjectName(QStringLiteral("frmJobMan"));
    setWindowTitle(QStringLiteral("部署管理"));
    // Fits the main window's client area at its default size.
    resize(1000, 580);

    auto *left = new QVBoxLayout;
    m_mode = new zq::shell::ModeFrame(this);
    left->addWidget(m_mode);
    left->addWidget(buildDetailPanel());
    left->addWidget(MakeHeading(QStringLiteral("部署リスト"), this));
    msfEmpList = MakeGrid("msfEmpList", this, QStringLiteral("部署リスト"));
    msfEmpList->setRangeSelection(false); // one department shown at a time
    // The stretch gives the grid the spare height; the mode frame and the detail panel above keep
    // theirs.
    left->addWidget(msfEmpList, 1);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addWidget(buildRightHalf(), 1);
}

QWidget *frmJobMan::buildDetailPanel()
{
    QGroupBox *panel = MakeFrame("fraEmp", QStringLiteral("部署情報"), this);
    auto *g = new QGridLayout(panel);

    // The 5 goes with kIdDigits in frmjobman.cpp, so the two change together.
    txtId = MakeTextBox("txtId", 5, panel);
    txtId->setMaximumWidth(80);
    txtName = MakeTextBox("txtName", 25, panel);
    txtBikou = MakeTextBox("txtBikou", 25, panel);

    // The date labels and the register, update, delete and search buttons come with this foot.
    // TakeRecordPanelFoot has to hand them to the screen before connectHandlers uses their
    // pointers.
    const zq::shell::RecordPanelFoot foot = zq::shell::MakeRecordPanelFoot(panel);
    zq::shell::TakeRecordPanelFoot(this, foot);

    // AddFieldRow advances r itself, so the order of the calls is the order of the rows and the
    // foot lands below them.
    int r = 0;
    AddFieldRow(g, r, QStringLiteral("部署ID"), txtId, Qt::AlignLeft);
    AddFieldRow(g, r, QStringLiteral("部署名"), txtName);
    AddFieldRow(g, r, QStringLiteral("備考"), txtBikou);
    zq::shell::AddRecordPanelFoot(g, r, foot);
    return panel;
}

QWidget *frmJobMan::buildRightHalf()
{
    auto *right = new QWidget(this);
    auto *v = new QVBoxLayout(right);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(MakeHeading(QStringLiteral("詳細設定"), right));

    cmdAddEmpUser = MakeButton("cmdAddEmpUser", QStringLiteral("所属ユーザの追加"), right);
    // Red sits in the lowest byte: 0xC0C0FF further down has FF there, giving red 255 with green
    // and blue at 192. This green reads the same in either byte order.
    SetBackColor(cmdAddEmpUser, 0xC0FFC0);    // RGB 192,255,192
    cmdDeleteEmpUser = MakeButton("cmdDeleteEmpUser", QStringLiteral("所属ユーザの削除"), right);
    SetBackColor(cmdDeleteEmpUser, 0xC0C0FF); // RGB 255,192,192
    auto *memberButtons = new QHBoxLayout;
    memberButtons->addWidget(cmdAddEmpUser);
    memberButtons->addWidget(cmdDeleteEmpUser);
    memberButtons->addStretch(1);
    v->addLayout(memberButtons);

    // Range selection is not switched off here as it is for departments, since
    // cmdDeleteEmpUser_Click can take several members at once.
    msfEmpUserList = MakeGrid("msfEmpUserList", right, QStringLiteral("所属ユーザ"));
    v->addWidget(msfEmpUserList, 1);
    return right;
}
