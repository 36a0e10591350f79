// The log service: LogpumpMF1 (card type 2) and Logpump1 (card type 1), built
// from this file with ZQ_CARD_TYPE. Started by the manager without arguments
// from the program folder; stopped through t_srv_ctrl.
#include "logpumpdialog.h"
#include "logpumpsettings.h"
#include "platform/programfolder.h"
#include "services/common/serviceini.h"
#include "platform/singleinstance.h"
#include "platform/ui/japaneseui.h"
#include "platform/ui/messagebox.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // One instance: a second start ends at once, telling its starter that a
    // copy runs; a lock file that cannot be made is a failure of its own.
    zq::SingleInstance instance(QStringLiteral("Logpump_Started"));
    if (!instance.acquire())
        return instance.heldElsewhere() ? zq::kInstanceRunningExitCode : 1;

    QApplication app(argc, argv);
    zq::ui::installJapaneseUi(app);
    app.setQuitOnLastWindowClosed(false);
    zq::setAppTitle(QStringLiteral("Logpump"));

    const QString ini = zq::programFile(QStringLiteral("ZQM2.ini"));
    if (!zq::svc::iniReadable(ini))
        return 1;
    zq::logpump::LogpumpDialog dialog(zq::db::readDbLogin(ini), ZQ_CARD_TYPE, zq::logpump::readLogpumpSettings(ini),
                                      zq::programFolder());
    if (!dialog.bindGateLibrary())
        return 0;
    QObject::connect(&dialog, &zq::logpump::LogpumpDialog::ended, &app, &QCoreApplication::quit);
    dialog.startService();
    return app.exec();
}
