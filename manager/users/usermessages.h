#pragma once
// The message boxes of the user and department screens, with the icons the
// manager gives each kind: refusals of input a warning, failed checks and
// writes an error, completions the information icon, questions Yes and No.
#include "platform/ui/messagebox.h"

namespace zq::users {

inline void warn(QWidget *parent, const QString &text)
{
    zq::msgBox(text, zq::MsgIcon::Warning, zq::MsgButtons::Ok, parent);
}

inline void failed(QWidget *parent, const QString &text)
{
    zq::msgBox(text, zq::MsgIcon::Critical, zq::MsgButtons::Ok, parent);
}

inline void inform(QWidget *parent, const QString &text)
{
    zq::msgBox(text, zq::MsgIcon::Information, zq::MsgButtons::Ok, parent);
}

// True for Yes.
inline bool ask(QWidget *parent, const QString &text)
{
    return zq::msgBox(text, zq::MsgIcon::Question, zq::MsgButtons::YesNo, parent) == zq::MsgResult::Yes;
}

} // namespace zq::users
