#pragma once
// The guide line of the tool's windows: one line of guidance in blue or red.
#include <QColor>
#include <QString>

class QLabel;

namespace zqpatch {

inline QColor guideBlue() { return QColor(0, 0, 255); }
inline QColor guideRed() { return QColor(255, 0, 0); }

// Sets the label's text and text colour and repaints it at once, so the line is
// seen even while a long step keeps the event loop busy. `beep` sounds the
// system beep; `blink` has no effect.
void showGuideOn(QLabel *label, const QString &msg, const QColor &color, bool beep, bool blink);

} // namespace zqpatch
