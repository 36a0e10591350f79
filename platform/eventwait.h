#pragma once
// The one bounded wait of the programs: it lets events through (timers,
// painting, answers of dialogs) and sleeps briefly between polls so that a
// wait never spins the processor. Time-outs use a monotonic clock.
//
// Every wait that lets events through (these helpers, a dialog's modal loop,
// a local event loop) holds a NestedWait while it runs: an event delivered
// inside it (a timer, a signal, a click) knows that the code below it has not
// returned yet, and the program's end can end each of them.
#include <functional>

namespace zq {

// Lets pending events run once (a polling loop calls it between polls).
void processEvents();

// Waits `ms` milliseconds while letting events through; returns at once while
// the waits are being ended.
void waitWithEvents(int ms);

// Polls `done` (first at once) until it answers true or `timeoutMs` has
// passed, letting events through and sleeping about `pollMs` between polls.
// Returns the last answer of `done`; while the waits are being ended, that
// answer at once (as a time-out would).
bool waitUntil(const std::function<bool()> &done, int timeoutMs, int pollMs = 20);

// A wait that lets events through is in progress while this lives. `end`
// makes the wait return (close its window, quit its loop); the program's end
// calls it, again on each endWaits() until the wait has returned.
class NestedWait
{
public:
    explicit NestedWait(std::function<void()> end = {});
    ~NestedWait();
    NestedWait(const NestedWait &) = delete;
    NestedWait &operator=(const NestedWait &) = delete;
};

// Some wait is in progress further up the stack.
bool insideNestedWait();
// How many waits are in progress on this thread, one inside the other (an
// event delivered inside a wait sees one more than the code that waits).
int nestedWaitDepth();
// Called (once per registration) each time the outermost wait has returned.
void whenOutermostWaitReturns(std::function<void()> callback);

// The program's end is asked for: every wait in progress is told to end (its
// `end`), and every wait begun from now on returns at once, until
// letEndWork(). Called again, it repeats the request (a window that refused
// to close while its own work ran is asked again).
void endWaits();
// The end's own work (stopping the services) runs: its waits wait again.
// Nothing is asked of an operator any more (programEnding() stays true).
void letEndWork();
// Between endWaits() and letEndWork().
bool waitsEnding();
// Since endWaits(): the program is ending, no window waits for an operator.
bool programEnding();
// A new run of the program's window (tests start several in one process).
void resetProgramEnd();

} // namespace zq
