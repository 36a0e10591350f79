/*
 * Collects the lines shown under a failed database connection. For SQLite the checks run from the
 * most specific cause to the least, and only the first that applies is named; for ODBC the data
 * source is given. The error log is then checked in the same way for either kind of login.
 */
#include "manager/shell/connectnote.h"

#include "platform/datafolder.h"
#include "platform/nolinkpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace zq::shell {

namespace {

// With this process's effective ids and rights, as its opens have them.
bool mayWrite(const QString &path, int mode)
{
    // AT_EACCESS makes the check use the effective ids; without it faccessat would judge by the
    // real ones. All the bits in `mode` must be granted for a true.
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
}

QString cannotWrite(const QString &path)
{
    return QFileInfo(path).isDir() ? QStringLiteral("書き込めないフォルダ: ") + path
                                   : QStringLiteral("書き込めないファイル: ") + path;
}

} // namespace

QString UnwritablePath(const QString &file)
{
    if (QFileInfo::exists(file))
        return mayWrite(file, W_OK) ? QString() : file;
    const QString folder = QFileInfo(file).absolutePath();
    // Making a file needs both write and search permission on its folder, so W_OK alone would not
    // do.
    return mayWrite(folder, W_OK | X_OK) ? QString() : folder;
}

QStringList ConnectFailureNotes(const zq::db::DbLogin &login, const QString &errorLog)
{
    QStringList notes;
    if (login.isSqlite()) {
        QString unwritable;
        int fault = 0;
        if (const QString refused = zq::db::refusedDatabaseFile(login.path, &fault); !refused.isEmpty()) {
            notes << QStringLiteral("使えないファイル: %1 (%2)").arg(refused, zq::noLinkFaultText(fault));
        } else if (!QFileInfo::exists(login.path)) {
            // Asked before the access check, which also fails for a missing file and would report
            // it as unwritable.
            notes << QStringLiteral("データベースファイルがありません: ") + login.path;
        } else if (!mayWrite(login.path, R_OK | W_OK)) {
            unwritable = login.path;
        } else {
            // SQLite writes its journal files beside the database.
            for (const char *suffix : {"-wal", "-shm"}) {
                const QString journal = login.path + QLatin1String(suffix);
                // Keeps the first finding. An existing journal is checked itself, a missing one
                // through its folder, so the database may be writable and still be reported for
                // the folder around it.
                if (unwritable.isEmpty())
                    unwritable = UnwritablePath(journal);
            }
        }
        // The plain file name is the fallback, used only when no check found a cause, so the
        // SQLite branch leaves at least one line.
        if (!unwritable.isEmpty())
            notes << cannotWrite(unwritable);
        else if (notes.isEmpty())
            notes << QStringLiteral("データベースファイル: ") + login.path;
    } else {
        notes << QStringLiteral("データソース: ") + login.dsn;
        if (const QString fault = zq::db::odbcDsnFault(login.dsn); !fault.isEmpty())
            notes << fault;
    }
    if (const int fault = zq::noLinkFault(errorLog, zq::dataFolder()))
        notes << QStringLiteral("使えないファイル: %1 (%2)").arg(errorLog, zq::noLinkFaultText(fault));
    const QString logUnwritable = UnwritablePath(errorLog);
    if (!logUnwritable.isEmpty())
        notes << cannotWrite(logUnwritable);
    // Example: database and error log share a read-only folder, and neither the journals nor the
    // log exist. Both checks then return that folder and produce the same line.
    notes.removeDuplicates(); // the folder of both, said once
    return notes;
}

} // namespace zq::shell
