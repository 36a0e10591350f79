// The user service: UserpumpMF1 (card type 2) and Userpump1 (card type 1).
// Started by the manager without arguments from the program folder; it has no
// window and shows nothing, and reports only through t_srv_ctrl and t_userreq.
#include "bindlibraries.h"
#include "platform/programfolder.h"
#include "services/common/serviceini.h"
#include "services/common/servicestart.h"
#include "userservice.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    // A ZQM2.ini that is there but cannot be read is told, never run on
    // defaults (which would name another data folder).
    const QString ini = zq::programFile(QStringLiteral("ZQM2.ini"));
    if (!zq::svc::iniReadable(ini))
        return 1;
    // One instance per installation: a second start ends at once, telling
    // its starter that a copy runs; a lock file that cannot be had is a
    // failure of its own. Root is refused on an installation others write.
    std::unique_ptr<zq::SingleInstance> instance;
    if (const int refused = zq::svc::ServiceStartRefusal(QStringLiteral("GUserpump_Started"), &instance))
        return refused;

    QCoreApplication app(argc, argv);
    const zq::userpump::UserpumpSettings settings = zq::userpump::readUserpumpSettings(ini);

    zq::gate::LibraryFile hostcom, tcpcom;
    zq::gate::TcpComFunctions api;
    // Without its libraries the service stays running, idle, without a timer
    // and without a message, until the manager ends it.
    if (!zq::userpump::BindGateLibraries(zq::programFolder(), &hostcom, &tcpcom, &api))
        return app.exec();

    zq::userpump::UserService service(zq::db::readDbLogin(ini), settings, api);
    QTimer timer; // 5001: one-shot, re-armed after each tick
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &app, [&] {
        service.tick();
        if (service.stopRequested())
            app.quit();
        else
            timer.start(service.settings().waitMs);
    });
    timer.start(settings.waitMs);
    return app.exec();
}
