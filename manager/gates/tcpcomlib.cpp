/*
 * Binds the gate library on demand and keeps the library, its function table and the path override
 * in one static record. tcpComApi() hands out the stored table while it is bound and otherwise
 * tries the binding again. Changing the path empties that same table, so callers should fetch the
 * pointer for each use instead of keeping it.
 */
#include "manager/gates/tcpcomlib.h"

#include "manager/shell/errorlog.h"
#include "platform/programfolder.h"

#include <QFile>

namespace zqgates {

namespace {

// The functions of the gate calls, in the order they are looked up.
const char *const kBoundFunctions[] = {
    "tcp_ConnectDevice",
    "tcp_DisConnectDevice",
    "tcp_PollDevice",
    "tcp_ConfigureEEPROMSetting",
    "tcp_SetDeviceTime",
    "tcp_ReadDeviceProperties",
    "tcp_SetDeviceProperties",
};

struct Binding
{
    QString pathOverride;
    zq::gate::LibraryFile library;
    TcpComApi api;
    bool bound = false;
    bool failureLogged = false;
};

Binding &binding()
{
    static Binding b;
    return b;
}

void unbind()
{
    Binding &b = binding();
    // The table's pointers lead into the library, so they are cleared together with the close.
    b.library.close();
    b.api = TcpComApi{};
    b.bound = false;
}

// One line per run of a binding that fails, so a missing library does not
// write a line for every gate call.
void logBindFailure(int code, const QString &text)
{
    Binding &b = binding();
    // Both kinds of failure share the flag: after a missing library was logged, a missing function
    // is not, until the path is set again.
    if (b.failureLogged)
        return;
    b.failureLogged = true;
    WriteErrorLog(code, text);
}

} // namespace

QString TcpComLibraryPath()
{
    const QString &p = binding().pathOverride;
    return p.isEmpty() ? zq::programFile(QStringLiteral(TCPCOM_LIBRARY_FILE)) : p;
}

void SetTcpComLibraryPath(const QString &path)
{
    unbind();
    binding().pathOverride = path;
    binding().failureLogged = false;
}

const TcpComApi *tcpComApi()
{
    Binding &b = binding();
    if (b.bound)
        return &b.api;
    const QString path = TcpComLibraryPath();
    const zq::gate::BindResult r = zq::gate::bindLibrary(b.library, QFile::encodeName(path).toStdString(),
                                                         kBoundFunctions, &b.api);
    if (r.libraryMissing) {
        logBindFailure(48, QStringLiteral("DLL の読み込みでエラーが発生しました。(%1)").arg(path));
        return nullptr;
    }
    if (!r.ok()) {
        logBindFailure(453, QStringLiteral("DLL 内のエントリ ポイント %1 が見つかりません。")
                                .arg(QString::fromStdString(r.missingFunction)));
        return nullptr;
    }
    // Set only when every listed function was found, so a partly filled table is never handed out.
    b.bound = true;
    return &b.api;
}

} // namespace zqgates
