/*
 * Beeps through one replaceable function kept for the whole process, or through Qt when it is
 * empty.
 */
#include "platform/ui/beep.h"

#include <QApplication>

namespace zq::ui {
namespace {
Beeper &beeperRef()
{
    static Beeper b;
    return b;
}
} // namespace

void Beep()
{
    if (beeperRef())
        beeperRef()();
    else
        QApplication::beep();
}

void setBeeper(Beeper beeper)
{
    beeperRef() = std::move(beeper);
}

} // namespace zq::ui
