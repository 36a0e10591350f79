/*
 * Turns the scanner entries of an ini file into settings, and those settings into a scanner
 * object. The reader settles the kind and the folder first; the opener then builds either the
 * folder-based simulator or a scanner that reports failure.
 */
#include "devices/fpscanner/fpsettings.h"

#include "devices/fpscanner/fpsim.h"
#include "platform/inifile.h"

#include <QDir>

namespace zq::fp {
namespace {
const QString kSection = QStringLiteral("DEVICES");

// No scanner attached: every search fails, so the dialogs ask for one.
class NoScanner : public FpScanner
{
public:
    qint16 ScannforDevice(quint8, quint8 &) override { return 1; }
    qint16 GetImageWait(quint8, quint8 *, qint32) override { return 0; }
    // The comma expression clears flag first and then returns 1, the failure code, so the caller
    // sees the failure in both values.
    qint16 CreateTemplate(quint8, char *, qint16 &flag) override { return flag = 0, 1; }
    qint16 VerifyMatch(quint8, const char *, qint16 &flag) override { return flag = 0, 1; }
};
} // namespace

FpScannerSettings readFpScannerSettings(const QString &iniPath, const QString &baseFolder)
{
    const zq::IniFile ini(iniPath);
    FpScannerSettings s;
    const QString kind = ini.getString(kSection, QStringLiteral("FP_SCANNER"), QStringLiteral("SIM")).toUpper();
    // Upper-casing lets "sim" count as SIM; a different word, a misspelt one included, selects
    // None.
    s.kind = kind == QLatin1String("SIM") ? FpScannerSettings::Kind::Simulator : FpScannerSettings::Kind::None;
    QString folder = ini.getString(kSection, QStringLiteral("FP_SIM_DIR"), QStringLiteral("fpscan"));
    if (folder.isEmpty())
        folder = QStringLiteral("fpscan");
    folder.replace(QLatin1Char('\\'), QLatin1Char('/')); // backslashes are separators too
    // An absolute folder keeps its own root; "sims\a\..\b" under /data becomes /data/sims/b.
    s.simFolder = QDir::cleanPath(QDir(baseFolder).absoluteFilePath(folder));
    return s;
}

std::unique_ptr<FpScanner> openFpScanner(const FpScannerSettings &settings)
{
    if (settings.kind == FpScannerSettings::Kind::Simulator)
        return std::make_unique<SimScanner>(settings.simFolder);
    return std::make_unique<NoScanner>();
}

} // namespace zq::fp
