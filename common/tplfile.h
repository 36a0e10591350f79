#pragma once
// The fingerprint template file: a flat array of 800-byte records without a
// header, record n (from 1) at byte offset (n - 1) * 800. The record number is
// the template id kept in l_fptpl. The manager writes records at enrolment and
// reads them for verification and identification; the user service reads them
// to send a user's templates to the gates. Each call opens and closes the file,
// so a changed path takes effect at the next call and nothing stays open; for
// that one record it holds the file exclusively (platform/filelock.h), so a
// reader never sees a record half written. The file is never opened through
// a link (platform/nolinkpath.h): a link in its place is refused, the reason
// named in lastError().
#include <QString>

#include <array>

namespace zq {

constexpr int kTplRecordSize = 800;
// Template ids are 16-bit signed in the manager: 1 to 32767.
constexpr int kTplMaxId = 32767;

// One template exactly as the scanner library made it; opaque to the system.
using FpTemplate = std::array<char, kTplRecordSize>;

class TplData
{
public:
    // Results of PutTplData / GetTplData.
    enum : qint16 { Done = 0, FileError = 1 };

    // Copies the template file path used by the next read or write. A relative
    // path is taken against the current directory (the program folder).
    void InitTplFile(const QString &templatePath);
    QString tplFilePath() const { return m_TplFilePath; }

    // Writes `tpl` as record `tplId`, creating the file when missing; writing
    // beyond the end extends it and the gap reads as zeros. Every other byte of
    // the file stays as it was.
    qint16 PutTplData(qint16 &tplId, const FpTemplate &tpl);
    // Reads record `tplId` into `tpl`. A record that lies (partly) beyond the
    // end of the file is not there: FileError, and `tpl` is zeroed. The file is
    // opened for reading only, so readers never create or change it.
    qint16 GetTplData(qint16 &tplId, FpTemplate &tpl);

    // Why the last call failed (empty after a call that succeeded).
    QString lastError() const { return m_lastError; }
    // The last read failed only because the record is not there: the file is
    // missing or ends before it. Any other failure (no right to read, the
    // file held too long) leaves the record's state unknown.
    bool lastMissing() const { return m_missing; }

private:
    bool checkId(qint16 tplId);

    QString m_TplFilePath;
    QString m_lastError;
    bool m_missing = false;
};

// The template id a database value names: 1 to 32767, else 0 (empty, not a
// whole number, or beyond the 16-bit ids of the template file).
int TemplateIdOf(const QString &value);

// A record that was never written reads as zeros; it matches no finger.
bool IsBlankRecord(const FpTemplate &tpl);

} // namespace zq
