#include "process.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zq {
namespace {

int pidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfdSendSignal(int pidfd, int sig)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

void writeAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        size -= static_cast<size_t>(n);
    }
}

} // namespace

DetachedProcess::~DetachedProcess()
{
    forget();
}

DetachedProcess::DetachedProcess(DetachedProcess &&other) noexcept
{
    *this = std::move(other);
}

DetachedProcess &DetachedProcess::operator=(DetachedProcess &&other) noexcept
{
    if (this != &other) {
        forget();
        m_pidfd = other.m_pidfd;
        m_pid = other.m_pid;
        m_exited = other.m_exited;
        m_ending = other.m_ending;
        other.m_pidfd = -1;
        other.m_pid = 0;
        other.m_exited = false;
        other.m_ending.reset();
    }
    return *this;
}

bool DetachedProcess::start(const QString &program, const QString &workingDir, QString *errorText)
{
    forget();
    auto fail = [errorText](const QString &why) {
        if (errorText)
            *errorText = why;
        return false;
    };
    if (!QDir::isAbsolutePath(program))
        return fail(QStringLiteral("not an absolute path: %1").arg(program));

    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are allowed.
    const QByteArray path = QFile::encodeName(program);
    const QByteArray dir = QFile::encodeName(workingDir.isEmpty() ? QFileInfo(program).absolutePath() : workingDir);
    char *const argv[] = {const_cast<char *>(path.constData()), nullptr};

    // The child reports a failed chdir or exec through this pipe; a pipe that
    // closes without data (close-on-exec) means the program runs.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));

    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        return fail(QString::fromLocal8Bit(std::strerror(e)));
    }
    if (pid == 0) {
        ::close(report[0]);
        ::setsid();
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGPIPE, SIGCHLD, SIGTERM, SIGINT, SIGHUP})
            ::signal(sig, SIG_DFL);
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) {
            ::dup2(devnull, STDIN_FILENO);
            if (devnull != STDIN_FILENO)
                ::close(devnull);
        }
        // Our own descriptors (database files, lock files, sockets) are not
        // the program's business; the report pipe closes itself at exec.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        int err = 0;
        if (::chdir(dir.constData()) != 0) {
            err = errno;
        } else {
            ::execv(path.constData(), argv);
            err = errno;
        }
        writeAll(report[1], &err, sizeof err);
        ::_exit(127);
    }

    ::close(report[1]);
    int childErr = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &childErr, sizeof childErr);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);

    // The child is ours and not yet reaped, so its pid cannot have been
    // reused: the pidfd opened now names exactly it.
    m_pid = pid;
    m_pidfd = pidfdOpen(pid);
    m_exited = false;
    m_ending.reset();
    if (n > 0) {
        reap(true);
        forget();
        return fail(QString::fromLocal8Bit(std::strerror(childErr)));
    }
    if (m_pidfd < 0) {
        const int e = errno;
        // Without a pidfd we could never terminate it safely; leave it alone.
        ::waitpid(pid, nullptr, WNOHANG);
        m_pid = 0;
        return fail(QStringLiteral("pidfd_open: %1").arg(QString::fromLocal8Bit(std::strerror(e))));
    }
    return true;
}

void DetachedProcess::reap(bool block)
{
    if (m_pidfd < 0 || m_exited)
        return;
    siginfo_t info{};
    int rc;
    do {
        rc = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(m_pidfd), &info,
                      WEXITED | (block ? 0 : WNOHANG));
    } while (rc < 0 && errno == EINTR);
    if (rc == 0 && info.si_pid != 0) {
        m_exited = true;
        m_ending = Ending{info.si_code != CLD_EXITED, info.si_status};
    }
    else if (rc < 0 && errno == ECHILD)
        m_exited = true; // collected elsewhere (or not our child): it is gone
}

bool DetachedProcess::isRunning()
{
    if (m_pidfd < 0)
        return false;
    reap(false);
    return !m_exited;
}

bool DetachedProcess::terminate()
{
    if (m_pidfd < 0)
        return false;
    reap(false);
    bool ok = true;
    if (!m_exited) {
        ok = pidfdSendSignal(m_pidfd, SIGKILL) == 0 || errno == ESRCH;
        if (ok) {
            // SIGKILL cannot be caught; wait (bounded) until the process is gone.
            pollfd pfd{m_pidfd, POLLIN, 0};
            ::poll(&pfd, 1, 5000);
            reap(false);
        }
    }
    forget();
    return ok;
}

void DetachedProcess::forget()
{
    if (m_pidfd >= 0) {
        // A process that has ended is collected here; one that still runs
        // stays running (and is collected by init after we are gone).
        reap(false);
        ::close(m_pidfd);
    }
    m_pidfd = -1;
    m_pid = 0;
    m_exited = false;
    m_ending.reset();
}

} // namespace zq
