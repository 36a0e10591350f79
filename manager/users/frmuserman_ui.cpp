// frmUserMan: the window's controls and their layout.
#include "manager/users/frmuserman.h"

#include "manager/shell/masterscreen.h"
#include "manager/shell/handlerguard.h"
#include "manager/shell/quilloctrl.h"
#include "platform/ui/flexgrid.h"

#include <QCheckBox>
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
using zq::shell::MakeCheckBox;
using zq::shell::MakeFrame;
using zq::shell::MakeGrid;
using zq::shell::MakeHiddenBox;
using zq::shell::MakeOption;
using zq::shell::MakeTextBox;

namespace {

QComboBox *dropDownList(const char *name, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(false);
    return c;
}

} // namespace

// Runs before connectHandlers, which connects signals of the controls created here and would
// otherwise meet pointers not yet set. The two halves share the width 44 to 56, and their builder
// functions both create the controls and store them in the members that the handlers use.
void frmUserMan::buildWindow()
{
    setObjectName(QStringLiteral("frmUserMan"));
    setWindowTitle(QStringLiteral(" ユーザー管理"));
    // Fits the main window's client area at its default size.
    resize(1000, 580);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(buildLeftHalf(), 44);
    layout->addWidget(buildRightHalf(), 56);

    // These boxes stand in no layout and carry the shown user's values between handlers.
    // cmdSendGUser_Click reads the card ID, the authority and the authentication type from them,
    // and cmdAddUseGate_Click refuses to open the gate picker while txtAuthType holds "0".
    txtCardID = MakeHiddenBox("txtCardID", this);
    txtAuthType = MakeHiddenBox("txtAuthType", this);
    txtGAuthority = MakeHiddenBox("txtGAuthority", this);
    txtDeleteFlag = MakeHiddenBox("txtDeleteFlag", this);
    msfFpTpl = MakeGrid("msfFpTpl", this);
    // An explicit hide keeps the grid out of sight when the window is shown. As it has no layout
    // either, it would otherwise lie over the controls at the window's top left corner.
    msfFpTpl->hide();
}

// Stacks the mode frame, the user panel, the filter row and the user list. The list alone has a
// stretch factor, so it takes the height gained when the window grows.
QWidget *frmUserMan::buildLeftHalf()
{
    auto *left = new QWidget(this);
    auto *v = new QVBoxLayout(left);
    v->setContentsMargins(0, 0, 0, 0);
    m_mode = new zq::shell::ModeFrame(left);
    v->addWidget(m_mode);
    // buildUserPanel makes its frame a child of the window, and adding it to this layout makes it
    // a child of left. The same happens to the three panels built for the right half.
    v->addWidget(buildUserPanel());

    cmbEmp2 = dropDownList("cmbEmp2", left);
    chbAllUserList = MakeCheckBox("chbAllUserList", -1, QStringLiteral("全ユーザ表示"), left);
    auto *filter = new QHBoxLayout;
    filter->addWidget(MakeCaption(QStringLiteral("所属部署"), cmbEmp2, left));
    filter->addWidget(cmbEmp2, 1);
    filter->addWidget(chbAllUserList);
    v->addLayout(filter);
    msfUserList = MakeGrid("msfUserList", left);
    msfUserList->setRangeSelection(false); // one user shown at a time
    v->addWidget(msfUserList, 1);
    return left;
}

