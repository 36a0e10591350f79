#pragma once
// The manager's fingerprint scanner: one for the whole run, opened at first
// use as [DEVICES] of ZQM2.ini in the program folder says
// (devices/fpscanner/fpsettings.h). Tests put a scanner of their own in.
#include "devices/fpscanner/fpscanner.h"

#include <memory>

zq::fp::FpScanner &FpScannerDevice();
// Replaces the scanner; empty: the next use opens the configured one again.
void SetFpScannerDevice(std::shared_ptr<zq::fp::FpScanner> scanner);
