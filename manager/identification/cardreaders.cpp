/*
 * Builds the card readers from the [DEVICES] settings and keeps one of each kind for the whole
 * run. MifareLibrary and FelicaLibrary fill an empty slot on first use and then return the object
 * in it, so a changed setting takes effect only once the slot has been emptied. The setters
 * replace the slot's content and destroy the previous reader, which leaves references handed out
 * earlier dangling.
 */
#include "manager/identification/cardreaders.h"

#include "devices/felica/simfelica.h"
#include "devices/mifare/serialmifare.h"
#include "platform/datafolder.h"
#include "platform/inifile.h"
#include "platform/programfolder.h"

#include <QDir>

namespace {

const QString kSection = QStringLiteral("DEVICES");

// No reader library installed: it cannot be initialised, and nothing after
// that is called.
class MissingFelicaReader : public zq::felica::FelicaReader
{
public:
    // Non-zero means failure in this interface, so a caller that checks this result stops here and
    // has nothing to release.
    qint16 InitFelicaDll() override { return 1; }
    qint16 UsbPortOpen() override { return 1; }
    qint16 GetIDmPmm(quint8 *, quint8 *) override { return 1; }
    qint16 UsbPortClose() override { return 1; }
    qint16 TermFelicaDll() override { return 1; }
};

// A local static is constructed at the first call, so the slot does not depend on the
// initialisation order of other globals.
std::unique_ptr<zq::mifare::MifareReader> &mifareSlot()
{
    static std::unique_ptr<zq::mifare::MifareReader> reader;
    return reader;
}

std::unique_ptr<zq::felica::FelicaReader> &felicaSlot()
{
    static std::unique_ptr<zq::felica::FelicaReader> reader;
    return reader;
}

zq::IniFile programIni()
{
    return zq::IniFile(zq::programFile(QStringLiteral("ZQM2.ini")));
}

} // namespace

std::unique_ptr<zq::mifare::MifareReader> makeMifareReader(const zq::IniFile &ini, const QString &folder)
{
    zq::mifare::SerialSettings s;
    // An absolute MIFARE_PORT_PATH passes through unchanged; only a relative one is placed under
    // the folder.
    s.portPathPattern = QDir(folder).absoluteFilePath(
        ini.getString(kSection, QStringLiteral("MIFARE_PORT_PATH"), QStringLiteral("comports/COM%1")));
    // Zero or a negative number keeps the default of SerialSettings.
    const int timeout = ini.getInt(kSection, QStringLiteral("MIFARE_TIMEOUT"), s.answerTimeoutMs);
    if (timeout > 0)
        s.answerTimeoutMs = timeout;
    return std::make_unique<zq::mifare::SerialMifareReader>(s);
}

std::unique_ptr<zq::felica::FelicaReader> makeFelicaReader(const zq::IniFile &ini, const QString &folder)
{
    // Case is ignored, so "sim" also selects the simulator.
    if (ini.getString(kSection, QStringLiteral("FELICA"), QStringLiteral("SIM")).compare(QLatin1String("SIM"),
                                                                                           Qt::CaseInsensitive)
        != 0)
        return std::make_unique<MissingFelicaReader>();
    return std::make_unique<zq::felica::SimFelicaReader>(QDir(folder).absoluteFilePath(
        ini.getString(kSection, QStringLiteral("FELICA_SIM_DIR"), QStringLiteral("felicasim"))));
}

zq::mifare::MifareReader &MifareLibrary()
{
    if (!mifareSlot())
        mifareSlot() = makeMifareReader(programIni(), zq::dataFolder());
    return *mifareSlot();
}

zq::felica::FelicaReader &FelicaLibrary()
{
    if (!felicaSlot())
        felicaSlot() = makeFelicaReader(programIni(), zq::dataFolder());
    return *felicaSlot();
}

void SetMifareLibrary(std::unique_ptr<zq::mifare::MifareReader> reader)
{
    mifareSlot() = std::move(reader);
}

void SetFelicaLibrary(std::unique_ptr<zq::felica::FelicaReader> reader)
{
    felicaSlot() = std::move(reader);
}
