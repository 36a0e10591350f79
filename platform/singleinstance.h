#pragma once
// One running instance per named event. In place of a named event we hold
// "<event>.lock" in the user's runtime folder ($XDG_RUNTIME_DIR, or a private
// per-user folder under /tmp) exclusively, through the shared exclusive-file
// helper. The lock goes away with the process, however it ends, so a crashed
// instance never blocks the next start.
#include "platform/filelock.h"

#include <QString>

namespace zq {

// The exit code of a program that ends at once because another instance
// holds its event (EX_TEMPFAIL: try again once the other has gone). Apart
// from every other failure, so that whoever started it can tell "a copy
// already runs" from "it ended".
inline constexpr int kInstanceRunningExitCode = 75;

class SingleInstance
{
public:
    explicit SingleInstance(const QString &eventName);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this object now holds the event (no other instance runs).
    // False when another process holds it, or the lock file cannot be made.
    bool acquire();
    bool isHeld() const { return m_file.isOpen(); }
    // The last acquire() failed because another process holds the event.
    bool heldElsewhere() const { return m_heldElsewhere; }
    void release();

    QString lockFilePath() const { return m_path; }
    // The folder the lock files live in (created when missing, mode 0700).
    // Empty when no safe folder can be had.
    static QString runtimeFolder();

private:
    QString m_path;
    ExclusiveFile m_file;
    bool m_heldElsewhere = false;
};

} // namespace zq
