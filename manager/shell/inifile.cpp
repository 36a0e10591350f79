#include "manager/shell/inifile.h"

#include "platform/datafolder.h"
#include "platform/inifile.h"
#include "platform/programfolder.h"
#include "platform/ui/messagebox.h"

QString g_GateLockPath;
QString g_TemplatePath;

namespace {

// The profile reader fills a 255-character buffer: the value ends at its first
// NUL and at most 254 characters count. The services read the same keys the
// same way, so both sides agree on the path.
constexpr int kProfileBufferChars = 255;

QString readProfileValue(const zq::IniFile &ini, const QString &key)
{
    QString v = ini.getString(QStringLiteral("FILE"), key, QString());
    const qsizetype nul = v.indexOf(QChar(0));
    if (nul >= 0)
        v.truncate(nul);
    if (v.size() > kProfileBufferChars - 1)
        v.truncate(kProfileBufferChars - 1);
    return v;
}

// The value as a path: a relative one lies in the data folder, where the
// services take it too.
bool readKey(const zq::IniFile &ini, const QString &iniPath, const QString &key, QString &target)
{
    const QString v = readProfileValue(ini, key);
    if (v.isEmpty()) {
        zq::msgBox(QStringLiteral("ZQM2.INIファイルの記述が不正です。(%1)").arg(key),
                   zq::MsgIcon::Critical, zq::MsgButtons::Ok);
        return false;
    }
    target = zq::dataPathOf(iniPath, v);
    return true;
}

} // namespace

bool ReadIniFile(const QString &iniPath)
{
    const zq::IniFile ini(iniPath);
    if (const QString reason = ini.unreadableReason(); !reason.isEmpty()) {
        zq::msgBox(zq::unreadableIniText(iniPath, reason), zq::MsgIcon::Critical, zq::MsgButtons::Ok);
        return false;
    }
    return readKey(ini, iniPath, QStringLiteral("F_GATELOCK"), g_GateLockPath)
        && readKey(ini, iniPath, QStringLiteral("F_TEMPLATE"), g_TemplatePath);
}

bool ReadIniFile()
{
    return ReadIniFile(zq::programFile(QStringLiteral("ZQM2.ini")));
}
