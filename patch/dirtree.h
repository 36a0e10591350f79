#pragma once
// The folder list of the folder picker: the folder tree of one mounted file
// system, opened down to the current folder. Folders are read when opened.
#include <QTreeWidget>

namespace zqpatch {

class DirTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit DirTree(QWidget *parent = nullptr);

    QString path() const { return m_path; }
    // Shows the tree of `root` opened down to `folder` (a folder at or below
    // `root`) and makes it the current folder. False, with the list unchanged,
    // when the folder cannot be listed.
    bool setPath(const QString &folder, const QString &root);

signals:
    // The operator (or setPath) made another folder the current one.
    void pathChanged(const QString &path);

private:
    QTreeWidgetItem *makeItem(const QString &path, const QString &label);
    void fill(QTreeWidgetItem *item);
    QTreeWidgetItem *child(QTreeWidgetItem *item, const QString &name);
    void onCurrentItemChanged(QTreeWidgetItem *current);

    QString m_path;
    bool m_settingPath = false;
};

// True when the folder exists and its entries can be read.
bool canListFolder(const QString &folder);

} // namespace zqpatch
