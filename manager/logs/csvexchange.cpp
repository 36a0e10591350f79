#include "manager/logs/csvexchange.h"

#include "platform/codepage.h"

#include <algorithm>

namespace zq::logs {

// ---------------------------------------------------------------- line reader

namespace {
constexpr qint64 kReadChunk = 64 * 1024;
}

bool CsvLineReader::open(const QString &path)
{
    close();
    m_file.setFileName(path);
    return m_file.open(QIODevice::ReadOnly) && survey();
}

void CsvLineReader::close()
{
    if (m_file.isOpen())
        m_file.close();
    m_buffer.clear();
    m_pos = 0;
    m_eof = false;
    m_cut = false;
    m_failed = false;
    m_lineNumber = 0;
    m_fault = CsvLineFault::None;
    m_lineCount = 0;
    m_fileFault = CsvLineFault::None;
    m_fileFaultLine = 0;
    m_ambiguity = {};
}

bool CsvLineReader::rewind()
{
    if (!m_file.isOpen() || !m_file.seek(0))
        return false;
    m_buffer.clear();
    m_pos = 0;
    m_eof = false;
    m_cut = false;
    m_failed = false;
    m_lineNumber = 0;
    m_fault = CsvLineFault::None;
    return true;
}

namespace {
bool hasUtf16ByteOrderMark(const QByteArray &start)
{
    return start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF");
}
// UTF-16 without a byte-order mark: every ASCII character (digits, commas,
// line ends) brings a NUL byte, all on the same side of its pair. CP932 text
// has none, or a stray one that its line's field check refuses; a short file
// counts as UTF-16 only with a line end in UTF-16.
bool looksUtf16(const QByteArray &start)
{
    qsizetype nul[2] = {0, 0};
    for (qsizetype i = 0; i < start.size(); ++i) {
        if (start.at(i) == '\0')
            ++nul[i % 2];
    }
    const qsizetype more = std::max(nul[0], nul[1]), fewer = std::min(nul[0], nul[1]);
    const qsizetype units = start.size() / 2;
    const bool utf16LineEnd = start.contains(QByteArrayView("\r\0\n\0", 4))
                              || start.contains(QByteArrayView("\0\r\0\n", 4));
    return (more >= 4 || utf16LineEnd) && more * 8 >= units && fewer * 4 <= more;
}
} // namespace

// Counts the lines and decides the file's encoding from all its lines at
// once (a file is read or refused whole); then back to the start.
bool CsvLineReader::survey()
{
    const QByteArray start = m_file.peek(kReadChunk);
    const bool utf16 = hasUtf16ByteOrderMark(start) || looksUtf16(start);
    QByteArray bytes;
    bool cut = false;
    int lines = 0;
    zq::EncodingEvidence evidence;
    while (readRawLine(bytes, cut)) {
        ++lines;
        // A line cut short is refused as too long whatever its encoding; it
        // is the last line read.
        if (!cut)
            evidence.add(bytes);
    }
    if (m_failed || !rewind())
        return false;
    m_lineCount = lines;
    if (utf16) {
        m_fileFault = CsvLineFault::Utf16;
        m_fileFaultLine = 1;
    } else if (evidence.verdict() == zq::EncodingEvidence::Verdict::Utf8) {
        m_fileFault = CsvLineFault::Utf8;
        m_fileFaultLine = evidence.utf8Line();
    } else if (evidence.verdict() == zq::EncodingEvidence::Verdict::Neither) {
        // Read as CP932 it would be shown as garbage up to the line that
        // fails: refused whole, at that line, before any record is shown.
        m_fileFault = CsvLineFault::NotCp932;
        m_fileFaultLine = evidence.notCp932Line();
    } else if (evidence.verdict() == zq::EncodingEvidence::Verdict::Either) {
        m_ambiguity.line = evidence.differingLine();
        m_ambiguity.asCp932 = zq::fromCp932(evidence.differingBytes());
        m_ambiguity.asUtf8 = QString::fromUtf8(evidence.differingBytes());
    }
    return true;
}

// Appends the next piece of the file to the unread rest of the buffer.
bool CsvLineReader::fill()
{
    if (m_eof)
        return false;
    m_buffer.remove(0, m_pos);
    m_pos = 0;
    const QByteArray chunk = m_file.read(kReadChunk);
    if (chunk.isEmpty()) {
        m_eof = true;
        m_failed = m_file.error() != QFileDevice::NoError;
        return false;
    }
    m_buffer += chunk;
    return true;
}

bool CsvLineReader::readLine(QString &line)
{
    QByteArray bytes;
    bool cut = false;
    if (!readRawLine(bytes, cut))
        return false;
    ++m_lineNumber;
    m_fault = CsvLineFault::None;
    line = zq::fromCp932(bytes);
    if (cut)
        m_fault = CsvLineFault::TooLong; // its last character may be cut in half
    else if (!zq::readsAsCp932(bytes))
        m_fault = CsvLineFault::NotCp932;
    else if (line.size() > kMaxCsvLineLength)
        m_fault = CsvLineFault::TooLong;
    return true;
}

bool CsvLineReader::readRawLine(QByteArray &bytes, bool &cut)
{
    cut = false;
    if (!m_file.isOpen() || m_cut)
        return false;
    qsizetype scan = m_pos;
    for (;;) {
        qsizetype end = -1;
        for (qsizetype i = scan; i < m_buffer.size(); ++i) {
            const char c = m_buffer.at(i);
            if (c == '\r' || c == '\n') {
                end = i;
                break;
            }
        }
        // Beyond the longest line: keep its first part and read no further.
        const qsizetype length = (end >= 0 ? end : m_buffer.size()) - m_pos;
        if (length > kMaxCsvLineBytes) {
            bytes = m_buffer.mid(m_pos, kMaxCsvLineBytes + 1);
            m_cut = cut = true;
            m_buffer.clear();
            m_pos = 0;
            return true;
        }
        if (end >= 0) {
            // A CR at the end of the buffer may be the first half of CR LF.
            if (m_buffer.at(end) == '\r' && end + 1 == m_buffer.size() && !m_eof) {
                const qsizetype offset = end - m_pos;
                fill();
                end = m_pos + offset;
            }
            bytes = m_buffer.mid(m_pos, end - m_pos);
            qsizetype next = end + 1;
            if (m_buffer.at(end) == '\r' && next < m_buffer.size() && m_buffer.at(next) == '\n')
                ++next;
            m_pos = next;
            return true;
        }
        const qsizetype scanned = m_buffer.size() - m_pos;
        if (!fill()) {
            if (m_pos >= m_buffer.size())
                return false;
            // The last line, without a line end.
            bytes = m_buffer.mid(m_pos);
            m_pos = m_buffer.size();
            return true;
        }
        scan = m_pos + scanned;
    }
}

QString CsvLineFaultText(CsvLineFault fault)
{
    const QString save = QStringLiteral("ファイルをShift_JIS（CP932）で保存してからインポートしてください。");
    switch (fault) {
    case CsvLineFault::None:
        break;
    case CsvLineFault::Utf8:
        return QStringLiteral("ファイルがUTF-8で保存されています。") + save;
    case CsvLineFault::Utf16:
        return QStringLiteral("ファイルがUTF-16（Unicode）で保存されています。") + save;
    case CsvLineFault::NotCp932:
        return QStringLiteral("Shift_JIS（CP932）として読めない文字があります。") + save;
    case CsvLineFault::TooLong:
        return QStringLiteral("1行の長さが既定（") + QString::number(kMaxCsvLineLength)
               + QStringLiteral("文字）を超えています。");
    }
    return QString();
}

// ---------------------------------------------------------------- fields

CsvFields SplitCsvLine(const QString &line)
{
    QStringList fields = line.split(QLatin1Char(','));
    if (fields.size() > kMaxCsvFields)
        fields.resize(kMaxCsvFields);
    return CsvFields(std::move(fields));
}

CsvFieldFault FieldTextFault(const QString &field)
{
    if (field.startsWith(QLatin1Char('"')))
        return CsvFieldFault::Quoted;
    for (const QChar ch : field) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            return CsvFieldFault::ControlCharacter;
    }
    return CsvFieldFault::None;
}

