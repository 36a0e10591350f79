#pragma once
// Which fingerprint scanner the manager talks to, from ZQM2.ini:
//
//   [DEVICES]
//   FP_SCANNER=SIM        SIM (default): the simulated scanner; NONE: no scanner attached
//   FP_SIM_DIR=fpscan     the simulated scanner's folder (default "fpscan"),
//                         relative to the data folder (platform/datafolder.h) unless
//                         absolute; a "\" reads as "/"
//
// Without the section a fresh installation uses the simulator.
#include "devices/fpscanner/fpscanner.h"

#include <QString>
#include <memory>

namespace zq::fp {

struct FpScannerSettings
{
    enum class Kind { Simulator, None };
    Kind kind = Kind::Simulator;
    QString simFolder; // absolute
};

// `baseFolder`: where a relative FP_SIM_DIR lies.
FpScannerSettings readFpScannerSettings(const QString &iniPath, const QString &baseFolder);

// The scanner the settings name. A scanner of kind None is never found.
std::unique_ptr<FpScanner> openFpScanner(const FpScannerSettings &settings);

} // namespace zq::fp
