#include "updatelist.h"

#include "platform/codepage.h"
#include "platform/versionnote.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace zqpatch {
namespace {

QString versionText(const VersionParts &p)
{
    return QStringLiteral("%1.%2.%3.%4").arg(p[0]).arg(p[1]).arg(p[2]).arg(p[3]);
}

void readSide(PatchFileSide &side)
{
    struct stat st;
    side.present = ::stat(side.native.constData(), &st) == 0 && S_ISREG(st.st_mode);
    if (!side.present)
        return;
    GetFileVersion(side.native, side.parts);
    side.versionText = versionText(side.parts);
    side.modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

// The names of the regular, non-hidden files of `folder` (links followed),
// byte for byte. False with the reason when the folder cannot be read in full.
bool listFiles(const QByteArray &folder, QList<QByteArray> *names, QString *error)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir) {
        *error = QFile::decodeName(folder) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int dfd = ::dirfd(dir);
    bool ok = true;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                ok = false;
                *error = QFile::decodeName(folder) + QStringLiteral(": ")
                         + QString::fromLocal8Bit(std::strerror(errno));
            }
            break;
        }
        if (entry->d_name[0] == '.') // hidden files, "." and ".."
            continue;
        struct stat st;
        if (::fstatat(dfd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
            names->append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    std::sort(names->begin(), names->end());
    return ok;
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

QString shownFileName(const QByteArray &nativeName)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(nativeName);
    return utf8.hasError() ? zq::fromCp932(nativeName) : text;
}

bool GetFileVersion(const QString &path, VersionParts &parts)
{
    return GetFileVersion(QFile::encodeName(path), parts);
}

bool GetFileVersion(const QByteArray &nativePath, VersionParts &parts)
{
    const std::optional<zq::FileVersion> v = zq::readVersionNote(nativePath);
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

QList<PatchFileEntry> BuildUpdateList(const QString &patchFolder, const QString &installFolder, QString *listError)
{
    const QByteArray patchNative = QFile::encodeName(patchFolder);
    const QByteArray installNative = QFile::encodeName(installFolder);
    // Sorted so that a run, its log and its stopping point are reproducible.
    QList<QByteArray> names;
    QString error;
    listFiles(patchNative, &names, &error);
    if (listError)
        *listError = error;
    QList<PatchFileEntry> list;
    list.reserve(names.size());
    for (const QByteArray &name : names) {
        PatchFileEntry e;
        e.nativeName = name;
        e.fileName = shownFileName(name);
        e.patch.path = patchFolder + QLatin1Char('/') + e.fileName;
        e.patch.native = patchNative + '/' + name;
        readSide(e.patch);
        e.patch.present = true;
        e.installed.path = installFolder + QLatin1Char('/') + e.fileName;
        e.installed.native = installNative + '/' + name;
        readSide(e.installed);
        e.update = decideUpdate(e);
        list << e;
    }
    return list;
}

} // namespace zqpatch