// ---------------------------------------------------------------- descriptions

namespace {

struct DescriptionLine
{
    const char16_t *label; // with its two leading spaces
    int tabs;
    int length;               // the most characters the column's value may have
    const char16_t *field;    // the column's label in the field checks' messages
};

// The lengths: the checks' own limits; an IP address as four parts of three
// digits, a port as its column holds it, a choice one character.
const DescriptionLine kUserLines[] = {
    {u"  ユーザID", 2, 10, u"ユーザID"},
    {u"  ユーザ名", 1, 25, u"ユーザ名"},
    {u"  ユーザ名（ﾛｰﾏ字）", 1, 50, u"ユーザ名（ローマ字）"},
    {u"  部署ID", 2, 5, u"部署ID"},
    {u"  部署名", 2, 25, u"部署名"},
    {u"  備考", 2, 25, u"備考"},
    {u"  権限", 2, 1, u"権限"},
};
const DescriptionLine kDepartmentLines[] = {
    {u"  部署ID", 2, 5, u"部署ID"},
    {u"  部署名", 2, 25, u"部署名"},
    {u"  備考", 2, 25, u"備考"},
};
const DescriptionLine kGateLines[] = {
    {u"  ゲートID", 2, 5, u"ゲートID"},       {u"  ゾーン", 2, 25, u"ゾーン"},
    {u"  ゲート名", 2, 25, u"ゲート名"},      {u"  IPアドレス", 1, 15, u"IPアドレス"},
    {u"  ポート番号", 1, 10, u"ポート番号"}, {u"  備考", 2, 25, u"備考"},
    {u"  入退室区分", 1, 1, u"入退室区分"},
};

template <std::size_t N>
QList<DescriptionLine> linesOf(const DescriptionLine (&lines)[N])
{
    return QList<DescriptionLine>(std::begin(lines), std::end(lines));
}

QList<DescriptionLine> descriptionLines(RecordKind kind)
{
    switch (kind) {
    case RecordKind::User:
        return linesOf(kUserLines);
    case RecordKind::Department:
        return linesOf(kDepartmentLines);
    case RecordKind::Gate:
        return linesOf(kGateLines);
    }
    return {};
}

} // namespace

