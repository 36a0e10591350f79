#include "updatelist.h"

#include "platform/versionnote.h"

#include <QDir>
#include <QFileInfo>

namespace zqpatch {
namespace {

QString versionText(const VersionParts &p)
{
    return QStringLiteral("%1.%2.%3.%4").arg(p[0]).arg(p[1]).arg(p[2]).arg(p[3]);
}

void readSide(PatchFileSide &side)
{
    const QFileInfo info(side.path);
    side.present = info.isFile();
    if (!side.present)
        return;
    GetFileVersion(side.path, side.parts);
    side.versionText = versionText(side.parts);
    side.modified = info.lastModified();
}

// Whole seconds: times within the same second count as equal.
qint64 wholeSeconds(const QDateTime &t)
{
    const qint64 ms = t.toMSecsSinceEpoch();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

bool decideByTime(const PatchFileEntry &e)
{
    // Equal times copy, so a file restored from the same patch is put back.
    return wholeSeconds(e.patch.modified) >= wholeSeconds(e.installed.modified);
}

} // namespace

bool GetFileVersion(const QString &path, VersionParts &parts)
{
    const std::optional<zq::FileVersion> v = zq::readVersionNote(path);
    if (!v)
        return false;
    for (int i = 0; i < 4; ++i)
        parts[i] = v->words[i];
    return true;
}

bool decideUpdate(const PatchFileEntry &e)
{
    if (!e.installed.present)
        return true;
    // A patch file without a version is judged by its time alone.
    if (e.patch.versionText == QLatin1String("0.0.0.0"))
        return decideByTime(e);
    for (int i = 0; i < 4; ++i) {
        if (e.installed.parts[i] != e.patch.parts[i])
            return e.installed.parts[i] < e.patch.parts[i];
    }
    return decideByTime(e);
}

QList<PatchFileEntry> BuildUpdateList(const QString &patchFolder, const QString &installFolder)
{
    // Sorted by name so that a run, its log and its stopping point are reproducible.
    const QStringList names = QDir(patchFolder).entryList(QDir::Files, QDir::Name);
    QList<PatchFileEntry> list;
    list.reserve(names.size());
    for (const QString &name : names) {
        PatchFileEntry e;
        e.fileName = name;
        e.patch.path = patchFolder + QLatin1Char('/') + name;
        readSide(e.patch);
        e.patch.present = true;
        e.installed.path = installFolder + QLatin1Char('/') + name;
        readSide(e.installed);
        e.update = decideUpdate(e);
        list << e;
    }
    return list;
}

} // namespace zqpatch
