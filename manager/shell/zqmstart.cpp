#include "manager/shell/zqmstart.h"

#include "manager/shell/mdifzqvm.h"
#include "platform/singleinstance.h"
#include "platform/ui/japaneseui.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalFd[2] = {-1, -1};
volatile std::sig_atomic_t g_signalPending = 0;

void onTerminate(int)
{
    g_signalPending = 1;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalFd[0], &c, 1);
}

} // namespace

// SIGTERM, SIGINT and SIGHUP (the session or its terminal goes away, a script
// stops the installation) end the manager the way closing its window does, so
// that it stops its services; each unless it was ignored at our start.
void CloseOnTerminate(QWidget *window)
{
    static const bool ready = [] {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFd) != 0)
            return false;
        struct sigaction sa{};
        sa.sa_handler = onTerminate;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        // A signal ignored when we were started (nohup, a background job
        // without job control) stays ignored: whoever started us chose so.
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction old{};
            if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
                continue;
            ::sigaction(sig, &sa, nullptr);
        }
        return true;
    }();
    if (!ready)
        return;
    auto *notifier = new QSocketNotifier(g_signalFd[1], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window, notifier] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(g_signalFd[1], &c, 1);
        // Each signal asks again: the end already under way goes on.
        window->close();
        // From here the manager's own end state answers (a signal that came
        // meanwhile has its byte waiting and sets the flag again).
        g_signalPending = 0;
    });
}

bool TerminationSignalPending()
{
    return g_signalPending != 0;
}

QString ManagerInstanceEvent(qint16 cardType)
{
    return cardType == 1 ? QStringLiteral("ZQM2_Started") : QStringLiteral("ZQM2_Mifare_Started");
}

int Main(int &argc, char **argv, qint16 cardType)
{
    // Checked before any window system is touched, so a second start ends
    // quietly even where no display is available.
    zq::SingleInstance instance(ManagerInstanceEvent(cardType));
    if (!instance.acquire()) {
        if (instance.heldElsewhere())
            return 0;
        // No lock file could be made: run rather than refuse to start.
        std::fprintf(stderr, "single-instance lock unavailable: %s\n", qPrintable(instance.lockFilePath()));
    }

    QApplication app(argc, argv);
    zq::ui::installJapaneseUi(app);
    mdifZQVM window(cardType);
    CloseOnTerminate(&window);
    window.show();
    return app.exec();
}
