#pragma once
// Text dropped on a widget as a drag from another program ends: the drag
// enters, moves over the point and is dropped there.
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPoint>
#include <QWidget>

namespace zq::test {

// True when the widget took the drag in (its drop was then delivered);
// `dropTaken`, when given, tells whether the widget accepted the drop itself
// (a refused one leaves the text with the program it came from).
inline bool dropText(QWidget *target, const QString &text, QPoint at = QPoint(2, 2), bool *dropTaken = nullptr)
{
    QMimeData mime;
    mime.setText(text);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QCoreApplication::sendEvent(target, &drop);
    if (dropTaken)
        *dropTaken = drop.isAccepted();
    return true;
}

} // namespace zq::test
