#pragma once
// The desktop card readers the manager talks to, chosen in ZQM2.ini, section
// [DEVICES] (every key optional; the defaults use the simulators, so a fresh
// installation runs without hardware):
//
//   MIFARE_PORT_PATH  device path of serial port n, "%1" standing for n; a
//                     relative path lies in the data folder
//                     (platform/datafolder.h), as mifaresim's link does.
//                     Default "comports/COM%1", where mifaresim links itself.
//   MIFARE_TIMEOUT    milliseconds one read attempt waits for the reader's
//                     answer; default 200.
//   FELICA            "SIM" (default): the folder-driven simulator; any other
//                     value: no reader library is installed (it cannot be
//                     initialised).
//   FELICA_SIM_DIR    the simulator's folder; relative to the data folder.
//                     Default "felicasim".
#include "devices/felica/felicareader.h"
#include "devices/mifare/mifarereader.h"

#include <memory>

class QString;

namespace zq { class IniFile; }

// The readers, made from ZQM2.ini in the program folder at their first use.
zq::mifare::MifareReader &MifareLibrary();
zq::felica::FelicaReader &FelicaLibrary();

// Tests put readers of their own in place; nullptr makes the next use read
// ZQM2.ini again.
void SetMifareLibrary(std::unique_ptr<zq::mifare::MifareReader> reader);
void SetFelicaLibrary(std::unique_ptr<zq::felica::FelicaReader> reader);

// The readers the settings of `ini` choose (relative paths from `folder`).
std::unique_ptr<zq::mifare::MifareReader> makeMifareReader(const zq::IniFile &ini, const QString &folder);
std::unique_ptr<zq::felica::FelicaReader> makeFelicaReader(const zq::IniFile &ini, const QString &folder);
