#include "bindlibraries.h"

#include "devices/hostcom/hostcom.h"
#include "devices/tcpcom/tcpcom.h"

#include <QDir>
#include <QFile>

namespace zq::userpump {

bool BindGateLibraries(const QString &folder, zq::gate::LibraryFile *hostcom, zq::gate::LibraryFile *tcpcom,
                       zq::gate::TcpComFunctions *api, QString *missing)
{
    static const char *const hostNames[] = {HOSTCOM_FUNCTION_NAMES};
    static const char *const tcpNames[] = {TCPCOM_FUNCTION_NAMES};
    static_assert(sizeof hostNames / sizeof hostNames[0] == HOSTCOM_FUNCTION_COUNT);
    static_assert(sizeof tcpNames / sizeof tcpNames[0] == TCPCOM_FUNCTION_COUNT);

    // By absolute path: the libraries beside the program, never ones found on
    // the search path. What is missing: the library's file name or the name
    // of the first function not found.
    auto bind = [&](zq::gate::LibraryFile *lib, const char *file, const auto &names,
                    zq::gate::TcpComFunctions *table) -> QString {
        const QString path = QDir(folder).absoluteFilePath(QLatin1String(file));
        const zq::gate::BindResult r = zq::gate::bindLibrary(*lib, QFile::encodeName(path).toStdString(), names, table);
        if (r.libraryMissing)
            return QLatin1String(file);
        return QString::fromStdString(r.missingFunction);
    };
    // The serial library is only looked up: the service calls none of it.
    QString what = bind(hostcom, HOSTCOM_LIBRARY_FILE, hostNames, nullptr);
    if (what.isEmpty())
        what = bind(tcpcom, TCPCOM_LIBRARY_FILE, tcpNames, api);
    if (missing)
        *missing = what;
    return what.isEmpty();
}

} // namespace zq::userpump
