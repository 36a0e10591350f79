#include "manager/shell/numerickeys.h"

#include "platform/ui/beep.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>
#include <QValidator>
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
        // A shortcut types nothing itself; what it pastes is judged by the
        // box's validator.
        if ((key->modifiers() & Qt::ControlModifier) && !(key->modifiers() & Qt::AltModifier))
            return false;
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

// Every change of the box's text by the operator (typing, pasting, dropping,
// an input method) passes here; a refused one is undone by the box.
class NumericTextValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &) const override
    {
        m_refused = !IsNumericBoxText(input);
        return m_refused ? Invalid : Acceptable;
    }
    // The last text judged was refused (the box then reports inputRejected);
    // asking clears it.
    bool takeRefused()
    {
        const bool refused = m_refused;
        m_refused = false;
        return refused;
    }

private:
    mutable bool m_refused = false;
};

} // namespace

bool IsNumericBoxChar(char16_t ch)
{
    return ch == u'\b' || ch == u'\r' || ch == u'\n' || ch == u'.' || (ch >= u'0' && ch <= u'9');
}

bool IsNumericBoxText(const QString &text)
{
    for (const QChar ch : text) {
        if (ch != u'.' && (ch < u'0' || ch > u'9'))
            return false;
    }
    return true;
}

void InstallNumericKeys(QWidget *box)
{
    box->installEventFilter(new NumericKeyFilter(box));
    auto *edit = qobject_cast<QLineEdit *>(box);
    if (!edit)
        return;
    auto *validator = new NumericTextValidator(edit);
    edit->setValidator(validator);
    // A refused paste or drop beeps as a refused key does; text cut short by
    // the box's length does not.
    QObject::connect(edit, &QLineEdit::inputRejected, validator, [validator] {
        if (validator->takeRefused())
            zq::ui::Beep();
    });
}
