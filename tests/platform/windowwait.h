#pragma once
// A window shown to a person, waited for as one step of the work
// (tests/platform/progresswait.h): it ends on a stall, not on Qt Test's five
// seconds, which a busy machine may need for a window's activation.
#include "tests/platform/progresswait.h"

#include <QTest>
#include <QWidget>

namespace zq::test {

// `window` is active (the keyboard's), as Qt Test's qWaitForWindowActive
// checks it.
inline bool windowActive(QWidget *window)
{
    return waitForStep(QStringLiteral("window %1 active").arg(window->objectName()),
                       [window] { return QTest::qWaitForWindowActive(window, 50); })
        .isEmpty();
}

// `window` is exposed (shown on the screen), as qWaitForWindowExposed checks it.
inline bool windowExposed(QWidget *window)
{
    return waitForStep(QStringLiteral("window %1 exposed").arg(window->objectName()),
                       [window] { return QTest::qWaitForWindowExposed(window, 50); })
        .isEmpty();
}

} // namespace zq::test
