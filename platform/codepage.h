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

// Which of the two encodings office text comes in a file is saved in, weighed
// from its lines. A line only one of them reads counts for that one. Lines
// that read both ways, which happens (a CP932 level-2 kanji before a kanji
// whose second byte is ASCII, "邨田", is "絓c" in UTF-8; "㈱" in UTF-8 is
// "繹ｱ" in CP932), are weighed each on its own: each reading costs what its
// characters cost, common ones (level-1 kanji, kana, half-width kana) little,
// rare ones (level-2 kanji, symbols, IBM extensions, Latin letters outside a
// word with ASCII letters, scripts office files do not hold) more, and a
// UTF-8 kanji that CP932 pairs with the ASCII character after it (the bytes
// of two CP932 kanji) more again; the cheaper reading wins, CP932 on a tie.
// So CP932 names in kanji and half-width kana are read as CP932, and UTF-8
// office text (kanji, kana, "※", "㈱", "Ⅱ", "Müller") as UTF-8.
//
// The file is UTF-8 when a line read both ways leans to UTF-8, or when lines
// only UTF-8 reads come without lines only CP932 reads; else it is CP932, and
// its lines CP932 cannot read are faults of their own: a file that mixes the
// two is refused, not stored half as mojibake. The same bytes can be both: a
// rare CP932 line that is also common UTF-8 text ("蝮ｱ", the bytes of "山") is
// taken for UTF-8 and refused; a UTF-8 kanji glued to an ASCII letter ("亜A")
// can be the bytes of two CP932 kanji ("莠廣") and is read as them.
class EncodingEvidence
{
public:
    enum class Encoding { Cp932, Utf8 };
    // Weighs one line (without its line end); true when the line itself counts
    // for UTF-8 (only UTF-8 reads it, or read both ways it leans to UTF-8).
    bool add(const QByteArray &line);
    // The encoding of the lines added so far; CP932 when nothing tells.
    Encoding encoding() const;

private:
    bool m_cp932Only = false;   // a line only CP932 reads
    bool m_utf8Only = false;    // a line only UTF-8 reads
    bool m_utf8Leaning = false; // a line both read that leans to UTF-8
};
// The encoding of one piece of text on its own.
EncodingEvidence::Encoding likelyEncoding(const QByteArray &bytes);

} // namespace zq
