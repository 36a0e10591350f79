#pragma once
// Notices held back while an unattended run works.
//
// The daily maintenance runs at night with nobody at the screen: it must
// finish every step (services started again, supervision on) before anything
// waits for an operator. While a NoticeHold lives, message boxes with only an
// OK button (zq::msgBox answers Ok at once) and the notices passed to
// holdNotice() are kept; once the last hold has ended they are shown one
// after the other from the event loop, in the order they came. Questions
// (boxes with more than one button) are never held: they need their answer.
//
// Single-threaded: use it on the user-interface thread only.
#include <QString>
#include <functional>

namespace zq {

class NoticeHold
{
public:
    NoticeHold();
    ~NoticeHold();
    NoticeHold(const NoticeHold &) = delete;
    NoticeHold &operator=(const NoticeHold &) = delete;
};

// True while any hold lives.
bool noticesHeld();

// Keeps `show` for the end of the holds and answers true; answers false (and
// keeps nothing) when no hold lives: the caller shows the notice itself. A
// notice whose non-empty `key` is already kept is dropped, so a condition
// reported again and again is shown once.
bool holdNotice(const QString &key, std::function<void()> show);

} // namespace zq
