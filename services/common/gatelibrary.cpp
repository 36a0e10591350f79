/*
 * Opens a shared library and fills a GateApi with the addresses of its exported functions.
 * GateLibrary owns the handle: load has to succeed before resolve can find a name, and
 * bindGateFunctions joins resolve with assignByName. The bound pointers stay usable only while
 * that library is loaded, so the GateLibrary must outlive their use.
 */
#include "gatelibrary.h"

#include <QDir>

#include <dlfcn.h>

namespace zq::svc {
namespace {
// F is deduced from the field, so each pointer gets its own function type without a cast at the
// call.
template <typename F>
bool assign(F &slot, void *p)
{
    slot = reinterpret_cast<F>(p);
    return true;
}

// Puts `p` into the field of `api` that `name` names; false for names the
// services bind but never call.
bool assignByName(GateApi *api, const QString &name, void *p)
{
    if (!api)
        return false;
// ZQ_GATE_BIND(PollDevice) matches "tcp_PollDevice" and sets api->PollDevice. A field added to
// GateApi needs a line here too; otherwise it stays null although bindGateFunctions reports
// success.
#define ZQ_GATE_BIND(fn) \
    if (name == QLatin1String("tcp_" #fn)) \
        return assign(api->fn, p);
    ZQ_GATE_BIND(ConnectDevice)
    ZQ_GATE_BIND(DisConnectDevice)
    ZQ_GATE_BIND(AbortConnection)
    ZQ_GATE_BIND(PollDevice)
    ZQ_GATE_BIND(SetIdStringFormat)
    ZQ_GATE_BIND(ConfigureEEPROMSetting)
    ZQ_GATE_BIND(SetDeviceTime)
    ZQ_GATE_BIND(ReadDeviceProperties)
    ZQ_GATE_BIND(SetDeviceProperties)
    ZQ_GATE_BIND(SetUploadLogRecordStartDate)
    ZQ_GATE_BIND(UploadUserProfileLogRecord)
    ZQ_GATE_BIND(QueryRecordsSummary)
    ZQ_GATE_BIND(GetMasterProfileIdByIndex)
    ZQ_GATE_BIND(GetUserProfileIdByIndex)
    ZQ_GATE_BIND(QueryUserProfileExistence)
    ZQ_GATE_BIND(DeleteWholeUserProfileRecord)
    ZQ_GATE_BIND(DownloadUserProfileCardOnly)
    ZQ_GATE_BIND(DownloadUserProfileFingerprintTemplate)
    ZQ_GATE_BIND(DeleteAllUnassignUserId)
#undef ZQ_GATE_BIND
    return false;
}
} // namespace

QStringList gateOperationNames()
{
    return {
        QStringLiteral("ConnectDevice"),
        QStringLiteral("DisConnectDevice"),
        QStringLiteral("PollDevice"),
        QStringLiteral("SetIdStringFormat"),
        QStringLiteral("ConfigureEEPROMSetting"),
        QStringLiteral("SetDeviceTime"),
        QStringLiteral("ReadDeviceProperties"),
        QStringLiteral("SetDeviceProperties"),
        QStringLiteral("SetUploadLogRecordStartDate"),
        QStringLiteral("UploadUserProfileLogRecord"),
        QStringLiteral("QueryRecordsSummary"),
        QStringLiteral("GetMasterProfileIdByIndex"),
        QStringLiteral("GetUserProfileIdByIndex"),
        QStringLiteral("QueryUserProfileExistence"),
        QStringLiteral("DeleteWholeUserProfileRecord"),
        QStringLiteral("DownloadUserProfileCardOnly"),
        QStringLiteral("DownloadUserProfileFingerprintTemplate"),
        QStringLiteral("DeleteAllUnassignUserId"),
    };
}

GateLibrary::~GateLibrary() { unload(); }

bool GateLibrary::load(const QString &folder, const QString &fileName)
{
    // Closing first means that a failed load leaves nothing loaded, not the previous library.
    unload();
    // By absolute path: the library beside the program, never one found on
    // the search path.
    const QByteArray path = QDir(folder).absoluteFilePath(fileName).toLocal8Bit();
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
    // library's symbols out of the lookup for libraries loaded afterwards.
    m_handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        // Reading dlerror() also clears it, so the result is kept and not asked for twice.
        const char *e = dlerror();
        m_loadError = e ? QString::fromLocal8Bit(e) : QStringLiteral("cannot load %1").arg(fileName);
        return false;
    }
    m_loadError.clear();
    return true;
}

void GateLibrary::unload()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}

void *GateLibrary::resolve(const QString &name) const
{
    if (!m_handle)
        return nullptr;
    return dlsym(m_handle, name.toLatin1().constData());
}

QString bindGateFunctions(const GateLibrary &lib, const QStringList &names, GateApi *api)
{
    for (const QString &name : names) {
        void *p = lib.resolve(name);
        if (!p)
            return name;
        // The result is ignored on purpose: a name without a field only had to exist. Names bound
        // before a missing one keep their pointers in `api`.
        assignByName(api, name, p);
    }
    return QString();
}

} // namespace zq::svc
