#pragma once
// The main window held still while a screen, dialog or gate call works with
// the gate channel: disabled for the lifetime of the object and given back its
// former state however the scope ends (an early return, a database error that
// reaches the handler's guard). Nested freezes restore in turn, so an inner
// one never enables the window under an outer one.
//
// Every screen that disables the main window does it through this object,
// never by hand: a state set by hand is lost when the work between throws.
#include "manager/shell/timersuspend.h"

#include <QFlags>
#include <QPointer>

#include <optional>

class QWidget;

namespace zq::shell {

class MainWindowFreeze
{
public:
    enum Option {
        WindowOnly = 0x0,
        StopSupervision = 0x1, // the service supervision is suspended too (counted)
        Hourglass = 0x2,       // the hourglass pointer meanwhile, cleared at the end
    };
    Q_DECLARE_FLAGS(Options, Option)

    explicit MainWindowFreeze(Options options = WindowOnly);
    ~MainWindowFreeze();
    MainWindowFreeze(const MainWindowFreeze &) = delete;
    MainWindowFreeze &operator=(const MainWindowFreeze &) = delete;

private:
    std::optional<MainTimerSuspension> m_timers;
    QPointer<QWidget> m_window;
    bool m_wasEnabled = true;
    bool m_hourglass = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MainWindowFreeze::Options)

} // namespace zq::shell
