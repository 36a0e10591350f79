#pragma once
// The key rule of the numeric entry boxes (ids, IP address parts, ports,
// settings values): typed characters other than Backspace, the digits 0 to 9,
// "." and Enter sound the beep and are not inserted. Keys that type nothing
// (arrows, Delete, Tab, Esc) keep their usual meaning.
class QObject;
class QWidget;

// Installs the rule on the box (a QLineEdit, or any widget taking key input).
// The filter is a child of `box`, so it lives as long as the box does.
void InstallNumericKeys(QWidget *box);

// The rule itself, for boxes that add checks of their own in an event filter:
// true when the typed character may reach the box.
bool IsNumericBoxChar(char16_t ch);
