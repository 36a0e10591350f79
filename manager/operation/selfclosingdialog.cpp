/*
 * Keeps a dialog open until its own work ends: reject() and closeEvent() both ask m_finished,
 * which finish() alone sets.
 */
#include "manager/operation/selfclosingdialog.h"

#include <QCloseEvent>

SelfClosingDialog::SelfClosingDialog(QWidget *parent)
    : QDialog(parent)
{
    setModal(true);
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint
                   & ~Qt::WindowContextHelpButtonHint);
}

void SelfClosingDialog::finish()
{
    // Set before accept(), so that a close event or reject() arising from it is let through.
    m_finished = true;
    accept();
}

void SelfClosingDialog::reject()
{
    if (m_finished)
        QDialog::reject();
}

void SelfClosingDialog::closeEvent(QCloseEvent *event)
{
    if (m_finished)
        QDialog::closeEvent(event);
    else
        event->ignore();
}
