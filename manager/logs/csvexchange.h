#pragma once
// The CSV files the manager exchanges users, departments and gates through:
// one record per line, CP932 text, no header, no quoting, the same columns in
// the same order for import and export. Here: reading a file line by line,
// splitting a line into its fields, and the texts that describe a record in
// every import message.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace zq::logs {

// What makes a CSV file, or one of its lines, unreadable as such: the file
// must be CP932 text (a file saved as UTF-8 or UTF-16 is refused whole rather
// than read as garbage), every line readable as CP932, and a line holds at
// most kMaxCsvLineLength characters.
enum class CsvLineFault { None, Utf8, Utf16, NotCp932, TooLong };
inline constexpr int kMaxCsvLineLength = 32767;
// The most bytes a line of kMaxCsvLineLength CP932 characters takes; the
// reader keeps no more of a line than this.
inline constexpr qsizetype kMaxCsvLineBytes = 2 * qsizetype(kMaxCsvLineLength);
// The text that tells the operator what is wrong and what to do.
QString CsvLineFaultText(CsvLineFault fault);

// Reads a CSV file line by line and decodes each line from CP932. CR LF ends
// a line, and so do a lone LF (files made on other systems) and a lone CR; the
// line ends are not part of the line. A last line without a line end is still a
// line; an empty file has no lines. Files are always written with CR LF.
//
// Opening surveys the file once, whole: how many lines it has, whether it is
// UTF-16 (a UTF-16 byte-order mark, or NUL bytes in every other place), and
// which encoding its lines allow (zq::EncodingEvidence). The survey's finding
// is the file's, told before any line is read: a UTF-8 file (fileFault() Utf8,
// at the line that decided it), a UTF-16 file, a file that reads neither as
// CP932 nor as UTF-8 (fileFault() NotCp932, at its first line CP932 cannot
// read), or a file that reads both as CP932 and as UTF-8 with different text
// (ambiguity()), which only the operator can settle; the reader itself then
// reads it as CP932. Each line read carries its own fault: bytes CP932 cannot
// read, a line too long.
//
// The file is read in pieces of a fixed size, and no more of a line is kept
// than the longest line allows: a line beyond kMaxCsvLineBytes is cut there
// and is the last line read, since nothing after it can be imported. Memory
// therefore stays within a few hundred KiB whatever the file holds.
class CsvLineReader
{
public:
    // False when the file does not exist or cannot be opened for reading.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    // What makes the whole file unreadable (Utf8, Utf16, NotCp932 or None)
    // and the line that tells it (known once it is open).
    CsvLineFault fileFault() const { return m_fileFault; }
    int fileFaultLine() const { return m_fileFaultLine; }
    // A file whose text depends on the encoding it is read in: the first line
    // that reads differently, both ways. `line` 0: there is none.
    struct Ambiguity
    {
        int line = 0;
        QString asCp932;
        QString asUtf8;
    };
    const Ambiguity &ambiguity() const { return m_ambiguity; }
    // The next line into `line`; false at the end of the file, after a line
    // that was too long, or on a read error (which readFailed() then tells).
    // A line with a fault holds the text as far as it could be decoded (a
    // line too long, its first part).
    bool readLine(QString &line);
    bool readFailed() const { return m_failed; }
    // The fault of the line read last, and its number (1 for the first).
    CsvLineFault fault() const { return m_fault; }
    int lineNumber() const { return m_lineNumber; }
    // The number of lines the file holds, up to the first line too long
    // (known once it is open).
    int lineCount() const { return m_lineCount; }
    // Back to the first line (the imports read the file twice).
    bool rewind();

private:
    bool fill();
    // The next line's bytes, at most kMaxCsvLineBytes + 1 of them; `cut`
    // when the line is longer than kMaxCsvLineBytes.
    bool readRawLine(QByteArray &bytes, bool &cut);
    bool survey();

    QFile m_file;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_eof = false;
    bool m_cut = false; // a line too long was read: no line follows
    bool m_failed = false;
    int m_lineNumber = 0;
    CsvLineFault m_fault = CsvLineFault::None;
    int m_lineCount = 0;
    CsvLineFault m_fileFault = CsvLineFault::None;
    int m_fileFaultLine = 0;
    Ambiguity m_ambiguity;
};

// The fields of one line, numbered from 1. A field the line lacks reads as
// empty text.
class CsvFields
{
public:
    CsvFields() = default;
    explicit CsvFields(QStringList fields) : m_fields(std::move(fields)) {}
    QString field(int number) const { return m_fields.value(number - 1); }
    int count() const { return int(m_fields.size()); }

private:
    QStringList m_fields;
};

// Splits on every ",": at most 100 fields, the rest of the line after the
// 100th comma is dropped. Fields are taken as they are (no trimming, no
// quotes). An empty line gives one empty field.
inline constexpr int kMaxCsvFields = 100;
CsvFields SplitCsvLine(const QString &line);

// What makes a field's text unfit to be stored, whatever its column: a double
// quote at its start (a spreadsheet's quoting: this format has none, so the
// quotes would be stored and a comma inside them would split the field) or a
// control character (U+0000 to U+001F, U+007F), which no list, message or
// exported file could show.
enum class CsvFieldFault { None, Quoted, ControlCharacter };
CsvFieldFault FieldTextFault(const QString &field);

// The record kinds of the exchange, and how an import message describes one
// record: "<n>件目のデータ：" and one line per column of the kind ("  label",
// tabs, ": ", value, and a mark), every line ended by CR LF.
enum class RecordKind { User, Department, Gate };

// Columns of each kind in file order (the index into `values` below).
namespace UserColumn {
enum { Id, Name, Yomi, EmpId, EmpName, Remark, Authority, Count };
}
namespace DepartmentColumn {
enum { Id, Name, Remark, Count };
}
namespace GateColumn {
enum { Id, Zone, Name, IpAddress, Port, Remark, Mode, Count };
}

// The number of columns of a record kind (UserColumn::Count ...).
int RecordColumnCount(RecordKind kind);
// The label that names a column in the field checks' messages ("部署名").
QString FieldLabel(RecordKind kind, int column);

// A value as a message shows it: whole when it has at most `length`
// characters, else its first `length` and "…", so that no message box carries
// a value longer than its column allows.
QString CutToLength(const QString &value, int length);

struct RecordDescriptionInput
{
    RecordKind kind = RecordKind::User;
    int number = 0;     // the record number: 1 for the first line of the file
    QStringList values; // every column of the kind, as read (before any check rewrites it);
                        // shown cut to the column's length (CutToLength)
    bool autoId = false;              // the id line is marked "（自動ID）"
    QList<int> defaultedColumns;      // columns not in the file, marked "（省略時設定）"
};
QString DescribeRecord(const RecordDescriptionInput &input);

// The message of a record found twice in one file, built from the record's
// description. `earlier` is the number of the first record it repeats.
// UserDepartmentId: one new department name under two ids, which automatic
// department registration cannot register both.
enum class DuplicateKind { UserId, UserDepartmentName, UserDepartmentId, DepartmentId, GateId, GateIpAddress };
QString InFileDuplicateText(const QString &description, int earlier, int current, DuplicateKind kind);

// The line break inside import messages and record descriptions.
inline const QString kCrLf = QStringLiteral("\r\n");

} // namespace zq::logs
