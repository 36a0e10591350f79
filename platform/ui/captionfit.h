#pragma once
// Windows wide enough for their captions: a short message or a small dialog
// would otherwise get a title bar too narrow for the application title, which
// the window manager then cuts off.
#include <QString>

class QMessageBox;
class QWidget;

namespace zq::ui {

// The window width (pixels) at which the title bar shows `caption` whole:
// the caption in the UI font, with room for a bolder title font, the window
// icon and the title bar's buttons.
int captionFitWidth(const QString &caption);

// Makes `window` at least that wide for its own window title.
void fitCaption(QWidget *window);
// The same for a message box, whose layout sizes the box itself.
void fitCaption(QMessageBox *box);

} // namespace zq::ui
