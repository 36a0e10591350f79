#pragma once
// The guidance line of the reader, fingerprint and login dialogs and the user
// screen: a label that takes a text and a 0x00BBGGRR colour and is repainted at
// once, so the operator sees it even while a device call keeps the event loop
// busy.
#include <QString>
#include <QtGlobal>

class QLabel;

namespace zq::ui {

// 0x00BBGGRR colours of guidance texts.
inline constexpr qint32 kInfoBlue = 0xFF0000;  // progress and success
inline constexpr qint32 kInfoRed = 0x0000FF;   // errors and stops
inline constexpr qint32 kInfoBlack = 0x000000; // prompts

// Sets the text and its colour, repaints the label now, and beeps when `beep`.
void ShowInfoOn(QLabel *label, const QString &msg, qint32 bgrColor, bool beep);

} // namespace zq::ui
