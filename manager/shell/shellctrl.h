#pragma once
// Module ShellCtrl_ZQM2: the two service programs' processes.
//
// The services are started by absolute path from the program folder, without
// arguments, with the program folder as working directory (they find ZQM2.ini
// there), detached: they are not the manager's children and run on if the
// manager ends without stopping them.
// Each start is kept as a pidfd: only a process this manager started is ever
// terminated.
#include <QString>
#include <functional>
#include <memory>
#include <sys/types.h>

namespace zq::shell {

enum class SrvId { Log = 1, User = 2 }; // = t_srv_ctrl.server_id

// "LogpumpMF1"/"UserpumpMF1" for card type 2 (and any other), "Logpump1"/
// "Userpump1" for card type 1.
QString ServiceProgramName(SrvId srv, qint16 cardType);

// What starts and stops the services; tests put in their own.
class ServiceLauncher
{
public:
    virtual ~ServiceLauncher() = default;
    // Forget both processes (they keep running).
    virtual void clear() = 0;
    // Stop the recorded process, wait 1000 ms, start the program again.
    virtual void start(SrvId srv) = 0;
    // Terminate the recorded process (if any) and forget it.
    virtual void stop(SrvId srv) = 0;
    // False when it is known that no process of the service can answer: its
    // last start failed, or the process started has ended. True while that is
    // not known (never started since the last clear: one from an earlier run
    // may still be running).
    virtual bool mayAnswer(SrvId) { return true; }
    // A process this launcher started for the service is there now. The end
    // waits for answers only from these: a service whose start the end came
    // before (a signal inside the start-up check's start) or whose process
    // has ended gets its stop request, but no answer is awaited from it.
    virtual bool hasOwnProcess(SrvId srv) { return mayAnswer(srv); }
    // The manager has written a stop request for the service: its process
    // ending from now on is what was asked for.
    virtual void noteStopRequested(SrvId) {}
    // The supervision found the service answering (whichever process it is).
    virtual void noteAnswered(SrvId) {}
};

// The real one: detached processes from a program folder.
class ProcessServiceLauncher : public ServiceLauncher
{
public:
    // `folder` empty: the program folder of the running manager. `cardType`
    // 0: the build's (GetCardType() at each start). `wait` replaces the
    // 1000 ms pause (events let through) before a start.
    explicit ProcessServiceLauncher(QString folder = QString(), qint16 cardType = 0,
                                    std::function<void(int ms)> wait = {});
    ~ProcessServiceLauncher() override;

    void clear() override;
    // A program that cannot be started is named in the error log once per run
    // of failed starts, not at every restart attempt. A process started ends
    // without being asked (killed, crashed, quit by itself): the error log
    // names its program with the exit code or signal as soon as the event
    // loop runs; a stop request or a termination of ours is no such end.
    // A start refused because a copy of the service already runs (one this
    // manager did not start: left by an earlier run, or started by hand) is
    // no end either: it is named once, and again only after the service has
    // answered since (a copy that hangs later and cannot be replaced by the
    // restart is named anew). That copy may answer: mayAnswer stays true.
    void start(SrvId srv) override;
    void stop(SrvId srv) override;
    bool mayAnswer(SrvId srv) override;
    bool hasOwnProcess(SrvId srv) override;
    void noteStopRequested(SrvId srv) override;
    void noteAnswered(SrvId srv) override;

    bool isRunning(SrvId srv);
    pid_t pid(SrvId srv) const;
    QString programPath(SrvId srv) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The launcher in use (a ProcessServiceLauncher unless replaced). Passing
// nullptr restores the default one. The caller keeps ownership.
ServiceLauncher &serviceLauncher();
void setServiceLauncher(ServiceLauncher *launcher);

} // namespace zq::shell

// The module's operations, as the rest of the manager calls them.

void ClearSrvPid();
// The stop request (199, 299) of the service is written.
void NoteStopRequested(zq::shell::SrvId srv);
// A service was started since the last ClearSrvPid (by the start-up check or a
// restart): the manager has services of its own to stop when it ends.
bool SrvStartedSinceClear();
// Both do nothing once the manager is ending.
void StartLogSrv();
void StartUserSrv();
void StopLogSrv();
void StopUserSrv();

// What the supervision last learnt of a service through t_srv_ctrl: it
// answered (稼動中, or a gate or update error it reports while it runs), or it
// did not (busy, given up, stopped, its own database error). A start of the
// service forgets it: nothing is known of the new process yet.
void NoteServiceAnswering(zq::shell::SrvId srv, bool answering);
// The user service can take a request now, as far as the manager knows
// without asking it again: the process this manager started (if any) has not
// ended, and the supervision has not found it silent since its last answer.
// Nothing known yet (no poll since its start, no supervision) counts as
// answering; the request's own bounded wait covers that case.
bool UserServiceAnswers();