QString CutToLength(const QString &value, int length)
{
    if (value.size() <= length)
        return value;
    return value.left(length) + QStringLiteral("…");
}

int RecordColumnCount(RecordKind kind)
{
    return int(descriptionLines(kind).size());
}

QString FieldLabel(RecordKind kind, int column)
{
    const QList<DescriptionLine> lines = descriptionLines(kind);
    return column >= 0 && column < lines.size() ? QString::fromUtf16(lines[column].field) : QString();
}

QString DescribeRecord(const RecordDescriptionInput &input)
{
    QString text = QString::number(input.number) + QStringLiteral("件目のデータ：") + kCrLf;
    const QList<DescriptionLine> lines = descriptionLines(input.kind);
    for (int i = 0; i < lines.size(); ++i) {
        text += QString::fromUtf16(lines[i].label) + QString(lines[i].tabs, QLatin1Char('\t'))
                + QStringLiteral(": ") + CutToLength(input.values.value(i), lines[i].length);
        if (i == 0 && input.autoId)
            text += QStringLiteral("（自動ID）");
        else if (input.defaultedColumns.contains(i))
            text += QStringLiteral("（省略時設定）");
        text += kCrLf;
    }
    return text;
}

QString InFileDuplicateText(const QString &description, int earlier, int current, DuplicateKind kind)
{
    // By DuplicateKind.
    static const char16_t *const what[] = {
        u"件目のユーザIDが重複しています。",
        u"件目の部署に、同一IDで異なる部署名が設定されています。",
        u"件目の部署に、同一部署名で異なる部署IDが設定されています。",
        u"件目の部署IDが重複しています。",
        u"件目のゲートIDが重複しています。",
        u"件目のIPアドレスが重複しています。",
    };
    return description + kCrLf + QStringLiteral("インポートファイル内の ") + QString::number(earlier)
           + QStringLiteral("件目と ") + QString::number(current) + QString::fromUtf16(what[int(kind)]) + kCrLf
           + QStringLiteral("インポートを中止します。");
}

} // namespace zq::logs
