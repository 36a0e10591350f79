#include "manager/shell/shellctrl.h"

#include "manager/shell/errorlog.h"
#include "manager/shell/public.h"
#include "manager/shell/srvctrlstore.h"
#include "platform/eventwait.h"
#include "platform/process.h"
#include "platform/programfolder.h"
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>

namespace zq::shell {

namespace {
// Error-log codes of a service that cannot be started, in the runtime's
// numbering of file errors: file not found, path/file access error.
constexpr int kSrvProgramMissingCode = 53;
constexpr int kSrvStartFailedCode = 75;
// A service process that ended without being asked to.
constexpr int kSrvEndedCode = 9011;
// A start refused because another copy of the service holds its event.
constexpr int kSrvAlreadyRunningCode = 9012;

// The program ended at once because a copy of it already runs.
bool refusedAsSecondCopy(const std::optional<zq::DetachedProcess::Ending> &e)
{
    return e && !e->bySignal && e->value == zq::kInstanceRunningExitCode;
}

QString endingText(const zq::DetachedProcess::Ending &e)
{
    return e.bySignal ? QStringLiteral("シグナル %1").arg(e.value) : QStringLiteral("終了コード %1").arg(e.value);
}
} // namespace

QString ServiceProgramName(SrvId srv, qint16 cardType)
{
    if (cardType == 1)
        return srv == SrvId::Log ? QStringLiteral("Logpump1") : QStringLiteral("Userpump1");
    return srv == SrvId::Log ? QStringLiteral("LogpumpMF1") : QStringLiteral("UserpumpMF1");
}

struct ProcessServiceLauncher::Impl
{
    QString folder;
    qint16 cardType = 0;
    std::function<void(int)> wait;
    zq::DetachedProcess procs[2];
    bool startTried[2] = {false, false}; // since the last clear
    bool startFailing[2] = {false, false};
    bool stopAsked[2] = {false, false}; // since the process was started
    // A refused start was named since the service last answered.
    bool refusalTold[2] = {false, false};
    // Readable once the process has ended; children of the application, so
    // none outlives the event loop it belongs to.
    QPointer<QSocketNotifier> watchers[2];

