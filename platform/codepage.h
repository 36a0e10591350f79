#pragma once
// The text files the system shares with operators and other programs (CSV
// files, the error log, the automatic log file, ZQM2.ini, the patch files) are
// CP932 (Microsoft's Shift_JIS), the code page of Japanese office PCs. Every
// one of them is written and read through these functions.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace zq {

// Characters CP932 cannot hold become '?', one for each, so that nothing is
// dropped silently.
QByteArray toCp932(const QString &text);
// Invalid byte sequences become U+FFFD; nothing is dropped silently.
QString fromCp932(const QByteArray &bytes);
// The text, or nothing when a byte sequence is not CP932 (invalid, cut
// short, or unmapped).
std::optional<QString> fromCp932Strict(const QByteArray &bytes);
// Whether `bytes` are well-formed UTF-8 holding at least one character
// beyond ASCII: text saved as UTF-8, whatever CP932 would make of it.
bool isUtf8BeyondAscii(const QByteArray &bytes);

// Whether the CP932 form of `text` reads back as `text`: no character lost
// to "?" and none written as another one.
bool cp932Holds(const QString &text);
// Whether `bytes` read as CP932 text: every byte a character or the lead of a
// pair CP932 maps, and no pair of the user-defined area (F040-F9FC), which
// stands for no character outside the PC that defined it.
bool readsAsCp932(const QByteArray &bytes);

// Whether a file is CP932 or UTF-8, decided once from all its lines and only
// from what chance cannot make: a sequence that is not well-formed UTF-8
// anywhere means the file is not UTF-8; a byte or pair CP932 cannot read
// (readsAsCp932) anywhere means it is not CP932; a UTF-8 byte-order mark
// means UTF-8. A file that reads both ways says nothing for either when its
// two readings are the same (ASCII only: CP932), and is a question for a
// person when they differ ("ﾅｶ1" is "Ŷ1" in UTF-8, "Phạm" is "Ph蘯｡m" in
// CP932); no weighing of which reading looks likelier decides it.
class EncodingEvidence
{
public:
    enum class Verdict {
        Cp932,  // reads only as CP932, or both ways alike
        Utf8,   // a UTF-8 byte-order mark, or reads only as UTF-8
        Either, // reads both ways, and the readings differ
        Neither // reads neither way
    };
    // The next line of the file (without its line end); lines count from 1.
    void add(const QByteArray &line);
    Verdict verdict() const;
    // The line that decides a UTF-8 file (the byte-order mark's, else the
    // first CP932 cannot read); 0 for any other verdict.
    int utf8Line() const;
    // The first line CP932 cannot read (readsAsCp932); 0 when there is none.
    // It is where a file of verdict Neither is refused.
    int notCp932Line() const { return m_notCp932Line; }
    // The first line whose two readings differ and its bytes; 0 and empty
    // when none.
    int differingLine() const { return m_differingLine; }
    const QByteArray &differingBytes() const { return m_differingBytes; }

private:
    int m_lines = 0;
    bool m_byteOrderMark = false;
    int m_notCp932Line = 0;
    int m_notUtf8Line = 0;
    int m_differingLine = 0;
    QByteArray m_differingBytes;
};

} // namespace zq
