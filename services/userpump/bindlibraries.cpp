#include "bindlibraries.h"

#include "devices/hostcom/hostcom.h"
#include "devices/tcpcom/tcpcom.h"

namespace zq::userpump {
namespace {
template <std::size_t N>
QStringList namesOf(const char *const (&names)[N])
{
    QStringList out;
    for (const char *n : names)
        out << QLatin1String(n);
    return out;
}
} // namespace

bool BindGateLibraries(const QString &folder, zq::svc::GateLibrary *hostcom, zq::svc::GateLibrary *tcpcom,
                       zq::svc::GateApi *api, QString *missing)
{
    static const char *const hostNames[] = {HOSTCOM_FUNCTION_NAMES};
    static const char *const tcpNames[] = {TCPCOM_FUNCTION_NAMES};
    static_assert(sizeof hostNames / sizeof hostNames[0] == HOSTCOM_FUNCTION_COUNT);
    static_assert(sizeof tcpNames / sizeof tcpNames[0] == TCPCOM_FUNCTION_COUNT);

    QString what;
    bool ok = false;
    if (!hostcom->load(folder, QStringLiteral(HOSTCOM_LIBRARY_FILE))) {
        what = QStringLiteral(HOSTCOM_LIBRARY_FILE);
    } else if (!(what = zq::svc::bindGateFunctions(*hostcom, namesOf(hostNames), nullptr)).isEmpty()) {
    } else if (!tcpcom->load(folder, QStringLiteral(TCPCOM_LIBRARY_FILE))) {
        what = QStringLiteral(TCPCOM_LIBRARY_FILE);
    } else if (!(what = zq::svc::bindGateFunctions(*tcpcom, namesOf(tcpNames), api)).isEmpty()) {
    } else {
        ok = true;
    }
    if (missing)
        *missing = what;
    return ok;
}

} // namespace zq::userpump
