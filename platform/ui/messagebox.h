#pragma once
// Message boxes with the application title as caption. Tests install a handler
// that records the request and answers it, so no window ever blocks a test.
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace zq {

enum class MsgIcon { None, Information, Warning, Critical, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

struct MsgRequest
{
    QString text;
    QString title; // empty: the application title
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    // The button Enter presses; empty: the first one.
    std::optional<MsgResult> defaultButton;
};

void setAppTitle(const QString &title);
QString appTitle();

// Shows the message (modal) and returns the button pressed; closing the box
// without a button answers Cancel, No or Ok, whichever the box has last.
// Once the program is ending (zq::endAsked()) nothing is shown: the
// message goes to the log set with setUnshownMessageLog and the answer is
// that of a box closed without a button.
// While a zq::NoticeHold lives (platform/ui/noticehold.h), a box with only an
// OK button is kept for later and answers Ok at once.
MsgResult msgBox(const QString &text, MsgIcon icon = MsgIcon::None,
                 MsgButtons buttons = MsgButtons::Ok, QWidget *parent = nullptr);
// The same for a box with its own caption or default button.
MsgResult msgBox(MsgRequest request, QWidget *parent = nullptr);

// A message whose lines hold tab characters (the record descriptions of the
// CSV imports: "  label", tabs, ": value") is shown with the text after the
// tabs of every line in one column, whatever the width of the text before
// them: this is the rich text the box then shows. Empty when no line holds a
// tab; the box shows such a text as it is.
QString tabbedMessageRichText(const QString &text);

// Where a message the end did not show is written (the program's error log).
void setUnshownMessageLog(std::function<void(const MsgRequest &)> log);

using MsgHandler = std::function<MsgResult(const MsgRequest &)>;
// An empty handler restores the real message box.
void setMsgHandler(MsgHandler handler);

} // namespace zq
