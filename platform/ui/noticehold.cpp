#include "platform/ui/noticehold.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>
#include <vector>

namespace zq {
namespace {

struct State
{
    int holds = 0;
    std::vector<std::pair<QString, std::function<void()>>> kept;
};

State &state()
{
    static State s;
    return s;
}

void showKept()
{
    State &s = state();
    // A notice shown here may start a new hold; what it keeps waits for that one.
    while (s.holds == 0 && !s.kept.empty()) {
        auto notice = std::move(s.kept.front());
        s.kept.erase(s.kept.begin());
        if (notice.second)
            notice.second();
    }
}

} // namespace

NoticeHold::NoticeHold()
{
    ++state().holds;
}

NoticeHold::~NoticeHold()
{
    State &s = state();
    if (--s.holds > 0 || s.kept.empty())
        return;
    // Shown from the event loop, after the code that held them has returned.
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), showKept);
    else
        showKept();
}

bool noticesHeld()
{
    return state().holds > 0;
}

bool holdNotice(const QString &key, std::function<void()> show)
{
    State &s = state();
    if (s.holds == 0)
        return false;
    if (!key.isEmpty()) {
        for (const auto &k : s.kept)
            if (k.first == key)
                return true;
    }
    s.kept.emplace_back(key, std::move(show));
    return true;
}

} // namespace zq