QWidget *frmUserMan::buildUserPanel()
{
    QGroupBox *panel = MakeFrame("fraUser", QStringLiteral("ユーザ情報"), this);
    auto *g = new QGridLayout(panel);
    g->setVerticalSpacing(4);
    // The length 10 is also given to InstallIdBox in connectHandlers and matches the ten zeros in
    // the user pickers' user_id format, so the three must change together.
    txtId = MakeTextBox("txtId", 10, panel);
    txtId->setMaximumWidth(110);
    txtName = MakeTextBox("txtName", 25, panel);
    txtNameYomi = MakeTextBox("txtNameYomi", 50, panel);
    // The name is typed here in Roman letters, as the caption says, so input method composition is
    // switched off for this box.
    txtNameYomi->setAttribute(Qt::WA_InputMethodEnabled, false);
    txtBikou = MakeTextBox("txtBikou", 25, panel);
    cmbEmp = dropDownList("cmbEmp", panel);

    const zq::shell::RecordPanelFoot foot = zq::shell::MakeRecordPanelFoot(panel);
    zq::shell::TakeRecordPanelFoot(this, foot);

    int r = 0;
    AddFieldRow(g, r, QStringLiteral("ユーザID"), txtId, Qt::AlignLeft);
    AddFieldRow(g, r, QStringLiteral("ユーザ名"), txtName);
    AddFieldRow(g, r, QStringLiteral("ユーザ名（ﾛｰﾏ字）"), txtNameYomi);
    AddFieldRow(g, r, QStringLiteral("備考"), txtBikou);
    AddFieldRow(g, r, QStringLiteral("部署名"), cmbEmp);
    zq::shell::AddRecordPanelFoot(g, r, foot);
    return panel;
}

QWidget *frmUserMan::buildRightHalf()
{
    auto *right = new QWidget(this);
    auto *v = new QVBoxLayout(right);
    v->setContentsMargins(0, 0, 0, 0);

    QGroupBox *authority = MakeFrame("fraGAuthority", QStringLiteral("ゲート権限"), right);
    // The position in the array is also the number given to opbGAuthority_Click. Both options have
    // the same parent, so Qt keeps at most one of them checked.
    opbGAuthority[0] = MakeOption("opbGAuthority", 0, QStringLiteral("ユーザ"), authority);
    opbGAuthority[1] = MakeOption("opbGAuthority", 1, QStringLiteral("管理者"), authority);
    auto *a = new QHBoxLayout(authority);
    a->addWidget(opbGAuthority[0]);
    a->addWidget(opbGAuthority[1]);
    a->addStretch(1);
    QGroupBox *authType = MakeFrame("fraAuthType", QStringLiteral("認証方法"), right);
    // Elements 1 and 2 are the ones filled, and the index is what chbAuthType_Click receives. A
    // loop over this array must name these two, as connectHandlers does. The card box comes first
    // in the layout although its index is higher.
    chbAuthType[2] = MakeCheckBox("chbAuthType", 2, QStringLiteral("ＩＣカード"), authType);
    chbAuthType[1] = MakeCheckBox("chbAuthType", 1, QStringLiteral("指紋"), authType);
    auto *t = new QHBoxLayout(authType);
    t->addWidget(chbAuthType[2]);
    t->addWidget(chbAuthType[1]);
    t->addStretch(1);
    auto *top = new QHBoxLayout;
    top->addWidget(authority, 1);
    top->addWidget(authType, 1);
    v->addLayout(top);
    v->addWidget(buildCardPanel());
    v->addWidget(buildFingerPanel());
    v->addWidget(buildPermitPanel(), 1);
    return right;
}

QWidget *frmUserMan::buildCardPanel()
{
    QGroupBox *panel = MakeFrame("fraCard", QStringLiteral("ICカード認証情報"), this);
    txtCARD_XXX = MakeTextBox("txtCARD_XXX", 0, panel);
    txtCARD_XXX->setAccessibleName(QStringLiteral("ICカードの状態"));
    txtCARD_XXX->setAlignment(Qt::AlignHCenter);
    LockTextBox(txtCARD_XXX, true);
    cmdVerifyIC = MakeButton("cmdVerifyIC", QStringLiteral("カード照合"), panel);
    SetBackColor(cmdVerifyIC, 0xC0FFFF); // RGB 255,255,192
    cmdReadIC = MakeButton("cmdReadIC", QStringLiteral("カード登録"), panel);
    // Colour values hold red in the lowest byte and blue in the highest: in 0xEDE7DA, DA is red
    // 218, E7 is green 231 and ED is blue 237.
    SetBackColor(cmdReadIC, 0xEDE7DA); // RGB 218,231,237
    cmdDeleteIC = MakeButton("cmdDeleteIC", QStringLiteral("カード削除"), panel);
    SetBackColor(cmdDeleteIC, 0xC0C0C0); // RGB 192,192,192
    auto *h = new QHBoxLayout(panel);
    h->addWidget(txtCARD_XXX, 1);
    for (QPushButton *b : {cmdVerifyIC, cmdReadIC, cmdDeleteIC})
        h->addWidget(b);
    return panel;
}

