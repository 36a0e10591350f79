/*
 * Forwards gate questions to the callbacks in shellHooks() and remembers the main window and one
 * widget per screen. The widgets are held through QPointer, so a destroyed one reads as null
 * without being unregistered. With no callback set, both gate functions return false.
 */
#include "manager/shell/shellhooks.h"

#include "platform/ui/noticehold.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace zq::shell {
namespace {
QPointer<QWidget> &mainWindowRef()
{
    static QPointer<QWidget> w;
    return w;
}
std::array<QPointer<QWidget>, ScreenCount> &loadedRef()
{
    static std::array<QPointer<QWidget>, ScreenCount> a;
    return a;
}
bool validScreen(Screen s)
{
    return s >= 0 && s < ScreenCount;
}
} // namespace

ShellHooks &shellHooks()
{
    static ShellHooks hooks;
    return hooks;
}

bool IsGateLocked(const QString &gateId)
{
    const auto &fn = shellHooks().isGateLocked;
    return fn ? fn(gateId) : false;
}

bool ShowGateErrorDialog(const QString &gateId, QWidget *parent)
{
    const auto &fn = shellHooks().gateErrorDialog;
    if (!fn)
        return false;
    // During an unattended run the dialog comes once the run has finished,
    // once per gate however often the gate was reported meanwhile.
    const QPointer<QWidget> p(parent);
    // The held call has its own copy of the callback, and `p` turns null if the parent is
    // destroyed meanwhile. True therefore means shown or held.
    if (zq::holdNotice(QStringLiteral("gate error ") + gateId, [fn, gateId, p] { fn(gateId, p.data()); }))
        return true;
    fn(gateId, parent);
    return true;
}

QWidget *MainWindowWidget()
{
    return mainWindowRef().data();
}

void SetMainWindowWidget(QWidget *mainWindow)
{
    mainWindowRef() = mainWindow;
}

bool IsScreenLoaded(Screen screen)
{
    return LoadedScreen(screen) != nullptr;
}

QWidget *LoadedScreen(Screen screen)
{
    return validScreen(screen) ? loadedRef()[screen].data() : nullptr;
}

// `method` is looked up by name and must be a slot or invokable callable without arguments. It
// runs before this returns; false means no such screen or method.
bool RefreshLoadedScreen(Screen screen, const char *method)
{
    QWidget *w = LoadedScreen(screen);
    return w && QMetaObject::invokeMethod(w, method, Qt::DirectConnection);
}

// A null `instance` empties the entry.
void SetLoadedScreen(Screen screen, QWidget *instance)
{
    if (validScreen(screen))
        loadedRef()[screen] = instance;
}

} // namespace zq::shell
