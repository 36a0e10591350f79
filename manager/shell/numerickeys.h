#pragma once
// The rule of the numeric entry boxes (ids, IP address parts, ports, settings
// values): typed characters other than Backspace, the digits 0 to 9, "." and
// Enter sound the beep and are not inserted. Keys that type nothing (arrows,
// Delete, Tab, Esc) and shortcuts (Ctrl+V, Ctrl+C ...) keep their usual
// meaning. Text that reaches the box any other way (pasted, dropped, from an
// input method) is judged by the same rule: text with any other character
// beeps and leaves the box as it was. So does such text that would make the
// box longer than its maximum length: it is refused whole, never cut to fit
// (a typed character past the maximum is simply not inserted). Digits follow
// the one digit rule (common/digits.h).
class QObject;
class QString;
class QWidget;

// Installs the rule on the box (a QLineEdit, or any widget taking key input;
// only a QLineEdit also judges pasted and dropped text). What it installs is
// made of children of `box`, so it lives as long as the box does.
void InstallNumericKeys(QWidget *box);

// The rule itself, for boxes that add checks of their own in an event filter:
// true when the typed character may reach the box.
bool IsNumericBoxChar(char16_t ch);

// True when every character of `text` is one the box takes as text: the
// digits 0 to 9 and "." (an empty text too).
bool IsNumericBoxText(const QString &text);
