/*
 * Lets the operator pick a folder and writes it to m_state.installDir when cmdOK is clicked;
 * cancelling leaves the state as it was. A drive chosen in Drive1 moves Dir1 to that mount point,
 * and each path change Dir1 reports makes onDir1Change test the folder and enable or disable
 * cmdOK. formLoad sets the starting position, so it has to run after the drive list is filled and
 * the signals are connected.
 */
#include "frmselfolder.h"

#include "patch/controls.h"
#include "patch/dirtree.h"
#include "patch/patchstate.h"
#include "platform/ui/messagebox.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStorageInfo>

namespace zqpatch {
namespace {
FrmSelFolder::MountLister &listerRef()
{
    static FrmSelFolder::MountLister lister;
    return lister;
}

bool isAtOrBelow(const QString &folder, const QString &mount)
{
    // The added slash keeps /mnt/ab from counting as below /mnt/a; "/" is tested apart because it
    // would become "//".
    return mount == QLatin1String("/") || folder == mount || folder.startsWith(mount + QLatin1Char('/'));
}
} // namespace

void FrmSelFolder::setMountLister(MountLister lister) { listerRef() = std::move(lister); }

QStringList FrmSelFolder::mountPoints()
{
    if (listerRef())
        return listerRef()();
    QStringList mounts;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        mounts << volume.rootPath();
    mounts.sort();
    mounts.removeDuplicates();
    return mounts;
}

FrmSelFolder::FrmSelFolder(PatchState &state, QWidget *parent) : QDialog(parent), m_state(state)
{
    setObjectName(QStringLiteral("frmSelFolder"));
    setWindowTitle(QStringLiteral("フォルダ選択"));
    setFixedSize(330, 330);

    Drive1 = placeControl(new QComboBox(this), "Drive1", 12, 12, 306, 24);
    Drive1->addItems(mountPoints());

    Dir1 = placeControl(new DirTree(this), "Dir1", 12, 44, 306, 236);

    cmdOK = placeControl(new QPushButton(QStringLiteral("確認"), this), "cmdOK", 126, 290, 92, 28);

    Command1 = placeControl(new QPushButton(QStringLiteral("取消"), this), "Command1", 226, 290, 92, 28);

    connect(Dir1, &DirTree::pathChanged, this, &FrmSelFolder::onDir1Change);
    // Only the operator's choice of a drive moves the folder list.
    connect(Drive1, &QComboBox::activated, this, &FrmSelFolder::onDrive1Change);
    connect(cmdOK, &QPushButton::clicked, this, &FrmSelFolder::onCmdOkClick);
    connect(Command1, &QPushButton::clicked, this, &QDialog::reject);

    formLoad();
}

QString FrmSelFolder::driveOf(const QString &folder) const
{
    // The longest match wins: with "/" and "/home" mounted, /home/a belongs to "/home", though it
    // lies below both.
    QString best;
    for (int i = 0; i < Drive1->count(); ++i) {
        const QString mount = Drive1->itemText(i);
        if (isAtOrBelow(folder, mount) && mount.size() > best.size())
            best = mount;
    }
    return best.isEmpty() ? QStringLiteral("/") : best;
}

void FrmSelFolder::showDrive(const QString &drive)
{
    const QSignalBlocker block(Drive1);
    const int index = Drive1->findText(drive);
    if (index >= 0)
        Drive1->setCurrentIndex(index);
}

void FrmSelFolder::formLoad()
{
    const QString folder = QDir::cleanPath(QDir(m_state.installDir).absolutePath());
    if (m_state.installDir.isEmpty() || !Dir1->setPath(folder, driveOf(folder))) {
        // As an empty path does: the current folder.
        const QString current = QDir::currentPath();
        Dir1->setPath(current, driveOf(current));
    }
    showDrive(driveOf(Dir1->path()));
    // Called directly because pathChanged is not emitted when both attempts fail; path() is then
    // empty and cmdOK must be disabled.
    onDir1Change();
}

void FrmSelFolder::onDir1Change()
{
    cmdOK->setEnabled(!Dir1->path().isEmpty() && IsInstallDir(m_state, Dir1->path()));
}

void FrmSelFolder::onDrive1Change(int index)
{
    const QString drive = Drive1->itemText(index);
    // A failed setPath leaves Dir1 on its old folder, so only the drive list, which already shows
    // the new choice, has to be put back.
    if (!Dir1->setPath(drive, drive)) {
        zq::msgBox(QStringLiteral("ドライブエラーです｡"), zq::MsgIcon::None, zq::MsgButtons::Ok, this);
        showDrive(driveOf(Dir1->path()));
    }
}

void FrmSelFolder::onCmdOkClick()
{
    m_state.installDir = Dir1->path();
    accept();
}

} // namespace zqpatch
