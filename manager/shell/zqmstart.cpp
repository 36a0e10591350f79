#include "manager/shell/zqmstart.h"

#include "manager/shell/mdifzqvm.h"
#include "platform/datafolder.h"
#include "platform/eventwait.h"
#include "platform/rootrun.h"
#include "platform/singleinstance.h"
#include "platform/ui/japaneseui.h"
#include "platform/ui/messagebox.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalFd[2] = {-1, -1};

void onTerminate(int)
{
    zq::noteEndSignal();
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
        // From here the end's own sequence answers (a signal that comes
        // meanwhile has its byte waiting and is noted again). Each signal
        // asks again: the end already under way goes on.
        zq::takeEndSignal();
        window->close();
    });
}

QString ManagerInstanceEvent(qint16 cardType)
{
    return cardType == 1 ? QStringLiteral("ZQM2_Started") : QStringLiteral("ZQM2_Mifare_Started");
}

QString ManagerAppTitle(qint16 cardType)
{
    return cardType == 1 ? QStringLiteral("ZQ-VELM Manager 2 (Felica)") : QStringLiteral("ZQ-VELM Manager 2 (Mifare)");
}

namespace {

// A start that ends before the main window: the reason on standard error
// (for whoever started it from a script) and in a message box.
int refuseStart(int &argc, char **argv, qint16 cardType, const QString &text, zq::MsgIcon icon, int exitCode)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    QApplication app(argc, argv);
    zq::ui::installJapaneseUi(app);
    zq::setAppTitle(ManagerAppTitle(cardType));
    zq::msgBox(text, icon);
    return exitCode;
}

} // namespace

int Main(int &argc, char **argv, qint16 cardType)
{
    // Before anything is made in the data folder: root's files there would
    // shut the operators out.
    const QString data = zq::dataFolder();
    if (const QString refusal = zq::RootRunRefusal(data); !refusal.isEmpty())
        return refuseStart(argc, argv, cardType, refusal, zq::MsgIcon::Critical, zq::kRootRefusedExitCode);

    // Checked before any window system is touched, so a second start of the
    // account that runs the installation ends quietly even where no display
    // is available.
    zq::SingleInstance instance(ManagerInstanceEvent(cardType), data);
    if (!instance.acquire()) {
        if (instance.heldElsewhere()) {
            if (instance.holderUid() == qint64(::geteuid()))
                return 0;
            // Another operator (another session, a remote login) runs this
            // installation: a second manager would run its services twice.
            QString text = ManagerAppTitle(cardType) + QStringLiteral(" は既に起動しています。");
            if (const QString holder = instance.holderAccount(); !holder.isEmpty())
                text += QStringLiteral("\n起動しているアカウント：%1").arg(holder);
            return refuseStart(argc, argv, cardType, text, zq::MsgIcon::Warning, zq::kInstanceRunningExitCode);
        }
        // Something else in the lock file's place (a link, a folder): a
        // manager without the lock could run beside another one.
        if (instance.error() == ELOOP || instance.error() == EINVAL)
            return refuseStart(argc, argv, cardType,
                               QStringLiteral("ロックファイル %1 が通常のファイルではないため、起動できません。")
                                   .arg(instance.lockFilePath()),
                               zq::MsgIcon::Critical, 1);
        // No lock file could be made (the data folder is missing or closed to
        // this account, which the database connection then tells): run
        // rather than refuse to start.
        std::fprintf(stderr, "single-instance lock unavailable: %s (%s)\n", qPrintable(instance.lockFilePath()),
                     std::strerror(instance.error()));
    }

    QApplication app(argc, argv);
    zq::ui::installJapaneseUi(app);
    mdifZQVM window(cardType);
    CloseOnTerminate(&window);
    window.show();
    return app.exec();
}
