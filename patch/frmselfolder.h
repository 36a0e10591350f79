#pragma once
// The folder picker: the mounted file systems in the drive list, the folder
// tree of the chosen one in the folder list; "確認" takes the listed folder as
// the install folder, and is offered only when that folder is one.
#include <QDialog>
#include <QStringList>
#include <functional>

class QComboBox;
class QPushButton;

namespace zqpatch {

struct PatchState;
class DirTree;

class FrmSelFolder : public QDialog
{
    Q_OBJECT
public:
    FrmSelFolder(PatchState &state, QWidget *parent = nullptr);

    // The mount points offered in the drive list; tests replace the source.
    using MountLister = std::function<QStringList()>;
    static void setMountLister(MountLister lister);
    static QStringList mountPoints();

private:
    void formLoad();
    void onDir1Change();
    void onDrive1Change(int index);
    void onCmdOkClick();
    // The mount point (drive) that holds `folder`.
    QString driveOf(const QString &folder) const;
    void showDrive(const QString &drive);

    PatchState &m_state;
    QComboBox *Drive1;
    DirTree *Dir1;
    QPushButton *cmdOK;
    QPushButton *Command1;
};

} // namespace zqpatch
