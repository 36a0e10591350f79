#pragma once
// The gate controller libraries, loaded by name from the program folder and
// bound function by function, so that a missing library or function is found
// at start-up and each service can behave as it must (the log service reports
// it and closes; the user service idles).
#include "devices/tcpcom/tcpcom.h"

#include <QString>
#include <QStringList>

namespace zq::svc {

// The tcpcom functions the services use. Every pointer is bound before use;
// the services never call a function that was not found.
struct GateApi
{
    tcp_ConnectDevice_fn ConnectDevice = nullptr;
    tcp_DisConnectDevice_fn DisConnectDevice = nullptr;
    tcp_AbortConnection_fn AbortConnection = nullptr;
    tcp_PollDevice_fn PollDevice = nullptr;
    tcp_SetIdStringFormat_fn SetIdStringFormat = nullptr;
    tcp_ConfigureEEPROMSetting_fn ConfigureEEPROMSetting = nullptr;
    tcp_SetDeviceTime_fn SetDeviceTime = nullptr;
    tcp_ReadDeviceProperties_fn ReadDeviceProperties = nullptr;
    tcp_SetDeviceProperties_fn SetDeviceProperties = nullptr;
    tcp_SetUploadLogRecordStartDate_fn SetUploadLogRecordStartDate = nullptr;
    tcp_UploadUserProfileLogRecord_fn UploadUserProfileLogRecord = nullptr;
    tcp_QueryRecordsSummary_fn QueryRecordsSummary = nullptr;
    tcp_GetMasterProfileIdByIndex_fn GetMasterProfileIdByIndex = nullptr;
    tcp_GetUserProfileIdByIndex_fn GetUserProfileIdByIndex = nullptr;
    tcp_QueryUserProfileExistence_fn QueryUserProfileExistence = nullptr;
    tcp_DeleteWholeUserProfileRecord_fn DeleteWholeUserProfileRecord = nullptr;
    tcp_DownloadUserProfileCardOnly_fn DownloadUserProfileCardOnly = nullptr;
    tcp_DownloadUserProfileFingerprintTemplate_fn DownloadUserProfileFingerprintTemplate = nullptr;
    tcp_DeleteAllUnassignUserId_fn DeleteAllUnassignUserId = nullptr;
};

// The names of the gate controller operations, without their prefix ("tcp_"
// or "serial_"): every function the gate channel relies on.
QStringList gateOperationNames();

// One shared library opened by file name from a folder; closed again when the
// object goes away.
class GateLibrary
{
public:
    GateLibrary() = default;
    ~GateLibrary();
    GateLibrary(const GateLibrary &) = delete;
    GateLibrary &operator=(const GateLibrary &) = delete;

    // Opens `folder`/`fileName`; false when it cannot be loaded.
    bool load(const QString &folder, const QString &fileName);
    bool isLoaded() const { return m_handle != nullptr; }
    void unload();
    // The address of an exported function, nullptr when missing.
    void *resolve(const QString &name) const;
    QString loadError() const { return m_loadError; }

private:
    void *m_handle = nullptr;
    QString m_loadError;
};

// Binds `names` of the loaded library into `api` (tcp_ names go into their
// field; other names are only looked up). Stops at the first name that is
// missing and returns it; an empty result means all were found.
QString bindGateFunctions(const GateLibrary &lib, const QStringList &names, GateApi *api);

} // namespace zq::svc
