/*
 * Connects modal dialogs and operator input to the program's end. execDialog hands the wait a way
 * to close the running dialog, while an application-wide filter lets all events pass until
 * zq::endAsked() is true and swallows input from then on.
 */
#include "platform/ui/modalwait.h"

#include "platform/eventwait.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>

namespace zq::ui {

int execDialog(QDialog &dialog)
{
    if (zq::endAsked())
        return QDialog::Rejected;
    // The guarded pointer and the visibility check make the closer do nothing for a dialog that is
    // destroyed or already hidden.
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
        if (!zq::endAsked())
            return false;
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
        // Painting, timers and close events still pass, so open windows can finish and close.
        default:
            return false;
        }
    }
};

} // namespace

void refuseInputOnceEnding()
{
    // Turns null when the application deletes its filter, so a later application object can get a
    // new one.
    static QPointer<InputRefusal> filter;
    if (filter || !qApp)
        return;
    filter = new InputRefusal(qApp);
    qApp->installEventFilter(filter);
}

} // namespace zq::ui