    static int idx(SrvId srv) { return srv == SrvId::Log ? 0 : 1; }
    void watch(SrvId srv);
    void unwatch(SrvId srv) { delete watchers[idx(srv)]; }
    void ended(SrvId srv);
    zq::DetachedProcess &proc(SrvId srv) { return procs[idx(srv)]; }
    QString dir() const { return folder.isEmpty() ? zq::programFolder() : folder; }
    qint16 type() const { return cardType ? cardType : GetCardType(); }
};

ProcessServiceLauncher::ProcessServiceLauncher(QString folder, qint16 cardType, std::function<void(int)> wait)
    : d(std::make_unique<Impl>())
{
    d->folder = std::move(folder);
    d->cardType = cardType;
    d->wait = wait ? std::move(wait) : std::function<void(int)>(zq::waitWithEvents);
}

void ProcessServiceLauncher::Impl::watch(SrvId srv)
{
    unwatch(srv);
    const int fd = proc(srv).endDescriptor();
    if (fd < 0 || !QCoreApplication::instance())
        return;
    auto *n = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    watchers[idx(srv)] = n;
    QObject::connect(n, &QSocketNotifier::activated, n, [this, srv] { ended(srv); });
}

void ProcessServiceLauncher::Impl::ended(SrvId srv)
{
    const int i = idx(srv);
    if (proc(srv).isRunning())
        return;
    // Told once; the notifier is inside its own signal here.
    watchers[i]->setEnabled(false);
    watchers[i]->deleteLater();
    const auto how = proc(srv).ending();
    if (stopAsked[i] || !how)
        return;
    if (refusedAsSecondCopy(how)) {
        // Not an end: the copy that runs goes on answering (or hanging).
        if (!refusalTold[i])
            WriteErrorLog(kSrvAlreadyRunningCode,
                          QStringLiteral("%1の起動が拒まれました：%2 は既に別のプロセスで動いています"
                                         "（このマネージャが起動したものではありません）")
                              .arg(ServiceCaption(srv), ServiceProgramName(srv, type())));
        refusalTold[i] = true;
        return;
    }
    WriteErrorLog(kSrvEndedCode, QStringLiteral("%1が終了しました：%2 (%3)")
                                     .arg(ServiceCaption(srv), ServiceProgramName(srv, type()), endingText(*how)));
}

// The services outlive the manager: forgetting is all that happens here.
ProcessServiceLauncher::~ProcessServiceLauncher()
{
    d->unwatch(SrvId::Log);
    d->unwatch(SrvId::User);
}

void ProcessServiceLauncher::clear()
{
    for (SrvId srv : {SrvId::Log, SrvId::User}) {
        const int i = Impl::idx(srv);
        d->unwatch(srv);
        d->procs[i].forget();
        d->startTried[i] = d->startFailing[i] = d->stopAsked[i] = d->refusalTold[i] = false;
    }
}

void ProcessServiceLauncher::start(SrvId srv)
{
    stop(srv);
    d->wait(1000);
    // The end may have run inside that wait (a signal, the window closed): it
    // found no process to stop, so a start now would outlive its manager.
    if (zq::endAsked())
        return;
    const QString dir = d->dir();
    QDir::setCurrent(dir);
    // A program that cannot be started leaves nothing recorded; its row then
    // stays busy and the supervision tries again after its limit.
    const QString path = programPath(srv);
    QString why;
    const int i = Impl::idx(srv);
    d->startTried[i] = true;
    d->stopAsked[i] = false;
    if (d->proc(srv).start(path, dir, &why)) {
        d->startFailing[i] = false;
        d->watch(srv);
        return;
    }
    if (d->startFailing[i])
        return;
    d->startFailing[i] = true;
    WriteErrorLog(QFileInfo::exists(path) ? kSrvStartFailedCode : kSrvProgramMissingCode,
                  QStringLiteral("サービスを起動できません：%1 (%2)").arg(path, why));
}

void ProcessServiceLauncher::stop(SrvId srv)
{
    // Our own termination is no news for the error log.
    d->unwatch(srv);
    zq::DetachedProcess &p = d->proc(srv);
    if (p.isStarted())
        p.terminate();
}

bool ProcessServiceLauncher::mayAnswer(SrvId srv)
{
    // A start refused as a second copy leaves a copy that may answer.
    zq::DetachedProcess &p = d->proc(srv);
    return !d->startTried[Impl::idx(srv)] || p.isRunning() || refusedAsSecondCopy(p.ending());
}

bool ProcessServiceLauncher::hasOwnProcess(SrvId srv)
{
    return d->proc(srv).isRunning();
}

void ProcessServiceLauncher::noteStopRequested(SrvId srv)
{
    d->stopAsked[Impl::idx(srv)] = true;
}

void ProcessServiceLauncher::noteAnswered(SrvId srv)
{
    d->refusalTold[Impl::idx(srv)] = false;
}

bool ProcessServiceLauncher::isRunning(SrvId srv)
{
    return d->proc(srv).isRunning();
}

pid_t ProcessServiceLauncher::pid(SrvId srv) const
{
    return d->procs[srv == SrvId::Log ? 0 : 1].pid();
}

QString ProcessServiceLauncher::programPath(SrvId srv) const
{
    return QDir(d->dir()).absoluteFilePath(ServiceProgramName(srv, d->type()));
}

namespace {
ServiceLauncher *&currentLauncher()
{
    static ServiceLauncher *p = nullptr;
    return p;
}
} // namespace

ServiceLauncher &serviceLauncher()
{
    if (ServiceLauncher *p = currentLauncher())
        return *p;
    static ProcessServiceLauncher defaultLauncher;
    return defaultLauncher;
}

void setServiceLauncher(ServiceLauncher *launcher)
{
    currentLauncher() = launcher;
}

} // namespace zq::shell

namespace {
bool g_srvStarted = false;
bool g_answering[2] = {true, true}; // log, user service

bool &answering(zq::shell::SrvId srv)
{
    return g_answering[srv == zq::shell::SrvId::Log ? 0 : 1];
}
} // namespace

void NoteServiceAnswering(zq::shell::SrvId srv, bool yes)
{
    answering(srv) = yes;
    if (yes)
        zq::shell::serviceLauncher().noteAnswered(srv);
}

bool UserServiceAnswers()
{
    return answering(zq::shell::SrvId::User) && zq::shell::serviceLauncher().mayAnswer(zq::shell::SrvId::User);
}

void ClearSrvPid()
{
    g_srvStarted = false;
    g_answering[0] = g_answering[1] = true;
    zq::shell::serviceLauncher().clear();
}

void NoteStopRequested(zq::shell::SrvId srv)
{
    zq::shell::serviceLauncher().noteStopRequested(srv);
}

bool SrvStartedSinceClear()
{
    return g_srvStarted;
}

void StartLogSrv()
{
    if (zq::endAsked())
        return;
    g_srvStarted = true;
    // Nothing known of the new process yet; not an answer of the service.
    answering(zq::shell::SrvId::Log) = true;
    zq::shell::serviceLauncher().start(zq::shell::SrvId::Log);
}

void StartUserSrv()
{
    if (zq::endAsked())
        return;
    g_srvStarted = true;
    // Nothing known of the new process yet; not an answer of the service.
    answering(zq::shell::SrvId::User) = true;
    zq::shell::serviceLauncher().start(zq::shell::SrvId::User);
}

void StopLogSrv()
{
    zq::shell::serviceLauncher().stop(zq::shell::SrvId::Log);
}

void StopUserSrv()
{
    zq::shell::serviceLauncher().stop(zq::shell::SrvId::User);
}
