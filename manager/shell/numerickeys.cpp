#include "manager/shell/numerickeys.h"

#include "platform/ui/beep.h"

#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace {

class NumericKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:
        case Qt::Key_Delete:
            return false;
        default:
            break;
        }
        const QString text = key->text();
        if (text.isEmpty())
            return false;
        for (const QChar ch : text) {
            if (!IsNumericBoxChar(ch.unicode())) {
                zq::ui::Beep();
                return true;
            }
        }
        return false;
    }
};

} // namespace

bool IsNumericBoxChar(char16_t ch)
{
    return ch == u'\b' || ch == u'\r' || ch == u'\n' || ch == u'.' || (ch >= u'0' && ch <= u'9');
}

void InstallNumericKeys(QWidget *box)
{
    box->installEventFilter(new NumericKeyFilter(box));
}
