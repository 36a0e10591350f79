/*
 * Leads the operator through one patch run: it checks the patch data, settles the install folder
 * and runs the update in a modal window. The parts meet in the shared PatchState: changes to the
 * path field go to its installDir, IsInstallDir tests that folder to switch the start button, and
 * the outcome of the run is read back from updateSucceeded. formLoad has to run after the
 * constructor and before the window is shown, because it fills in the title and path and sets
 * which controls are usable.
 */
#include "frmzqmpatch.h"

#include "patch/frmselfolder.h"
#include "patch/frmupdatefile.h"
#include "patch/controls.h"
#include "patch/guide.h"
#include "patch/patchstate.h"
#include "platform/ui/messagebox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace zqpatch {
namespace {

const QString kGuideReady = QStringLiteral("宜しければ、【開始】ボタンを押して下さい。");
const QString kGuideChoose = QStringLiteral("インストール済みフォルダを指定して下さい。");

// The product picture: a gate and a card in the product's colours.
QPixmap productPicture()
{
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 70, 160));
    p.drawRoundedRect(4, 6, 36, 52, 4, 4);
    p.setBrush(QColor(230, 236, 245));
    p.drawRect(10, 12, 24, 40);
    p.setBrush(QColor(0, 150, 80));
    p.drawEllipse(QPointF(28, 32), 3, 3);
    p.setBrush(QColor(240, 170, 0));
    p.drawRoundedRect(34, 30, 26, 18, 3, 3);
    p.setBrush(QColor(150, 100, 0));
    p.drawRect(38, 35, 8, 6);
    return pm;
}

} // namespace

FrmZqmPatch::FrmZqmPatch(PatchState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("frmZqmPatch"));
    setWindowTitle(QStringLiteral("ZQ-VELM Manager 2 更新モジュール"));
    setFixedSize(470, 270);

    picIcon = placeControl(new QLabel(this), "picIcon", 14, 14, 64, 64);
    picIcon->setPixmap(productPicture());

    lblTitle = placeControl(new QLabel(this), "lblTitle", 92, 12, 366, 86);
    lblTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblTitle->setWordWrap(true);

    // The check box sits on the frame's caption, where its leading spaces are;
    // it is not inside the frame, so it stays usable while the frame is disabled.
    fraChangeDir = placeControl(new QGroupBox(QStringLiteral("     ZQM2 インストール済みフォルダ"), this),
                                "fraChangeDir", 12, 104, 446, 66);

    txtInstallDir = placeControl(new QLineEdit(fraChangeDir), "txtInstallDir", 10, 28, 336, 26);

    cmdSearch = placeControl(new QPushButton(QStringLiteral("参照"), fraChangeDir), "cmdSearch", 354, 27, 80, 28);

    chbChangeDir = placeControl(new QCheckBox(this), "chbChangeDir", 15, 101, 18, 18);
    // Both are children of the window and overlap from y 104 to 119, so the one on top gets the
    // clicks there.
    chbChangeDir->raise();

    lblGuide = placeControl(new QLabel(this), "lblGuide", 12, 180, 446, 26);

    cmdOK = placeControl(new QPushButton(QStringLiteral("開始"), this), "cmdOK", 262, 224, 94, 32);

    cmdCancel = placeControl(new QPushButton(QStringLiteral("取消"), this), "cmdCancel", 364, 224, 94, 32);

    // Connected before formLoad runs, so that the path it puts into the field reaches
    // m_state.installDir through the handler.
    connect(txtInstallDir, &QLineEdit::textChanged, this, &FrmZqmPatch::onTxtInstallDirChange);
    connect(chbChangeDir, &QCheckBox::toggled, this, &FrmZqmPatch::onChbChangeDirClick);
    connect(cmdSearch, &QPushButton::clicked, this, &FrmZqmPatch::onCmdSearchClick);
    connect(cmdOK, &QPushButton::clicked, this, &FrmZqmPatch::onCmdOkClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);
}

