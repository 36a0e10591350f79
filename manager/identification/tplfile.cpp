/*
 * Keeps templates in one flat file of equal-sized records, where the id alone gives the position.
 * InitTplFile has to set the path first; PutTplData and GetTplData then open the file anew on each
 * call and leave the reason for a FileError in m_lastError.
 */
#include "tplfile.h"

#include <QFile>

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

qint16 TplData::PutTplData(qint16 &tplId, const FpTemplate &tpl)
{
    m_lastError.clear();
    if (!checkId(tplId))
        return FileError;
    QFile f(m_TplFilePath);
    // ReadWrite creates a missing file but does not truncate an existing one, so the other records
    // survive.
    if (!f.open(QIODevice::ReadWrite)) {
        m_lastError = f.errorString();
        return FileError;
    }
    // Ids count from 1: id 1 starts at offset 0, id 3 at 2 * kTplRecordSize.
    const qint64 offset = qint64(tplId - 1) * kTplRecordSize;
    // One write call for the whole record, so a reader sees either the old or
    // the new bytes of a record in all but the rarest interleaving.
    if (!f.seek(offset) || f.write(tpl.data(), kTplRecordSize) != kTplRecordSize || !f.flush()) {
        m_lastError = f.errorString();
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
    QFile f(m_TplFilePath);
    if (!f.open(QIODevice::ReadOnly)) {
        m_lastError = f.errorString();
        return FileError;
    }
    const qint64 offset = qint64(tplId - 1) * kTplRecordSize;
    if (f.size() < offset + kTplRecordSize) {
        m_lastError = QStringLiteral("template %1 is not in %2").arg(tplId).arg(m_TplFilePath);
        return FileError;
    }
    if (!f.seek(offset) || f.read(tpl.data(), kTplRecordSize) != kTplRecordSize) {
        m_lastError = f.errorString();
        // A short read may have filled part of the buffer; the caller must not get half a
        // template.
        tpl.fill(0);
        return FileError;
    }
    return Done;
}

} // namespace zq
