#include "hourglass.h"

#include <QCursor>
#include <QGuiApplication>

namespace zq {

namespace {
bool haveGui() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }
} // namespace

// The state lives in the application's override cursor, so every library of
// the process shares it.
void setHourglass()
{
    if (!haveGui() || hourglassShown())
        return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void clearHourglass()
{
    if (!haveGui())
        return;
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

bool hourglassShown()
{
    if (!haveGui())
        return false;
    const QCursor *c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

} // namespace zq
