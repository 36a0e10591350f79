#include "manager/logs/csvexchange.h"

#include "platform/codepage.h"

namespace zq::logs {

// ---------------------------------------------------------------- line reader

namespace {
constexpr qint64 kReadChunk = 64 * 1024;
}

bool CsvLineReader::open(const QString &path)
{
    close();
    m_file.setFileName(path);
    return m_file.open(QIODevice::ReadOnly);
}

void CsvLineReader::close()
{
    if (m_file.isOpen())
        m_file.close();
    m_buffer.clear();
    m_pos = 0;
    m_eof = false;
    m_failed = false;
}

bool CsvLineReader::rewind()
{
    if (!m_file.isOpen() || !m_file.seek(0))
        return false;
    m_buffer.clear();
    m_pos = 0;
    m_eof = false;
    m_failed = false;
    return true;
}

// Appends the next chunk of the file to the unread rest of the buffer.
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
    if (!m_file.isOpen())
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
        if (end >= 0) {
            // A CR at the end of the buffer may be the first half of CR LF.
            if (m_buffer.at(end) == '\r' && end + 1 == m_buffer.size() && !m_eof) {
                const qsizetype offset = end - m_pos;
                fill();
                end = m_pos + offset;
            }
            line = fromCp932(m_buffer.mid(m_pos, end - m_pos));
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
            line = fromCp932(m_buffer.mid(m_pos));
            m_pos = m_buffer.size();
            return true;
        }
        scan = m_pos + scanned;
    }
}

// ---------------------------------------------------------------- fields

CsvFields SplitCsvLine(const QString &line)
{
    QStringList fields = line.split(QLatin1Char(','));
    if (fields.size() > kMaxCsvFields)
        fields.resize(kMaxCsvFields);
    return CsvFields(std::move(fields));
}

// ---------------------------------------------------------------- descriptions

namespace {

struct DescriptionLine
{
    const char16_t *label; // with its two leading spaces
    int tabs;
};

const DescriptionLine kUserLines[] = {
    {u"  ユーザID", 2}, {u"  ユーザ名", 1}, {u"  ユーザ名（ﾛｰﾏ字）", 1}, {u"  部署ID", 2},
    {u"  部署名", 2},   {u"  備考", 2},     {u"  権限", 2},
};
const DescriptionLine kDepartmentLines[] = {{u"  部署ID", 2}, {u"  部署名", 2}, {u"  備考", 2}};
const DescriptionLine kGateLines[] = {
    {u"  ゲートID", 2}, {u"  ゾーン", 2}, {u"  ゲート名", 2},    {u"  IPアドレス", 1},
    {u"  ポート番号", 1}, {u"  備考", 2}, {u"  入退室区分", 1},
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

int RecordColumnCount(RecordKind kind)
{
    return int(descriptionLines(kind).size());
}

QString DescribeRecord(const RecordDescriptionInput &input)
{
    QString text = QString::number(input.number) + QStringLiteral("件目のデータ：") + kCrLf;
    const QList<DescriptionLine> lines = descriptionLines(input.kind);
    for (int i = 0; i < lines.size(); ++i) {
        text += QString::fromUtf16(lines[i].label) + QString(lines[i].tabs, QLatin1Char('\t'))
                + QStringLiteral(": ") + input.values.value(i);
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
