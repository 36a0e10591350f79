#include "manager/shell/public.h"

#include "manager/shell/settinginfo.h"
#include "manager/shell/shellhooks.h"
#include "manager/shell/wintool.h"
#include "platform/eventwait.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <optional>
#include <vector>

QPointer<QWidget> g_TargetForm;
qint16 g_CardType = 2;
clSettingInfo *g_SettingInfo = nullptr;
clWinTool *g_WinTool = nullptr;
bool g_bPickerWait = false;

CallbackTarget *TargetForm()
{
    return dynamic_cast<CallbackTarget *>(g_TargetForm.data());
}

void SetTargetForm(QWidget *screen)
{
    g_TargetForm = screen;
}

void SetCardType(qint16 value)
{
    g_CardType = value;
}

qint16 GetCardType()
{
    return g_CardType;
}

QString GetFingerName(qint16 fp_no)
{
    switch (fp_no) {
    case 0: return QStringLiteral("左手 中指");
    case 1: return QStringLiteral("左手 人差指");
    case 2: return QStringLiteral("左手 親指");
    case 3: return QStringLiteral("右手 親指");
    case 4: return QStringLiteral("右手 人差指");
    case 5: return QStringLiteral("右手 中指");
    default: return QStringLiteral("不明");
    }
}

void InitCommonObjects()
{
    if (!g_SettingInfo)
        g_SettingInfo = new clSettingInfo; // section "Any"
    if (!g_WinTool)
        g_WinTool = new clWinTool;
}

void TermCommonObjects()
{
    delete g_WinTool;
    g_WinTool = nullptr;
    delete g_SettingInfo;
    g_SettingInfo = nullptr;
}

namespace {

// The local loops of the waits in progress (innermost last).
std::vector<QEventLoop *> &waitLoops()
{
    static std::vector<QEventLoop *> loops;
    return loops;
}

// Ends the wait however the dialog goes away: closed (hidden) or destroyed.
class DialogCloseWatch : public QObject
{
public:
    explicit DialogCloseWatch(QWidget *dialog)
        : m_dialog(dialog)
    {
        dialog->installEventFilter(this);
        connect(dialog, &QObject::destroyed, this, [] { EndPickerWait(); });
    }
    ~DialogCloseWatch() override
    {
        if (m_dialog)
            m_dialog->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A close the dialog refuses never hides it; minimising hides it
        // spontaneously and is no close either.
        if (watched == m_dialog && event->type() == QEvent::Hide && !event->spontaneous())
            EndPickerWait();
        return false;
    }

private:
    QPointer<QWidget> m_dialog;
};

} // namespace

void BeginPickerWait(QWidget *dialog)
{
    g_bPickerWait = true;
    if (dialog && !dialog->isVisible())
        dialog->setWindowModality(Qt::ApplicationModal);
}

void WaitPickerClose(QWidget *dialog)
{
    // A dialog that is already gone (shown with exec(), or never shown) cannot
    // end the wait any more.
    if (dialog && !dialog->isVisible())
        EndPickerWait();
    if (g_bPickerWait) {
        QEventLoop loop;
        std::optional<DialogCloseWatch> watch;
        if (dialog)
            watch.emplace(dialog);
        waitLoops().push_back(&loop);
        {
            // The program's end closes the dialog as its close box does, and
            // the wait ends however the dialog takes it.
            QPointer<QWidget> watched(dialog);
            QEventLoop *held = &loop;
            const auto endWait = [watched, held] {
                if (watched && watched->isVisible())
                    watched->close();
                held->quit();
            };
            const zq::NestedWait wait(endWait);
            // Once the end is asked for no picker waits for the operator (the
            // same test as a dialog's, execDialog).
            if (zq::endAsked())
                endWait();
            else
                loop.exec();
        }
        std::erase(waitLoops(), &loop);
    }
    // An opener that is a modal window itself (the login, shown before the
    // main window is usable) comes forward instead; the main window is left
    // as it is, neither shown nor raised above it.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    if (QWidget *main = zq::shell::MainWindowWidget()) {
        if (g_WinTool)
            g_WinTool->SetWinOrder(main, 0);
        else
            main->raise();
        main->activateWindow();
    }
}

void EndPickerWait()
{
    g_bPickerWait = false;
    for (QEventLoop *loop : waitLoops())
        loop->quit();
}
