#include "manager/gates/tcpcomlib.h"

#include "manager/shell/errorlog.h"
#include "platform/programfolder.h"

#include <QFile>

#include <dlfcn.h>

namespace zqgates {

namespace {

struct Binding
{
    QString pathOverride;
    void *handle = nullptr;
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
    if (b.handle)
        dlclose(b.handle);
    b.handle = nullptr;
    b.api = TcpComApi{};
    b.bound = false;
}

// One line per run of a binding that fails, so a missing library does not
// write a line for every gate call.
void logBindFailure(int code, const QString &text)
{
    Binding &b = binding();
    if (b.failureLogged)
        return;
    b.failureLogged = true;
    WriteErrorLog(code, text);
}

template <typename Fn>
bool bindOne(void *handle, const char *name, Fn *out)
{
    *out = reinterpret_cast<Fn>(dlsym(handle, name));
    if (*out)
        return true;
    logBindFailure(453, QStringLiteral("DLL 内のエントリ ポイント %1 が見つかりません。")
                            .arg(QString::fromLatin1(name)));
    return false;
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
    // By absolute path only: never whatever the loader's search path offers.
    const QByteArray file = QFile::encodeName(TcpComLibraryPath());
    void *h = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        logBindFailure(48, QStringLiteral("DLL の読み込みでエラーが発生しました。(%1)")
                               .arg(TcpComLibraryPath()));
        return nullptr;
    }
    TcpComApi api;
    const bool ok = bindOne(h, "tcp_ConnectDevice", &api.ConnectDevice)
        && bindOne(h, "tcp_DisConnectDevice", &api.DisConnectDevice)
        && bindOne(h, "tcp_PollDevice", &api.PollDevice)
        && bindOne(h, "tcp_ConfigureEEPROMSetting", &api.ConfigureEEPROMSetting)
        && bindOne(h, "tcp_SetDeviceTime", &api.SetDeviceTime)
        && bindOne(h, "tcp_ReadDeviceProperties", &api.ReadDeviceProperties)
        && bindOne(h, "tcp_SetDeviceProperties", &api.SetDeviceProperties);
    if (!ok) {
        dlclose(h);
        return nullptr;
    }
    b.handle = h;
    b.api = api;
    b.bound = true;
    return &b.api;
}

} // namespace zqgates
