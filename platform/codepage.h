#pragma once
// The system ANSI code page of the original installation is CP932 (Microsoft's
// Shift_JIS). Every text file the system shares with operators or other
// programs is written and read through these two functions.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace zq {

// Characters CP932 cannot hold become '?', as the Windows conversion does.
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
