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
// For files that must be CP932 (the CSV imports): the text, or nothing when a
// byte sequence is not CP932 (invalid, cut short, or unmapped).
std::optional<QString> fromCp932Strict(const QByteArray &bytes);
// Whether `bytes` are well-formed UTF-8 holding at least one character
// beyond ASCII: text saved as UTF-8, whatever CP932 would make of it.
bool isUtf8BeyondAscii(const QByteArray &bytes);
// Whether `bytes` are well-formed UTF-8 holding Japanese text: kana, kanji,
// CJK punctuation, full-width or half-width forms. CP932 bytes of ASCII and
// half-width katakana can happen to be well-formed UTF-8 as well, but their
// UTF-8 reading is then Latin, Greek, Hebrew and the like, never Japanese.
bool isUtf8Japanese(const QByteArray &bytes);

} // namespace zq
