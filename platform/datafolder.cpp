#include "datafolder.h"

#include "inifile.h"
#include "programfolder.h"

#include <QDir>
#include <QFileInfo>

namespace zq {

QString dataFolderOf(const QString &iniPath)
{
    const QDir iniFolder = QFileInfo(iniPath).absoluteDir();
    const QString named = IniFile(iniPath).getString(QStringLiteral("FILE"), QStringLiteral("DATA_DIR"));
    if (named.isEmpty())
        return QDir::cleanPath(iniFolder.absolutePath());
    return QDir::cleanPath(iniFolder.absoluteFilePath(named));
}

QString dataPathOf(const QString &iniPath, const QString &path)
{
    return QDir::cleanPath(QDir(dataFolderOf(iniPath)).absoluteFilePath(path));
}

QString dataFolder()
{
    return dataFolderOf(programFile(QStringLiteral("ZQM2.ini")));
}

bool dataFolderNamed()
{
    return !IniFile(programFile(QStringLiteral("ZQM2.ini")))
                .getString(QStringLiteral("FILE"), QStringLiteral("DATA_DIR"))
                .isEmpty();
}

QString dataFile(const QString &path)
{
    return dataPathOf(programFile(QStringLiteral("ZQM2.ini")), path);
}

} // namespace zq
