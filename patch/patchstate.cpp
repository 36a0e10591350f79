/*
 * Reads the patch description and uses it to recognise and find the installed manager. ReadVersDat
 * has to succeed first: it sets the program name that IsInstallDir looks for and the build flag
 * that selects the menu entry for GetInstallDirFromShortcut.
 */
#include "patchstate.h"

#include "patch/delimitedinput.h"
#include "patch/desktopentry.h"
#include "platform/codepage.h"

#include <QFile>
#include <QFileInfo>

namespace zqpatch {

bool ReadVersDat(PatchState &state)
{
    QFile f(state.patchFolder() + QStringLiteral("/Vers.dat"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    DelimitedInput input(zq::fromCp932(f.readAll()));
    const std::optional<QString> kind = input.next();
    const std::optional<QString> version = input.next();
    if (!kind || !version)
        return false;

    // The match is exact and case-sensitive. The state is written only once the kind is known, so
    // a failed read leaves it as it was.
    if (*kind == QLatin1String("Felica")) {
        state.felicaBuild = true;
        state.programName = QStringLiteral("ZQM2");
    } else if (*kind == QLatin1String("Mifare")) {
        state.felicaBuild = false;
        state.programName = QStringLiteral("ZQM2_Mifare");
    } else {
        return false;
    }
    state.buildKind = *kind;
    state.version = *version;
    return true;
}

bool IsInstallDir(const PatchState &state, const QString &folder)
{
    const QString dir = folder.isEmpty() ? state.installDir : folder;
    if (state.programName.isEmpty())
        return false;
    // A folder of that name is not the program, and names are case-sensitive.
    const QFileInfo program(dir + QLatin1Char('/') + state.programName);
    // A folder from the menu entry already ends in "/", which gives a double slash here; the file
    // system reads it as one.
    return program.isFile() && !program.isHidden();
}

QString shortcutFileName(const PatchState &state)
{
    return state.felicaBuild ? QStringLiteral("ZQ-VELM Manager 2.desktop")
                             : QStringLiteral("ZQ-VELM Manager 2 (Mifare).desktop");
}

QString GetInstallDirFromShortcut(const PatchState &state)
{
    const QString entry = findSystemDesktopEntry(QStringLiteral("Orvel Works/") + shortcutFileName(state));
    if (entry.isEmpty())
        return QString();
    const QString target = desktopEntryTarget(entry);
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    // The slash is kept: "/opt/OrvelWorks/ZQM2/ZQM2" has its last one at index 20, so the first 21
    // characters, "/opt/OrvelWorks/ZQM2/", are returned.
    return slash < 0 ? QString() : target.left(slash + 1);
}

} // namespace zqpatch
