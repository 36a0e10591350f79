/*
 * Disables the main window for the object's lifetime, with supervision timers and hourglass on
 * request.
 */
#include "manager/shell/mainwindowfreeze.h"

#include "manager/shell/shellhooks.h"
#include "platform/ui/hourglass.h"

#include <QWidget>

namespace zq::shell {

MainWindowFreeze::MainWindowFreeze(Options options)
    : m_hourglass(options.testFlag(Hourglass))
{
    if (options.testFlag(StopSupervision))
        m_timers.emplace(MainTimer::Supervision);
    if (m_hourglass)
        zq::setHourglass();
    m_window = MainWindowWidget();
    if (m_window) {
        m_wasEnabled = m_window->isEnabled();
        m_window->setEnabled(false);
    }
}

MainWindowFreeze::~MainWindowFreeze()
{
    // Null if the window was destroyed meanwhile. m_timers is released after this body, so
    // supervision resumes last.
    if (m_window)
        m_window->setEnabled(m_wasEnabled);
    if (m_hourglass)
        zq::clearHourglass();
}

} // namespace zq::shell
