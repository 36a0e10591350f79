/*
 * Checks the data folder's owner and write bits when the program runs as root, and words the
 * refusal.
 */
#include "rootrun.h"

#include "singleinstance.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace zq {

QString RootRunRefusal(const QString &dataFolder)
{
    if (::geteuid() != 0)
        return QString();
    struct stat st{};
    if (::stat(QFile::encodeName(dataFolder).constData(), &st) != 0)
        return QString();
    QString why;
    // Ownership is tested first, so a folder that another account owns and its group may write is
    // reported by its owner.
    if (st.st_uid != 0)
        why = QStringLiteral("データフォルダ %1 はアカウント %2 のものです。").arg(dataFolder, accountName(st.st_uid));
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        why = QStringLiteral("データフォルダ %1 は root 以外のアカウントも書き込めます。").arg(dataFolder);
    else
        return QString();
    return QStringLiteral("root では起動できません。") + why
        + QStringLiteral("\nこのインストールはオペレータのアカウントで起動してください。");
}

} // namespace zq