void FrmZqmPatch::ShowGuide(const QString &strMsg, const QColor &colorMsg, bool blnBeep, bool blnBlink)
{
    showGuideOn(lblGuide, strMsg, colorMsg, blnBeep, blnBlink);
}

// ReadVersDat comes first because IsInstallDir looks for the program name it sets, and the build
// kind picks the menu entry. The folder is then sought in the menu entry, next in the default
// folder, and failing both is left to the operator.
bool FrmZqmPatch::formLoad()
{
    if (!ReadVersDat(m_state)) {
        zq::msgBox(QStringLiteral("パッチデータが正しく有りません。終了します。"), zq::MsgIcon::Critical);
        return false;
    }
    lblTitle->setText(QStringLiteral("ZQ-VELM Manager 2 更新モジュールのインストールを行います。\r\n")
                      + QStringLiteral("version ") + m_state.version + QStringLiteral(" (")
                      + m_state.buildKind + QStringLiteral(")\r\n\r\n")
                      + QStringLiteral("インストールフォルダーを確認して下さい。\r\n"));

    // A changed text emits textChanged at once, so onTxtInstallDirChange has stored the path
    // before IsInstallDir reads it.
    txtInstallDir->setText(GetInstallDirFromShortcut(m_state));
    if (IsInstallDir(m_state)) {
        setFolderFixed(true);
    } else if (IsInstallDir(m_state, m_state.defaultInstallDir)) {
        txtInstallDir->setText(m_state.defaultInstallDir);
        m_state.installDir = m_state.defaultInstallDir;
        setFolderFixed(true);
    } else {
        setFolderFixed(false);
    }
    return true;
}

// setChecked emits toggled only when the tick changes, and the box starts unticked, so a first
// call with true runs no handler. The frame and the search button are therefore set here as well.
void FrmZqmPatch::setFolderFixed(bool fixed)
{
    chbChangeDir->setChecked(!fixed);
    fraChangeDir->setEnabled(!fixed);
    cmdSearch->setEnabled(!fixed);
    cmdOK->setEnabled(fixed);
    ShowGuide(fixed ? kGuideReady : kGuideChoose, guideBlue(), false, false);
}

void FrmZqmPatch::testInstallDir()
{
    const bool ok = IsInstallDir(m_state);
    cmdOK->setEnabled(ok);
    ShowGuide(ok ? kGuideReady : kGuideChoose, guideBlue(), false, false);
}

void FrmZqmPatch::onTxtInstallDirChange()
{
    m_state.installDir = txtInstallDir->text();
    testInstallDir();
}

// Switches the folder controls only: unticking keeps the path as it stands and does not test it
// again.
void FrmZqmPatch::onChbChangeDirClick()
{
    const bool ticked = chbChangeDir->isChecked();
    fraChangeDir->setEnabled(ticked);
    cmdSearch->setEnabled(ticked);
}

void FrmZqmPatch::onCmdSearchClick()
{
    FrmSelFolder picker(m_state, this);
    picker.exec();
    // The picker may have changed the folder; either way it is tested again.
    txtInstallDir->setText(m_state.installDir);
    // setText emits nothing when the path is the same, so the test is called directly; after a
    // changed path it merely runs twice.
    testInstallDir();
}

// exec returns only when the progress window has closed, so updateSucceeded is read after the run.
// Success leaves the start button off; failure turns it on again for another try.
void FrmZqmPatch::onCmdOkClick()
{
    cmdOK->setEnabled(false);
    m_state.installDir = txtInstallDir->text();

    FrmUpdateFile progress(m_state, this);
    progress.exec();

    if (m_state.updateSucceeded) {
        ShowGuide(QStringLiteral("更新処理は完了しました。【終了】ボタンを押して下さい。"), guideBlue(), false, false);
        cmdCancel->setText(QStringLiteral("終了"));
    } else {
        ShowGuide(QStringLiteral("更新処理に失敗しました。"), guideRed(), false, false);
        cmdCancel->setText(QStringLiteral("取消"));
        cmdOK->setEnabled(true);
    }
}

} // namespace zqpatch
