/*
 * Supplies the current time from a replaceable function kept in a local static, or from the system
 * clock when none is set.
 */
#include "clock.h"

namespace zq {
namespace {
std::function<QDateTime()> &overrideFn()
{
    static std::function<QDateTime()> fn;
    return fn;
}
} // namespace

QDateTime now()
{
    const auto &fn = overrideFn();
    return fn ? fn() : QDateTime::currentDateTime();
}

void setClockOverride(std::function<QDateTime()> clock)
{
    overrideFn() = std::move(clock);
}

} // namespace zq
