#pragma once
// CP932 encoding for bulk output (CSV files of a million lines): the same bytes
// as zq::toCp932, from a table that toCp932 itself fills, one character the
// first time it is met.
#include <QByteArray>
#include <QString>

namespace zq::db {

// Appends the CP932 bytes of `text` to `out`.
void appendCp932(QByteArray &out, QStringView text);

} // namespace zq::db
