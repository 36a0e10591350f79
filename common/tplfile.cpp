#include "tplfile.h"

#include "platform/filelock.h"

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
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err)));
}
} // namespace

qint16 TplData::PutTplData(qint16 &tplId, const FpTemplate &tpl)
{
    m_lastError.clear();
    if (!checkId(tplId))
        return FileError;
    ExclusiveFile f;
    if (!f.open(m_TplFilePath, ExclusiveFile::Create::IfMissing, kLockWaitMs)) {
        m_lastError = fileErrorText(m_TplFilePath, f.error());
        return FileError;
    }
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
    tpl.fill(0);
    if (!checkId(tplId))
        return FileError;
    ExclusiveFile f;
    if (!f.openReadOnly(m_TplFilePath, kLockWaitMs)) {
        m_lastError = fileErrorText(m_TplFilePath, f.error());
        return FileError;
    }
    const qint64 offset = qint64(tplId - 1) * kTplRecordSize;
    QByteArray bytes;
    if (!f.readAt(offset, kTplRecordSize, &bytes)) {
        m_lastError = fileErrorText(m_TplFilePath, f.error());
        return FileError;
    }
    if (bytes.size() != kTplRecordSize) {
        m_lastError = QStringLiteral("template %1 is not in %2").arg(tplId).arg(m_TplFilePath);
        return FileError;
    }
    std::memcpy(tpl.data(), bytes.constData(), kTplRecordSize);
    return Done;
}

} // namespace zq
