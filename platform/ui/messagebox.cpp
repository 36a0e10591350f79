/*
 * A message passes several stations in a fixed order: the program's end, a notice hold, an
 * installed handler and last the real QMessageBox; the first that applies answers it. Both msgBox
 * overloads take this path, the short one by building a MsgRequest. Title, handler and log are
 * process-wide and are read at the time of each call, so setting them affects later messages only.
 */
#include "messagebox.h"

#include "platform/eventwait.h"
#include "platform/ui/captionfit.h"
#include "platform/ui/modalwait.h"
#include "platform/ui/noticehold.h"

#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>

namespace zq {
namespace {
// A static inside the function is built on first use, so the title can be set or read even while
// other static objects are still being constructed. The two accessors below work the same way.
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
std::function<void(const MsgRequest &)> &unshownLogRef()
{
    static std::function<void(const MsgRequest &)> log;
    return log;
}

// The answer of a box closed without a button.
MsgResult closedAnswer(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return MsgResult::Ok;
    case MsgButtons::YesNo: return MsgResult::No;
    default: return MsgResult::Cancel;
    }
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

// Builds one table row per line, so the second column starts at the same place in all rows. The
// empty result for a text without tabs is the sign for msgBox to show it unchanged.
QString tabbedMessageRichText(const QString &text)
{
    if (!text.contains(QLatin1Char('\t')))
        return QString();
    // Two columns: the text before a line's tabs, and the rest; a line
    // without tabs spans both. Spaces are kept as they are.
    const auto cell = [](const QString &s, const char *attributes) {
        // Escaping keeps < and & of the message from being read as markup, and the blank keeps an
        // empty line's row from collapsing.
        return QLatin1String("<td ") + QLatin1String(attributes) + QLatin1String(">")
               + (s.isEmpty() ? QStringLiteral("&nbsp;") : s.toHtmlEscaped()) + QLatin1String("</td>");
    };
    // The pair \r\n stands first, so it counts as one line end and not as two with an empty row
    // between.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\">");
    for (const QString &line : text.split(lineEnd)) {
        html += QLatin1String("<tr>");
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0) {
            html += cell(line, "colspan=\"2\" style=\"white-space:pre\"");
        } else {
            // A run of tabs is one separator: in "ab", two tabs, ":1", tab is 2 and rest ends at
            // 4, giving the cells "ab" and ":1". Tabs further right become single spaces.
            qsizetype rest = tab;
            while (rest < line.size() && line.at(rest) == QLatin1Char('\t'))
                ++rest;
            html += cell(line.left(tab), "style=\"white-space:pre; padding-right:6px\"");
            html += cell(line.mid(rest).replace(QLatin1Char('\t'), QLatin1Char(' ')), "style=\"white-space:pre\"");
        }
        html += QLatin1String("</tr>");
    }
    return html + QLatin1String("</table>");
}

void setAppTitle(const QString &title) { titleRef() = title; }
QString appTitle() { return titleRef(); }
void setMsgHandler(MsgHandler handler) { handlerRef() = std::move(handler); }
void setUnshownMessageLog(std::function<void(const MsgRequest &)> log) { unshownLogRef() = std::move(log); }

MsgResult msgBox(const QString &text, MsgIcon icon, MsgButtons buttons, QWidget *parent)
{
    return msgBox(MsgRequest{text, QString(), icon, buttons, std::nullopt}, parent);
}

MsgResult msgBox(MsgRequest req, QWidget *parent)
{
    // Filled in before the branches, so the log, a held notice and the handler get the caption
    // too.
    if (req.title.isEmpty())
        req.title = appTitle();
    // The program is ending: nobody is there to answer. The message is
    // logged, and the box counts as closed without a button.
    if (zq::endAsked()) {
        if (unshownLogRef())
            unshownLogRef()(req);
        return closedAnswer(req.buttons);
    }
    // An unattended run shows what only informs once it has finished.
    if (req.buttons == MsgButtons::Ok && noticesHeld()) {
        // The parent may be destroyed before the hold ends; the pointer is then null and the box
        // opens without a parent.
        QPointer<QWidget> p(parent);
        // The empty key keeps equal messages from being dropped as duplicates. The replay goes
        // through msgBox again, so an end asked for in the meantime sends the message to the log
        // instead of the screen.
        holdNotice(QString(), [req, p] { msgBox(req, p.data()); });
        return MsgResult::Ok;
    }
    if (handlerRef())
        return handlerRef()(req);

    const MsgButtons buttons = req.buttons;
    QMessageBox box(parent);
    box.setWindowTitle(req.title);
    if (const QString rich = tabbedMessageRichText(req.text); !rich.isEmpty()) {
        box.setTextFormat(Qt::RichText);
        box.setText(rich);
    } else {
        box.setText(req.text);
    }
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
    // Comes after the standard buttons, because Qt ignores a default button that the box does not
    // contain.
    if (req.defaultButton) {
        switch (*req.defaultButton) {
        case MsgResult::Ok: box.setDefaultButton(QMessageBox::Ok); break;
        case MsgResult::Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
        case MsgResult::Yes: box.setDefaultButton(QMessageBox::Yes); break;
        case MsgResult::No: box.setDefaultButton(QMessageBox::No); break;
        }
    }
    zq::ui::fitCaption(&box);
    const int rc = zq::ui::execDialog(box);
    // A dialog refused by execDialog returns Rejected, which is 0 and none of these buttons, so a
    // Yes/No box then answers No.
    if (rc == QMessageBox::Ok || rc == QMessageBox::Yes || rc == QMessageBox::No || rc == QMessageBox::Cancel)
        return fromButton(rc);
    return closedAnswer(buttons);
}

} // namespace zq
