#pragma once
// One running instance per named event and installation. In place of a named
// event we hold "<event>.lock" in the installation's data folder exclusively,
// through the shared exclusive-file helper: every account that runs the
// installation (the operators of its group, each in any number of sessions)
// meets the same lock, while two installations, with their own data folders,
// never meet. The lock goes away with the process, however it ends, so a
// crashed instance never blocks the next start. The holder writes its account
// into the file, so that a refused start can name it.
#include "platform/filelock.h"

#include <QString>
#include <sys/types.h>

namespace zq {

// The exit code of a program that ends at once because another instance
// holds its event (EX_TEMPFAIL: try again once the other has gone). Apart
// from every other failure, so that whoever started it can tell "a copy
// already runs" from "it ended".
inline constexpr int kInstanceRunningExitCode = 75;

class SingleInstance
{
public:
    // The event of the installation whose data folder is `dataFolder`
    // (zq::dataFolder() for the running program).
    SingleInstance(const QString &eventName, const QString &dataFolder);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this object now holds the event (no other instance runs).
    // False when another process holds it, or the lock file cannot be had
    // (a link or anything but a regular file in its place is never used).
    bool acquire();
    bool isHeld() const { return m_file.isOpen(); }
    // The last acquire() failed because another process holds the event.
    bool heldElsewhere() const { return m_heldElsewhere; }
    // Then the account that holds it, as far as the system can tell: the
    // owner of the holding process, else the account the holder wrote into
    // the file. -1 when neither is known.
    qint64 holderUid() const { return m_holderUid; }
    // The holder's account name (its number where it has no name); empty
    // when unknown.
    QString holderAccount() const;
    // The errno of the last failed acquire().
    int error() const { return m_file.error(); }
    void release();

    QString lockFilePath() const { return m_path; }

private:
    qint64 findHolder() const;

    QString m_path;
    ExclusiveFile m_file;
    bool m_heldElsewhere = false;
    qint64 m_holderUid = -1;
};

// The name of account `uid` (its number where it has none).
QString accountName(uid_t uid);

} // namespace zq
