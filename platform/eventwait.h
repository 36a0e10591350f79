#pragma once
// The one bounded wait of the programs: it lets events through (timers,
// painting, answers of dialogs) and sleeps briefly between polls so that a
// wait never spins the processor. Time-outs use a monotonic clock.
#include <functional>

namespace zq {

// Lets pending events run once (a polling loop calls it between polls).
void processEvents();

// Waits `ms` milliseconds while letting events through.
void waitWithEvents(int ms);

// Polls `done` (first at once) until it answers true or `timeoutMs` has
// passed, letting events through and sleeping about `pollMs` between polls.
// Returns the last answer of `done`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs, int pollMs = 20);

} // namespace zq
