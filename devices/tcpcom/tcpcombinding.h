// Binding a gate controller library by name: the one piece through which the
// manager, the services and the tests load tcpcom (or its serial twin) and
// look up its functions. No Qt, so that everything in devices/ may use it.
//
//   zq::gate::LibraryFile lib;
//   zq::gate::TcpComFunctions fns;
//   const char *names[] = { TCPCOM_FUNCTION_NAMES };
//   const auto r = zq::gate::bindLibrary(lib, "/opt/zq/libtcpcom.so", names, &fns);
//   if (!r.ok()) ... r.libraryMissing, r.missingFunction, r.error
#pragma once

#include "devices/tcpcom/tcpcom.h"

#include <cstddef>
#include <string>

namespace zq::gate {

// The tcp_ functions a program may call, by the name after "tcp_".
#define ZQ_TCPCOM_BINDABLE(X) \
    X(ConnectDevice) X(DisConnectDevice) X(AbortConnection) X(PollDevice) X(SetIdStringFormat) \
    X(ConfigureEEPROMSetting) X(SetDeviceTime) X(ReadDeviceProperties) X(SetDeviceProperties) \
    X(SetUploadLogRecordStartDate) X(UploadUserProfileLogRecord) X(QueryRecordsSummary) \
    X(GetMasterProfileIdByIndex) X(GetUserProfileIdByIndex) X(QueryUserProfileExistence) \
    X(DeleteWholeUserProfileRecord) X(DownloadUserProfileCardOnly) \
    X(DownloadUserProfileFingerprintTemplate) X(DeleteAllUnassignUserId)

// The table a caller binds into: a field per function, null until bound. A
// caller calls only the fields of the names it bound.
struct TcpComFunctions
{
#define ZQ_TCPCOM_FIELD(name) tcp_##name##_fn name = nullptr;
    ZQ_TCPCOM_BINDABLE(ZQ_TCPCOM_FIELD)
#undef ZQ_TCPCOM_FIELD
};

// One shared library, opened by absolute path only (never one the loader's
// search path would offer) and closed again when the object goes away.
class LibraryFile
{
public:
    LibraryFile() = default;
    ~LibraryFile();
    LibraryFile(const LibraryFile &) = delete;
    LibraryFile &operator=(const LibraryFile &) = delete;

    // Opens `path` (closing what was open); false with error() telling why,
    // also for a path that is not absolute.
    bool open(const std::string &path);
    void close();
    bool isOpen() const { return m_handle != nullptr; }
    const std::string &error() const { return m_error; }
    // The address of an exported function, nullptr when missing.
    void *resolve(const char *name) const;

private:
    void *m_handle = nullptr;
    std::string m_error;
};

struct BindResult
{
    bool libraryMissing = false;  // the file could not be opened
    std::string missingFunction;  // else the first name not found
    std::string error;            // the loader's text when the file could not be opened
    bool ok() const { return !libraryMissing && missingFunction.empty(); }
};

// Looks `names` up in order in the open library: each tcp_ name into its
// field of `table` (when given), any other name (serial_ ...) only checked.
// Stops at the first name missing and returns it; nullptr when all are found.
const char *bindFunctions(const LibraryFile &lib, const char *const *names, std::size_t count,
                          TcpComFunctions *table);

// Opens `path` into `lib` and binds `names` as bindFunctions does. On a
// missing function the library is closed again and `table` is left empty.
BindResult bindLibrary(LibraryFile &lib, const std::string &path, const char *const *names, std::size_t count,
                       TcpComFunctions *table);
template <std::size_t N>
BindResult bindLibrary(LibraryFile &lib, const std::string &path, const char *const (&names)[N],
                       TcpComFunctions *table)
{
    return bindLibrary(lib, path, names, N, table);
}

} // namespace zq::gate