QWidget *frmUserMan::buildFingerPanel()
{
    QGroupBox *panel = MakeFrame("fraFp", QStringLiteral("指紋認証情報"), this);
    auto *actions = new QVBoxLayout;
    // The captions and colours are matched by position, and that position is also the number
    // opbFpFuncMode_Click receives. Reordering one array means reordering the other and adapting
    // that handler.
    const char16_t *captions[] = {u"指紋照合", u"指紋登録", u"指紋削除"};
    const qint32 colours[] = {0xC0FFFF, 0xEDE7DA, 0xC0C0C0}; // as the three card buttons
    for (int i = 0; i < 3; ++i) {
        opbFpFuncMode[i] = MakeOption("opbFpFuncMode", i, QString::fromUtf16(captions[i]), panel);
        SetBackColor(opbFpFuncMode[i], colours[i]);
        actions->addWidget(opbFpFuncMode[i]);
    }
    actions->addStretch(1);

    // Left hand: middle, index, thumb (0 to 2); right hand: thumb, index,
    // middle (3 to 5), as the hands lie on the desk.
    auto *hands = new QGridLayout;
    hands->setHorizontalSpacing(6);
    hands->setVerticalSpacing(2);
    auto *leftHand = new QLabel(QStringLiteral("左手"), panel);
    auto *rightHand = new QLabel(QStringLiteral("右手"), panel);
    hands->addWidget(leftHand, 0, 0, 1, 3, Qt::AlignHCenter);
    hands->addWidget(rightHand, 0, 4, 1, 3, Qt::AlignHCenter);
    // Column 3 holds no widget: its minimum width of 14 keeps the two hands apart.
    hands->setColumnMinimumWidth(3, 14);
    const char16_t *fingers[] = {u"中指", u"人差指", u"親指", u"親指", u"人差指", u"中指"};
    for (int i = 0; i < 6; ++i) {
        // The right hand skips the gap column: finger 2 goes to column 2, finger 3 to column 4 and
        // finger 5 to column 6, which is why the right-hand title starts at column 4 and spans
        // three.
        const int col = i < 3 ? i : i + 1;
        picFpImg[i] = new FingerBox(i, GetFingerName(qint16(i)), panel);
        hands->addWidget(new QLabel(QString::fromUtf16(fingers[i]), panel), 1, col, Qt::AlignHCenter);
        hands->addWidget(picFpImg[i], 2, col, Qt::AlignHCenter);
    }

    lblInfo = new QLabel(panel);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    auto *fingersAndInfo = new QVBoxLayout;
    fingersAndInfo->addLayout(hands);
    fingersAndInfo->addWidget(lblInfo);
    auto *h = new QHBoxLayout(panel);
    h->addLayout(actions);
    h->addSpacing(12);
    h->addLayout(fingersAndInfo, 1);
    return panel;
}

QWidget *frmUserMan::buildPermitPanel()
{
    QGroupBox *panel = MakeFrame("fraGateUser", QStringLiteral("通行許可"), this);
    cmdAddUseGate = MakeButton("cmdAddUseGate", QStringLiteral("通行許可ゲートの追加"), panel);
    SetBackColor(cmdAddUseGate, 0xC0FFC0); // RGB 192,255,192
    cmdDeleteUseGate = MakeButton("cmdDeleteUseGate", QStringLiteral("通行許可ゲートの削除"), panel);
    SetBackColor(cmdDeleteUseGate, 0xC0C0FF); // RGB 255,192,192
    // UpdateSendButton decides when this can be pressed: the box for all gates is unchecked, the
    // window is in detail mode and a loaded row is still pending.
    cmdSendGUser = MakeButton("cmdSendGUser", QStringLiteral("ゲートに反映"), panel);
    SetBackColor(cmdSendGUser, 0xFFFFC0); // RGB 192,255,255
    // The caption is longer than the frame is wide: shown on two lines.
    const QString allGates =
        QStringLiteral("未接続ゲートへの通行許可情報も表示（ゲートに反映するには、このチェックを外して下さい。）");
    chbAllGUserList = MakeCheckBox("chbAllGUserList", -1, allGates, panel);
    // section with 0, 0 gives the text before the first full-width parenthesis, and section from 1
    // gives the rest without that parenthesis, which is why it is put back after the line break.
    chbAllGUserList->setText(allGates.section(QStringLiteral("（"), 0, 0) + QStringLiteral("\n（")
                             + allGates.section(QStringLiteral("（"), 1));
    chbAllGUserList->setAccessibleName(allGates);
    msfUserGateList = MakeGrid("msfUserGateList", panel);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {cmdAddUseGate, cmdDeleteUseGate, cmdSendGUser})
        buttons->addWidget(b);
    auto *v = new QVBoxLayout(panel);
    v->addLayout(buttons);
    v->addWidget(chbAllGUserList);
    v->addWidget(msfUserGateList, 1);
    return panel;
}

