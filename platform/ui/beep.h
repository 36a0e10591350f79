#pragma once
// The system beep, replaceable so tests can count where a screen beeps.
#include <functional>

namespace zq::ui {

// Sounds the system beep (or calls the installed beeper).
void Beep();

using Beeper = std::function<void()>;
// An empty beeper restores the system beep.
void setBeeper(Beeper beeper);

} // namespace zq::ui
