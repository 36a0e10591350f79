// frmGateMan: the window's controls and their layout.
#include "manager/gates/frmgateman.h"

#include "manager/shell/numerickeys.h"
#include "manager/shell/quilloctrl.h"
#include "platform/ui/flexgrid.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using zq::shell::AddFieldRow;
using zq::shell::MakeButton;
using zq::shell::MakeCaption;
using zq::shell::MakeFrame;
using zq::shell::MakeGrid;
using zq::shell::MakeHeading;
using zq::shell::MakeHiddenBox;
using zq::shell::MakeOption;
using zq::shell::MakeTextBox;

namespace {

// A numeric box of the address line: right-aligned, the input method off.
void numericBox(QLineEdit *box)
{
    // Digits line up at the right edge, and with the input method off each key reaches the box as
    // typed instead of going through a Japanese conversion first.
    box->setAlignment(Qt::AlignRight);
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
    InstallNumericKeys(box);
}

} // namespace

// Creates the controls and nests the layouts; no data is read here. The left column stacks mode
// frame, detail panel and gate grid, and the right half comes complete from buildRightHalf. Both
// halves get stretch 1, so they share the width as the window grows.
void frmGateMan::buildWindow()
{
    setObjectName(QStringLiteral("frmGateMan"));
    // Fits the main window's client area at its default size.
    resize(1000, 580);

    auto *left = new QVBoxLayout;
    m_mode = new zq::shell::ModeFrame(this);
    left->addWidget(m_mode);
    left->addWidget(buildDetailPanel());
    msfGateList = MakeGrid("msfGateList", this);
    msfGateList->setRangeSelection(false); // one gate shown at a time
    // The grid is the only item on the left with a stretch, so extra height goes to its rows and
    // the panel above keeps its size.
    left->addWidget(msfGateList, 1);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addWidget(buildRightHalf(), 1);

    // These boxes belong to the window but sit in no layout. They carry the stored values as text
    // for the other methods: LoadDeviceSettings, for one, compares txtUseFlag with "1" and takes
    // the address from txtIpAddr, not from the four visible boxes.
    txtIpAddr = MakeHiddenBox("txtIpAddr", this);
    txtZoneName = MakeHiddenBox("txtZoneName", this);
    txtGateMode = MakeHiddenBox("txtGateMode", this);
    txtUseFlag = MakeHiddenBox("txtUseFlag", this);
    txtDoorMode = MakeHiddenBox("txtDoorMode", this);
    txtAlarm = MakeHiddenBox("txtAlarm", this);
}

QWidget *frmGateMan::buildDetailPanel()
{
    QGroupBox *panel = MakeFrame("fraGate", QStringLiteral("ゲート情報"), this);
    auto *g = new QGridLayout(panel);

    txtId = MakeTextBox("txtId", 5, panel);
    txtId->setMaximumWidth(80);
    cmbZone = new QComboBox(panel);
    cmbZone->setObjectName(QStringLiteral("cmbZone"));
    cmbZone->setEditable(true);
    // The zone can be typed as well as chosen. NoInsert keeps Enter from adding the typed text to
    // the list as if it were a known zone.
    cmbZone->setInsertPolicy(QComboBox::NoInsert);
    txtName = MakeTextBox("txtName", 25, panel);

    auto *ipLine = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        txtIP[i] = MakeTextBox("txtIP", 3, panel);
        // The four boxes share one object name, so this property is what tells them apart: 0 is
        // the leftmost part of the address, 3 the rightmost.
        txtIP[i]->setProperty("Index", i);
        txtIP[i]->setAccessibleName(QStringLiteral("IPアドレス %1").arg(i + 1));
        txtIP[i]->setMaximumWidth(48);
        numericBox(txtIP[i]);
        ipLine->addWidget(txtIP[i]);
        // Dots stand only between the parts: boxes 0 to 2 are followed by one, box 3 by the colon
        // that leads to the port.
        if (i < 3)
            ipLine->addWidget(new QLabel(QStringLiteral("."), panel));
    }
    ipLine->addWidget(new QLabel(QStringLiteral(":"), panel));
    txtPort = MakeTextBox("txtPort", 5, panel);
    txtPort->setMaximumWidth(64);
    txtPort->setAccessibleName(QStringLiteral("ポート番号"));
    numericBox(txtPort);
    ipLine->addWidget(txtPort);
    ipLine->addStretch(1);

    txtBikou = MakeTextBox("txtBikou", 25, panel);
    // Array position and Index are both the mode number, so position 0 is never filled and stays
    // null. A loop over opbGateMode has to start at 1.
    opbGateMode[1] = MakeOption("opbGateMode", 1, QStringLiteral("入室ゲート"), panel);
    opbGateMode[2] = MakeOption("opbGateMode", 2, QStringLiteral("退室ゲート"), panel);
    auto *modeLine = new QHBoxLayout;
    modeLine->addWidget(opbGateMode[1]);
    modeLine->addWidget(opbGateMode[2]);
    modeLine->addStretch(1);

    const zq::shell::RecordPanelFoot foot = zq::shell::MakeRecordPanelFoot(panel);
    zq::shell::TakeRecordPanelFoot(this, foot);

    int r = 0;
    AddFieldRow(g, r, QStringLiteral("ゲートID"), txtId, Qt::AlignLeft);
    AddFieldRow(g, r, QStringLiteral("ゾーン"), cmbZone);
    AddFieldRow(g, r, QStringLiteral("ゲート名"), txtName);
    // The caption and the line of boxes share one row: r is used unchanged here and is moved on
    // only by the next call. The line is a layout, not a single widget, which is why it is added
    // by hand.
    g->addWidget(MakeCaption(QStringLiteral("IPアドレス"), txtIP[0], panel), r, 0);
    g->addLayout(ipLine, r++, 1);
    AddFieldRow(g, r, QStringLiteral("備考"), txtBikou);
    g->addLayout(modeLine, r++, 1);
    zq::shell::AddRecordPanelFoot(g, r, foot);
    return panel;
}

