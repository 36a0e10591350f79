/*
 * Locates the running executable's folder and joins file names to it.
 */
#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace zq {

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists, the resolved link loses its last section: /opt/a/prog
    // gives /opt/a.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

QString programFile(const QString &name)
{
    return QDir(programFolder()).filePath(name);
}

} // namespace zq
