#pragma once
// Reads the comma-delimited fields of Vers.dat: a field
// ends at a comma or at the end of a line, leading blanks are skipped, and a
// field between double quotes may hold commas (the quotes are dropped).
#include <QString>
#include <optional>

namespace zqpatch {

class DelimitedInput
{
public:
    explicit DelimitedInput(QString text) : m_text(std::move(text)) {}

    // The next field, or nothing once the text is used up.
    std::optional<QString> next();

private:
    void skipDelimiter();

    QString m_text;
    qsizetype m_pos = 0;
    bool m_afterComma = false;
};

} // namespace zqpatch
