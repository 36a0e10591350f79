#include "manager/shell/zqmstart.h"

#include "manager/shell/mdifzqvm.h"
#include "platform/singleinstance.h"

#include <QApplication>
#include <cstdio>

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
    mdifZQVM window(cardType);
    window.show();
    return app.exec();
}
