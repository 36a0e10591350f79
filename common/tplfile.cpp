/*
 * Stores and fetches single fingerprint templates in a file addressed purely by id. Both
 * directions check the id first, open the file with a bounded wait, then go to the record's
 * offset. InitTplFile must set the path beforehand, and a failure leaves its reason in
 * m_lastError.
 */
#include "tplfile.h"

#include "platform/filelock.h"
#include "platform/nolinkpath.h"

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zq {

void TplData::InitTplFile(const QString &templatePath)
{
    m_TplFilePath = templatePath;
}

bool TplData::checkId(qint16 tplId)
{
    if (tplId >= 1)
        return true;
    m_lastError = QStringLiteral("invalid template id %1").arg(tplId);
    return false;
}

namespace {
// The manager writes while the user service reads: each call holds the file
// exclusively for its one record, so nobody reads a record half written.
constexpr int kLockWaitMs = 2000;

QString fileErrorText(const QString &path, int err)
{
    return QStringLiteral("%1: %2").arg(path, noLinkFaultText(err));
}
} // namespace

qint16 TplData::PutTplData(qint16 &tplId, const FpTemplate &tpl)
{
    m_lastError.clear();
    if (!checkId(tplId))
        return FileError;
    ExclusiveFile f;
    if (!f.openNoLink(m_TplFilePath, ExclusiveFile::Create::IfMissing, kLockWaitMs)) {
        m_lastError = fileErrorText(m_TplFilePath, f.error());
        return FileError;
    }
    // Ids count from 1, so id 3 starts at byte 1600; checkId has already ruled out the negative
    // offsets that 0 and below would give.
    const qint64 offset = qint64(tplId - 1) * kTplRecordSize;
    if (!f.writeAt(offset, QByteArray(tpl.data(), kTplRecordSize))) {
        m_lastError = fileErrorText(m_TplFilePath, f.error());
        return FileError;
    }
    f.close();
    return Done;
}

qint16 TplData::GetTplData(qint16 &tplId, FpTemplate &tpl)
{
    m_lastError.clear();
    m_missing = false;
    // Cleared before anything can fail, so an error return never leaves an earlier template in the
    // caller's buffer.
    tpl.fill(0);
    if (!checkId(tplId))
        return FileError;
    ExclusiveFile f;
    if (!f.openReadOnlyNoLink(m_TplFilePath, kLockWaitMs)) {
        m_lastError = fileErrorText(m_TplFilePath, f.error());
        m_missing = f.error() == ENOENT;
        return FileError;
    }
    const qint64 offset = qint64(tplId - 1) * kTplRecordSize;
    QByteArray bytes;
    if (!f.readAt(offset, kTplRecordSize, &bytes)) {
        m_lastError = fileErrorText(m_TplFilePath, f.error());
        return FileError;
    }
    // A read past the end succeeds with fewer bytes: in a 2000-byte file, id 3 gets only 400 of
    // its 800.
    if (bytes.size() != kTplRecordSize) {
        m_lastError = QStringLiteral("template %1 is not in %2").arg(tplId).arg(m_TplFilePath);
        m_missing = true;
        return FileError;
    }
    std::memcpy(tpl.data(), bytes.constData(), kTplRecordSize);
    return Done;
}

int TemplateIdOf(const QString &value)
{
    static const QRegularExpression digits(QStringLiteral("^\\s*\\+?\\d{1,9}\\s*$"));
    if (!digits.match(value).hasMatch())
        return 0;
    // Nine digits at most cannot overflow int, so "40000" converts correctly and the range test
    // turns it into 0.
    const int id = value.trimmed().toInt();
    return id >= 1 && id <= kTplMaxId ? id : 0;
}

bool IsBlankRecord(const FpTemplate &tpl)
{
    return std::all_of(tpl.begin(), tpl.end(), [](char c) { return c == 0; });
}

} // namespace zq
