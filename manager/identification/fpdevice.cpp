#include "manager/identification/fpdevice.h"

#include "devices/fpscanner/fpsettings.h"
#include "platform/programfolder.h"

#include <QDir>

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
        const QString folder = zq::programFolder();
        current() = zq::fp::openFpScanner(
            zq::fp::readFpScannerSettings(QDir(folder).filePath(QStringLiteral("ZQM2.ini")), folder));
    }
    return *current();
}

void SetFpScannerDevice(std::shared_ptr<zq::fp::FpScanner> scanner)
{
    current() = std::move(scanner);
}
