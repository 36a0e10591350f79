/*
 * Turns the DATA_DIR setting of an INI file into a cleaned absolute folder and joins file names to
 * it. The functions given an INI path read that file on each call, while dataFolder and dataFile
 * share one folder cached behind a mutex.
 */
#include "datafolder.h"

#include "inifile.h"
#include "programfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace zq {
namespace {
QMutex g_cacheMutex;
QString g_cachedFolder; // guarded by g_cacheMutex; empty: not read yet
} // namespace

QString dataFolderOf(const QString &iniPath)
{
    const QDir iniFolder = QFileInfo(iniPath).absoluteDir();
    const QString named = IniFile(iniPath).getString(QStringLiteral("FILE"), QStringLiteral("DATA_DIR"));
    if (named.isEmpty())
        return QDir::cleanPath(iniFolder.absolutePath());
    // absoluteFilePath returns an absolute name unchanged; with the INI file in /opt/zq, "../data"
    // becomes /opt/data.
    return QDir::cleanPath(iniFolder.absoluteFilePath(named));
}

QString dataPathOf(const QString &iniPath, const QString &path)
{
    return QDir::cleanPath(QDir(dataFolderOf(iniPath)).absoluteFilePath(path));
}

QString dataFolder()
{
    const QMutexLocker lock(&g_cacheMutex);
    if (g_cachedFolder.isEmpty())
        g_cachedFolder = dataFolderOf(programFile(QStringLiteral("ZQM2.ini")));
    return g_cachedFolder;
}

bool dataFolderNamed()
{
    // Reads the file and not the cache: the cached folder looks the same whether the key is
    // missing or names the program folder.
    return !IniFile(programFile(QStringLiteral("ZQM2.ini")))
                .getString(QStringLiteral("FILE"), QStringLiteral("DATA_DIR"))
                .isEmpty();
}

QString dataFile(const QString &path)
{
    return QDir::cleanPath(QDir(dataFolder()).absoluteFilePath(path));
}

void forgetDataFolder()
{
    const QMutexLocker lock(&g_cacheMutex);
    g_cachedFolder.clear();
}

} // namespace zq
