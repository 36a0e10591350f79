#include "messagebox.h"

#include "platform/ui/captionfit.h"
#include "platform/ui/noticehold.h"

#include <QMessageBox>
#include <QPointer>

namespace zq {
namespace {
QString &titleRef()
{
    static QString t;
    return t;
}
MsgHandler &handlerRef()
{
    static MsgHandler h;
    return h;
}

MsgResult fromButton(int b)
{
    switch (b) {
    case QMessageBox::Ok: return MsgResult::Ok;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    default: return MsgResult::Cancel;
    }
}
} // namespace

void setAppTitle(const QString &title) { titleRef() = title; }
QString appTitle() { return titleRef(); }
void setMsgHandler(MsgHandler handler) { handlerRef() = std::move(handler); }

MsgResult msgBox(const QString &text, MsgIcon icon, MsgButtons buttons, QWidget *parent)
{
    return msgBox(MsgRequest{text, QString(), icon, buttons, std::nullopt}, parent);
}

MsgResult msgBox(MsgRequest req, QWidget *parent)
{
    if (req.title.isEmpty())
        req.title = appTitle();
    // An unattended run shows what only informs once it has finished.
    if (req.buttons == MsgButtons::Ok && noticesHeld()) {
        QPointer<QWidget> p(parent);
        holdNotice(QString(), [req, p] { msgBox(req, p.data()); });
        return MsgResult::Ok;
    }
    if (handlerRef())
        return handlerRef()(req);

    const MsgButtons buttons = req.buttons;
    QMessageBox box(parent);
    box.setWindowTitle(req.title);
    box.setText(req.text);
    switch (req.icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::None: break;
    }
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    if (req.defaultButton) {
        switch (*req.defaultButton) {
        case MsgResult::Ok: box.setDefaultButton(QMessageBox::Ok); break;
        case MsgResult::Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
        case MsgResult::Yes: box.setDefaultButton(QMessageBox::Yes); break;
        case MsgResult::No: box.setDefaultButton(QMessageBox::No); break;
        }
    }
    zq::ui::fitCaption(&box);
    const int rc = box.exec();
    if (rc == QMessageBox::Ok || rc == QMessageBox::Yes || rc == QMessageBox::No || rc == QMessageBox::Cancel)
        return fromButton(rc);
    switch (buttons) {
    case MsgButtons::Ok: return MsgResult::Ok;
    case MsgButtons::YesNo: return MsgResult::No;
    default: return MsgResult::Cancel;
    }
}

} // namespace zq
