#include "manager/identification/fpdevice.h"

#include "devices/fpscanner/fpsettings.h"
#include "platform/datafolder.h"
#include "platform/programfolder.h"

namespace {
std::shared_ptr<zq::fp::FpScanner> &current()
{
    static std::shared_ptr<zq::fp::FpScanner> scanner;
    return scanner;
}
} // namespace

zq::fp::FpScanner &FpScannerDevice()
{
    if (!current()) {
        // The simulated scanner's folder is written (images taken from its
        // queue): a relative one lies in the data folder.
        current() = zq::fp::openFpScanner(
            zq::fp::readFpScannerSettings(zq::programFile(QStringLiteral("ZQM2.ini")), zq::dataFolder()));
    }
    return *current();
}

void SetFpScannerDevice(std::shared_ptr<zq::fp::FpScanner> scanner)
{
    current() = std::move(scanner);
}
