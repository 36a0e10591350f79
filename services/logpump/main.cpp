// The log service: LogpumpMF1 (card type 2) and Logpump1 (card type 1), built
// from this file with ZQ_CARD_TYPE. Started by the manager without arguments
// from the program folder; stopped through t_srv_ctrl.
#include "logpumpdialog.h"
#include "logpumpsettings.h"
#include "platform/programfolder.h"
#include "services/common/serviceini.h"
#include "platform/ui/japaneseui.h"
#include "platform/ui/messagebox.h"
#include "services/common/servicestart.h"

#include <QApplication>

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
    if (const int refused = zq::svc::ServiceStartRefusal(QStringLiteral("Logpump_Started"), &instance))
        return refused;

    QApplication app(argc, argv);
    zq::ui::installJapaneseUi(app);
    app.setQuitOnLastWindowClosed(false);
    zq::setAppTitle(QStringLiteral("Logpump"));

    zq::logpump::LogpumpDialog dialog(zq::db::readDbLogin(ini), ZQ_CARD_TYPE, zq::logpump::readLogpumpSettings(ini),
                                      zq::programFolder());
    if (!dialog.bindGateLibrary())
        return 0;
    QObject::connect(&dialog, &zq::logpump::LogpumpDialog::ended, &app, &QCoreApplication::quit);
    dialog.startService();
    return app.exec();
}
