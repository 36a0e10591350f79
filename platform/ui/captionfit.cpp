#include "captionfit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace zq::ui {

namespace {
// Title fonts are often bold and a little larger than the UI font.
constexpr double kTitleFontFactor = 1.25;
// The window icon, the minimise/maximise/close buttons and the frame.
constexpr int kTitleBarExtras = 160;
} // namespace

int captionFitWidth(const QString &caption)
{
    const QFontMetrics fm(QApplication::font());
    return int(fm.horizontalAdvance(caption) * kTitleFontFactor) + kTitleBarExtras;
}

void fitCaption(QWidget *window)
{
    if (!window)
        return;
    window->setMinimumWidth(qMax(window->minimumWidth(), captionFitWidth(window->windowTitle())));
}

void fitCaption(QMessageBox *box)
{
    if (!box)
        return;
    // A message box recomputes its own size from its layout whenever it is
    // shown, ignoring a minimum width: a spacer across the layout widens it.
    auto *grid = qobject_cast<QGridLayout *>(box->layout());
    if (!grid)
        return;
    const QMargins m = grid->contentsMargins();
    const int width = captionFitWidth(box->windowTitle()) - m.left() - m.right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace zq::ui
