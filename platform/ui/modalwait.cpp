#include "platform/ui/modalwait.h"

#include "platform/eventwait.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>

namespace zq::ui {

int execDialog(QDialog &dialog)
{
    if (zq::programEnding())
        return QDialog::Rejected;
    QPointer<QDialog> watched(&dialog);
    const zq::NestedWait wait([watched] {
        if (watched && watched->isVisible())
            watched->close();
    });
    return dialog.exec();
}

namespace {

class InputRefusal : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Drop:
            event->ignore();
            return true;
        default:
            return false;
        }
    }
};

QPointer<InputRefusal> &refusal()
{
    static QPointer<InputRefusal> filter;
    return filter;
}

} // namespace

void refuseInput(bool refuse)
{
    if (refuse && !refusal() && qApp) {
        refusal() = new InputRefusal(qApp);
        qApp->installEventFilter(refusal());
    } else if (!refuse && refusal()) {
        delete refusal().data();
    }
}

bool inputRefused()
{
    return !refusal().isNull();
}

} // namespace zq::ui