// Call it once, after buildWindow: a second call would connect the handlers again and run them
// twice per click. The buttons and check boxes use clicked and the combo box uses activated, which
// Qt does not emit when code calls setChecked or setCurrentIndex, so filling the form does not run
// these handlers.
void frmUserMan::connectHandlers()
{
    connect(m_mode, &zq::shell::ModeFrame::modeClicked, this, guarded(&frmUserMan::opbFuncMode_Click));
    zq::shell::InstallIdBox(txtId, 10, guarded(&frmUserMan::txtId_LostFocus));
    // textChanged, unlike clicked, also fires when code changes the text, so loading or clearing a
    // card ID refreshes the card's state without a separate call.
    connect(txtCardID, &QLineEdit::textChanged, this, guarded(&frmUserMan::ShowCardState));
    connect(cmbEmp2, &QComboBox::activated, this, guarded(&frmUserMan::cmbEmp2_Click));
    connect(chbAllUserList, &QCheckBox::clicked, this, guarded(&frmUserMan::chbAllUserList_Click));
    connect(msfUserList, &zq::FlexGrid::Click, this, guarded(&frmUserMan::msfUserList_Click));
    connect(cmdSearch, &QPushButton::clicked, this, guarded(&frmUserMan::cmdSearch_Click));
    connect(cmdRegist, &QPushButton::clicked, this, guarded(&frmUserMan::cmdRegist_Click));
    connect(cmdUpdate, &QPushButton::clicked, this, guarded(&frmUserMan::cmdUpdate_Click));
    connect(cmdDelete, &QPushButton::clicked, this, guarded(&frmUserMan::cmdDelete_Click));
    for (int i = 0; i < 2; ++i) {
        opbGAuthority[i]->installEventFilter(this);
        connect(opbGAuthority[i], &QRadioButton::clicked, this, guarded(&frmUserMan::opbGAuthority_Click, i));
    }
    for (int i : {1, 2}) {
        chbAuthType[i]->installEventFilter(this);
        connect(chbAuthType[i], &QCheckBox::clicked, this, guarded(&frmUserMan::chbAuthType_Click, i));
    }
    connect(cmdVerifyIC, &QPushButton::clicked, this, guarded(&frmUserMan::cmdVerifyIC_Click));
    connect(cmdReadIC, &QPushButton::clicked, this, guarded(&frmUserMan::cmdReadIC_Click));
    connect(cmdDeleteIC, &QPushButton::clicked, this, guarded(&frmUserMan::cmdDeleteIC_Click));
    for (int i = 0; i < 3; ++i)
        connect(opbFpFuncMode[i], &QRadioButton::clicked, this, guarded(&frmUserMan::opbFpFuncMode_Click, i));
    for (int i = 0; i < 6; ++i)
        connect(picFpImg[i], &FingerBox::Click, this, guarded(&frmUserMan::picFpImg_Click, i));
    connect(chbAllGUserList, &QCheckBox::clicked, this, guarded(&frmUserMan::chbAllGUserList_Click));
    connect(cmdAddUseGate, &QPushButton::clicked, this, guarded(&frmUserMan::cmdAddUseGate_Click));
    connect(cmdDeleteUseGate, &QPushButton::clicked, this, guarded(&frmUserMan::cmdDeleteUseGate_Click));
    connect(cmdSendGUser, &QPushButton::clicked, this, guarded(&frmUserMan::cmdSendGUser_Click));
}
