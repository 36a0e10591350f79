/*
 * Cuts a text into fields, one for each call of next(). The position moves past one field and its
 * delimiter at a time, and m_afterComma carries over from skipDelimiter to the next call whether a
 * comma came last.
 */
#include "delimitedinput.h"

namespace zqpatch {
namespace {
bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
bool isLineEnd(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }
} // namespace

std::optional<QString> DelimitedInput::next()
{
    const qsizetype n = m_text.size();
    while (m_pos < n && isBlank(m_text[m_pos]))
        ++m_pos;
    if (m_pos >= n) {
        // A comma at the very end of the text still opens an (empty) field.
        if (!m_afterComma)
            return std::nullopt;
        // Clearing the flag ends the text on the following call: "a," gives "a", then an empty
        // field, then nothing.
        m_afterComma = false;
        return QString();
    }
    m_afterComma = false;

    QString field;
    if (m_text[m_pos] == QLatin1Char('"')) {
        const qsizetype close = m_text.indexOf(QLatin1Char('"'), m_pos + 1);
        // Without a closing quote the field runs to the end of the text, across commas and line
        // ends.
        const qsizetype end = close < 0 ? n : close;
        field = m_text.mid(m_pos + 1, end - m_pos - 1);
        m_pos = close < 0 ? n : close + 1;
        // Anything between the closing quote and the delimiter is not part of the field.
        while (m_pos < n && m_text[m_pos] != QLatin1Char(',') && !isLineEnd(m_text[m_pos]))
            ++m_pos;
    } else {
        const qsizetype start = m_pos;
        while (m_pos < n && m_text[m_pos] != QLatin1Char(',') && !isLineEnd(m_text[m_pos]))
            ++m_pos;
        qsizetype end = m_pos;
        while (end > start && isBlank(m_text[end - 1]))
            --end;
        field = m_text.mid(start, end - start);
    }
    skipDelimiter();
    return field;
}

void DelimitedInput::skipDelimiter()
{
    const qsizetype n = m_text.size();
    if (m_pos >= n)
        return;
    if (m_text[m_pos] == QLatin1Char(',')) {
        ++m_pos;
        m_afterComma = true;
        return;
    }
    // CR LF is one line end; taken singly, the LF would yield an extra empty field.
    if (m_text[m_pos] == QLatin1Char('\r') && m_pos + 1 < n && m_text[m_pos + 1] == QLatin1Char('\n'))
        m_pos += 2;
    else
        ++m_pos;
}

} // namespace zqpatch
