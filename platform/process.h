#pragma once
// Starting helper programs detached and ending only those we started.
//
// A program is started by absolute path (never looked up through PATH), with
// no arguments and a chosen working directory, in its own session so that it
// outlives us and no terminal signal reaches it. We keep a pidfd of it: the
// pidfd names exactly that process, so terminate() can never hit another
// process that later got the same process id. Destroying the object closes the
// pidfd but leaves the program running.
#include <QString>
#include <optional>
#include <sys/types.h>

namespace zq {

class DetachedProcess
{
public:
    DetachedProcess() = default;
    ~DetachedProcess();
    DetachedProcess(const DetachedProcess &) = delete;
    DetachedProcess &operator=(const DetachedProcess &) = delete;
    DetachedProcess(DetachedProcess &&other) noexcept;
    DetachedProcess &operator=(DetachedProcess &&other) noexcept;

    // Starts `program` (an absolute path) without arguments in `workingDir`.
    // False when the path is not absolute or the program could not be run
    // (missing, not executable ...); `errorText` says why. An earlier process
    // of this object is forgotten first, not terminated.
    bool start(const QString &program, const QString &workingDir, QString *errorText = nullptr);

    bool isStarted() const { return m_pidfd >= 0; }
    // The process has not ended yet (collects its exit status once it has).
    bool isRunning();
    pid_t pid() const { return m_pid; }
    // Becomes readable once the process has ended, for a watcher in an event
    // loop; -1 when nothing is started. Owned by this object.
    int endDescriptor() const { return m_pidfd; }

    // How a process ended: its exit code, or the signal that ended it.
    struct Ending
    {
        bool bySignal = false;
        int value = 0;
    };
    // Known once isRunning() has found the process gone (not when it was
    // collected elsewhere).
    std::optional<Ending> ending() const { return m_ending; }

    // Ends the process (SIGKILL through the pidfd, as a hard terminate),
    // waits briefly for it to go, and forgets it. False when nothing was
    // started or the signal could not be sent.
    bool terminate();
    // Closes the pidfd and forgets the process without touching it.
    void forget();

private:
    void reap(bool block);

    int m_pidfd = -1;
    pid_t m_pid = 0;
    bool m_exited = false;
    std::optional<Ending> m_ending;
};

} // namespace zq
