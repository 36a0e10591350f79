#pragma once
// The patch tool's main window: what the patch is, which folder it updates,
// and the start of the update.
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zqpatch {

struct PatchState;

class FrmZqmPatch : public QWidget
{
    Q_OBJECT
public:
    explicit FrmZqmPatch(PatchState &state, QWidget *parent = nullptr);

    // Reads Vers.dat and finds the install folder. False (after telling the
    // operator) when the patch data is unusable: the program ends then.
    bool formLoad();

    void ShowGuide(const QString &strMsg, const QColor &colorMsg, bool blnBeep, bool blnBlink);

private:
    void onTxtInstallDirChange();
    void onChbChangeDirClick();
    void onCmdSearchClick();
    void onCmdOkClick();
    void setFolderFixed(bool fixed);
    void testInstallDir();

    PatchState &m_state;
    QLabel *lblTitle;
    QGroupBox *fraChangeDir;
    QCheckBox *chbChangeDir;
    QLineEdit *txtInstallDir;
    QPushButton *cmdSearch;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;
    QLabel *lblGuide;
    QLabel *picIcon;
};

} // namespace zqpatch
