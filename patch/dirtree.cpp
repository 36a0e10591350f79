/*
 * Shows a folder tree that is read one level at a time: expanding an item calls fill, which adds
 * its subfolders once. setPath rebuilds the tree from a root and opens each level down to the
 * wanted folder, while the operator's selection goes through onCurrentItemChanged. Both store the
 * folder in m_path before emitting pathChanged, so a receiver may call path() at once;
 * m_settingPath keeps selection changes made by setPath from being reported separately.
 */
#include "dirtree.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>

#include <dirent.h>

namespace zqpatch {
namespace {
constexpr int kPathRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;

QString joinPath(const QString &dir, const QString &name)
{
    // The root "/" already ends in a slash: "/" and "usr" give "/usr", not "//usr", which would
    // fail the string comparison with m_path.
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}
} // namespace

bool canListFolder(const QString &folder)
{
    // Opening the folder tells an unreadable one from an empty one; entryList returns an empty
    // list for both.
    DIR *d = ::opendir(QFile::encodeName(folder).constData());
    if (!d)
        return false;
    ::closedir(d);
    return true;
}

DirTree::DirTree(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    header()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::itemExpanded, this, &DirTree::fill);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { onCurrentItemChanged(current); });
}

QTreeWidgetItem *DirTree::makeItem(const QString &path, const QString &label)
{
    auto *item = new QTreeWidgetItem(QStringList(label));
    item->setData(0, kPathRole, path);
    item->setData(0, kFilledRole, false);
    // Nothing has been read yet, so the arrow is shown in advance; fill takes it away if no
    // subfolder turns up.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

void DirTree::fill(QTreeWidgetItem *item)
{
    if (item->data(0, kFilledRole).toBool())
        return;
    item->setData(0, kFilledRole, true);
    const QString path = item->data(0, kPathRole).toString();
    const QStringList names = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        if (!child(item, name))
            item->addChild(makeItem(joinPath(path, name), name));
    }
    item->sortChildren(0, Qt::AscendingOrder);
    if (item->childCount() == 0)
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

QTreeWidgetItem *DirTree::child(QTreeWidgetItem *item, const QString &name)
{
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == name)
            return item->child(i);
    }
    return nullptr;
}

bool DirTree::setPath(const QString &folder, const QString &root)
{
    const QString target = QDir::cleanPath(QDir(folder).absolutePath());
    const QString top = QDir::cleanPath(root);
    if (!QFileInfo(target).isDir() || !canListFolder(target))
        return false;
    // With root /mnt and folder /mnt/a/b this is "a/b", giving the items /mnt, /mnt/a and
    // /mnt/a/b. The root itself needs the empty string: relativeFilePath would return "." and add
    // an item of that name.
    const QString rel = top == target ? QString() : QDir(top).relativeFilePath(target);
    if (rel.startsWith(QLatin1String("..")))
        return false;

    m_settingPath = true;
    clear();
    QTreeWidgetItem *item = makeItem(top, top);
    addTopLevelItem(item);
    QString path = top;
    for (const QString &name : rel.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Filled before expanding, so the lookup below finds the ordinary subfolders; the fill
        // that itemExpanded triggers then returns at once.
        fill(item);
        item->setExpanded(true);
        path = joinPath(path, name);
        QTreeWidgetItem *next = child(item, name);
        if (!next) { // a hidden folder on the way is shown all the same
            next = makeItem(path, name);
            item->addChild(next);
        }
        item = next;
    }
    fill(item);
    item->setExpanded(true);
    setCurrentItem(item);
    scrollToItem(item);
    m_settingPath = false;
    const bool changed = m_path != target;
    m_path = target;
    if (changed)
        emit pathChanged(m_path);
    return true;
}

void DirTree::onCurrentItemChanged(QTreeWidgetItem *current)
{
    if (m_settingPath || !current)
        return;
    const QString path = current->data(0, kPathRole).toString();
    if (path == m_path)
        return;
    m_path = path;
    emit pathChanged(m_path);
}

} // namespace zqpatch
