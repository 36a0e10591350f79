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
// calls it (askEnd), again on each request until the wait has returned.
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

// The program's end, one phase for the whole program (its window thread), set
// only by the end's sequence (the manager's main window) and asked by every
// piece that must behave differently while the program ends:
//   Running   the program works; nothing below applies.
//   Asked     the end is asked for (a signal, the close box, "終了") while
//             code still runs below a wait: every wait in progress is told to
//             end (innermost first, a window only once nothing runs inside
//             its wait) and every wait begun now returns at once; nothing
//             starts a service or takes a gate, no operator is asked, no
//             window takes input, a loop over records stops.
//   Stopping  the end's own work (the stop of the services): its waits wait
//             again; still nothing is asked of an operator and no input taken.
//   Done      the program's window has unloaded.
enum class EndPhase { Running, Asked, Stopping, Done };
EndPhase endPhase();
// Any phase but Running, or a termination signal noted and not yet taken
// over by the end's sequence: the program is ending.
bool endAsked();

// A termination signal counts as the end asked from its arrival, before the
// event loop runs the end's sequence for it (a gate conversation lets no event
// through meanwhile). noteEndSignal is called from the signal handler and is
// async-signal-safe; the sequence calls takeEndSignal just before it asks the
// end itself, from then on the phase answers.
void noteEndSignal() noexcept;
void takeEndSignal() noexcept;

// The end's sequence. askEnd: Running -> Asked, and the waits in progress are
// told to end; called again in Asked it repeats that request (a window that
// still had work running inside its wait is asked again). beginStopping:
// -> Stopping (directly from Running when nothing waited). endDone: -> Done.
// resetEnd: Running again (a new run of the program's window; tests start
// several in one process).
void askEnd();
void beginStopping();
void endDone();
void resetEnd();

} // namespace zq
