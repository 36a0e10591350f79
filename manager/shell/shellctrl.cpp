#include "manager/shell/shellctrl.h"

#include "manager/shell/public.h"
#include "platform/eventwait.h"
#include "platform/process.h"
#include "platform/programfolder.h"

#include <QDir>

namespace zq::shell {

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

    zq::DetachedProcess &proc(SrvId srv) { return procs[srv == SrvId::Log ? 0 : 1]; }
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

// The services outlive the manager: forgetting is all that happens here.
ProcessServiceLauncher::~ProcessServiceLauncher() = default;

void ProcessServiceLauncher::clear()
{
    d->procs[0].forget();
    d->procs[1].forget();
}

void ProcessServiceLauncher::start(SrvId srv)
{
    stop(srv);
    d->wait(1000);
    const QString dir = d->dir();
    QDir::setCurrent(dir);
    // A program that cannot be started leaves nothing recorded; its row then
    // stays busy and the supervision tries again after its limit.
    d->proc(srv).start(programPath(srv), dir);
}

void ProcessServiceLauncher::stop(SrvId srv)
{
    zq::DetachedProcess &p = d->proc(srv);
    if (p.isStarted())
        p.terminate();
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
bool g_managerEnding = false;
} // namespace

void SetManagerEnding(bool ending)
{
    g_managerEnding = ending;
}

bool ManagerEnding()
{
    return g_managerEnding;
}

void ClearSrvPid()
{
    g_srvStarted = false;
    zq::shell::serviceLauncher().clear();
}

bool SrvStartedSinceClear()
{
    return g_srvStarted;
}

void StartLogSrv()
{
    if (g_managerEnding)
        return;
    g_srvStarted = true;
    zq::shell::serviceLauncher().start(zq::shell::SrvId::Log);
}

void StartUserSrv()
{
    if (g_managerEnding)
        return;
    g_srvStarted = true;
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
