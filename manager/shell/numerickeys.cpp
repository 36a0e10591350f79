#include "manager/shell/numerickeys.h"

#include "common/digits.h"
#include "platform/ui/beep.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QObject>
#include <QValidator>
#include <QWidget>

namespace {

// A typed character where the box has no room: not inserted and not sounded,
// as a full box always took it; only text that arrives whole (pasted,
// dropped) is refused with the beep.
bool typedPastTheRoom(QObject *watched, const QString &typed)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit)
        return false;
    qsizetype inserted = 0;
    for (const QChar ch : typed)
        inserted += (ch == u'.' || zq::IsDigit(ch.unicode())) ? 1 : 0;
    return inserted > 0 && edit->text().size() - edit->selectedText().size() + inserted > edit->maxLength();
}

class NumericKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Drop)
            return refusedDrop(watched, static_cast<QDropEvent *>(event));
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
        return typedPastTheRoom(watched, text);
    }

private:
    // Text dropped from elsewhere that the box would refuse is refused before
    // the drop is taken: the program it came from is told so and keeps its
    // text (a move would otherwise delete it there).
    static bool refusedDrop(QObject *watched, QDropEvent *drop)
    {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (!edit || edit->isReadOnly() || drop->source() == edit || !drop->mimeData()->hasText())
            return false;
        const QString text = drop->mimeData()->text();
        if (IsNumericBoxText(text) && edit->text().size() + text.size() <= edit->maxLength())
            return false;
        drop->ignore();
        // The box forgets the drop position it showed while the drag moved.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(edit, &leave);
        zq::ui::Beep();
        return true;
    }
};

// Every change of the box's text by the operator (typing, pasting, dropping,
// an input method) passes here; a refused one is undone by the box.
//
// Text longer than the box's room is refused as a whole too, never cut: a
// pasted 11-digit number in a 10-digit id box is not an id. The box cuts
// such text before it asks the validator and reports the cut first
// (inputRejected); `noteCut` marks the change so that the validator refuses
// it and the box undoes all of it.
class NumericTextValidator : public QValidator
{
public:
    explicit NumericTextValidator(QLineEdit *box)
        : QValidator(box)
        , m_held(box->text())
    {
    }

    State validate(QString &input, int &) const override
    {
        m_refused = m_cut || !IsNumericBoxText(input);
        m_cut = false;
        if (m_refused)
            return Invalid;
        m_held = input;
        return Acceptable;
    }

    // The box reported text it could not take; `now` is its text after the
    // cut. A change that reached the box is refused when the box asks about
    // it; a change that left nothing (a full box) is refused already: true.
    bool noteCut(const QString &now)
    {
        if (now == m_held)
            return true;
        m_cut = true;
        return false;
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
    mutable bool m_cut = false;
    // The box's text as last taken: what a refused change leaves.
    mutable QString m_held;
};

} // namespace

bool IsNumericBoxChar(char16_t ch)
{
    return ch == u'\b' || ch == u'\r' || ch == u'\n' || ch == u'.' || zq::IsDigit(ch);
}

bool IsNumericBoxText(const QString &text)
{
    for (const QChar ch : text) {
        if (ch != u'.' && !zq::IsDigit(ch.unicode()))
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
    // A refused paste or drop beeps as a refused key does, once.
    QObject::connect(edit, &QLineEdit::inputRejected, validator, [validator, edit] {
        if (validator->takeRefused() || validator->noteCut(edit->text()))
            zq::ui::Beep();
    });
}
