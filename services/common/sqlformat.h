#pragma once
// The services build every statement from a format string. Values are placed
// in one pass, so text inside a value is never read as a placeholder; every
// text value goes in through zq::db::sqlQuote (quotes doubled) by the caller.
#include <QString>
#include <initializer_list>

namespace zq::svc {

// Replaces %1 .. %9 in `format` with the corresponding argument, once each
// occurrence, in a single pass over `format`.
QString sqlFormat(QStringView format, std::initializer_list<QString> args);

inline QString num(qint64 v) { return QString::number(v); }

} // namespace zq::svc
