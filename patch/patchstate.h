#pragma once
// The patch tool's state for one run: what Vers.dat says, which folder is being
// updated, and how the last update ended. One instance, shared by the windows.
#include <QString>

namespace zqpatch {

// The pauses of the progress window, so an operator can follow each file line.
// Tests shorten them.
struct PatchTimings
{
    int startMs = 100;
    int waitMs = 1000;
    int exitMs = 1000;
};

struct PatchState
{
    QString installDir;        // the folder being updated
    QString buildKind;         // field 1 of Vers.dat: "Felica" or "Mifare"
    QString version;           // field 2 of Vers.dat, shown and logged as is
    bool felicaBuild = false;
    QString programName;       // the manager program that marks an install folder
    bool updateSucceeded = false;

    QString toolFolder;        // the tool's own folder; PatchFile lies beside the tool
    QString defaultInstallDir = QStringLiteral("/opt/OrvelWorks/ZQM2");
    PatchTimings timings;

    QString patchFolder() const { return toolFolder + QStringLiteral("/PatchFile"); }
};

// Reads PatchFile/Vers.dat (CP932, delimited fields) into the state. False for
// a missing or short file or a build kind other than "Felica" and "Mifare".
bool ReadVersDat(PatchState &state);

// A folder is an install folder when it holds the manager program as a file.
// An empty folder tests the state's current install folder.
bool IsInstallDir(const PatchState &state, const QString &folder = QString());

// The folder (with a trailing "/") of the program that the manager's menu entry
// starts, or "" when there is no entry or its command names no folder.
QString GetInstallDirFromShortcut(const PatchState &state);

// The file name of the manager's menu entry for the state's build.
QString shortcutFileName(const PatchState &state);

} // namespace zqpatch