// Builds the sections from top to bottom under one container widget, which the caller places in
// the window. Each set of options has its own frame as parent. Radio buttons exclude each other
// among siblings, so choosing a door mode leaves the alarm and connection choices alone.
QWidget *frmGateMan::buildRightHalf()
{
    auto *right = new QWidget(this);
    auto *v = new QVBoxLayout(right);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(MakeHeading(QStringLiteral("詳細設定"), right));

    QGroupBox *use = MakeFrame("fraUseFlag", QStringLiteral("ZQ-VELM 接続確認"), right);
    txtUseFlagMsg = MakeTextBox("txtUseFlagMsg", 0, use);
    // The starting text only. LoadDeviceSettings and cmdSendGUser_Click later write the state of
    // the connection into the same box.
    txtUseFlagMsg->setText(QStringLiteral("ZQ-VELMの接続確認を行ってください。"));
    txtUseFlagMsg->setAccessibleName(QStringLiteral("接続状態"));
    cmdPollGate = MakeButton("cmdPollGate", QStringLiteral("接続を有効にする"), use);
    opbUseFlag[1] = MakeOption("opbUseFlag", 1, QStringLiteral("ZQ-VELM有効"), use);
    opbUseFlag[0] = MakeOption("opbUseFlag", 0, QStringLiteral("ZQ-VELM無効"), use);
    auto *useGrid = new QGridLayout(use);
    useGrid->addWidget(txtUseFlagMsg, 0, 0, 1, 3);
    useGrid->addWidget(cmdPollGate, 1, 0);
    useGrid->addWidget(opbUseFlag[1], 1, 1);
    useGrid->addWidget(opbUseFlag[0], 1, 2);
    v->addWidget(use);

    fraDoorSet = MakeFrame("fraDoorSet", QStringLiteral("開錠の設定"), right);
    // Index is the very value written to the device: optDoorMode_Click passes it on to
    // changeDeviceByte, and showDeviceValue uses the value read as the array position. Renumbering
    // the options would change what the gate is told.
    optDoorMode[0] = MakeOption("optDoorMode", 0, QStringLiteral("認証して開錠"), fraDoorSet);
    optDoorMode[1] = MakeOption("optDoorMode", 1, QStringLiteral("常に施錠"), fraDoorSet);
    optDoorMode[2] = MakeOption("optDoorMode", 2, QStringLiteral("常に開錠"), fraDoorSet);
    auto *door = new QHBoxLayout(fraDoorSet);
    // Only the order on screen differs here, with 2 shown before 1; the array positions and the
    // Index values stay as they are.
    for (int i : {0, 2, 1})
        door->addWidget(optDoorMode[i]);
    fraAlarm = MakeFrame("fraAlarm", QStringLiteral("センサー設定"), right);
    optAlarm[1] = MakeOption("optAlarm", 1, QStringLiteral("アラーム ON"), fraAlarm);
    optAlarm[0] = MakeOption("optAlarm", 0, QStringLiteral("アラーム OFF"), fraAlarm);
    auto *alarm = new QHBoxLayout(fraAlarm);
    alarm->addWidget(optAlarm[1]);
    alarm->addWidget(optAlarm[0]);
    auto *device = new QHBoxLayout;
    device->addWidget(fraDoorSet, 3);
    device->addWidget(fraAlarm, 2);
    v->addLayout(device);

    QGroupBox *users = MakeFrame("fraGateUser", QStringLiteral("通行許可ユーザ"), right);
    cmdAddGateUser = MakeButton("cmdAddGateUser", QStringLiteral("通行許可ユーザの追加"), users);
    // The colour numbers hold blue in the high byte and red in the low one, the reverse of the
    // usual web notation. 0xFFFFC0 below is therefore blue 255, green 255, red 192.
    SetBackColor(cmdAddGateUser, 0xC0FFC0);    // RGB 192,255,192
    cmdDeleteGateUser = MakeButton("cmdDeleteGateUser", QStringLiteral("通行許可の解除"), users);
    SetBackColor(cmdDeleteGateUser, 0xC0C0FF); // RGB 255,192,192
    cmdSendGUser = MakeButton("cmdSendGUser", QStringLiteral("ゲートに反映"), users);
    SetBackColor(cmdSendGUser, 0xFFFFC0);      // RGB 192,255,255
    msfGateUserList = MakeGrid("msfGateUserList", users);
    auto *userButtons = new QHBoxLayout;
    for (QPushButton *b : {cmdAddGateUser, cmdDeleteGateUser, cmdSendGUser})
        userButtons->addWidget(b);
    auto *userLayout = new QVBoxLayout(users);
    userLayout->addLayout(userButtons);
    userLayout->addWidget(msfGateUserList, 1);
    v->addWidget(users, 1);
    return right;
}
