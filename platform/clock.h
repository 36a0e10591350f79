#pragma once
// The wall clock used for schedules, cut-offs, stamps and device clocks. Tests
// replace it so they need neither wait nor change the machine's time. Time-outs
// never use it: they use a monotonic clock (QElapsedTimer).
#include <QDateTime>
#include <functional>

namespace zq {

QDateTime now();
// An empty function restores the real clock.
void setClockOverride(std::function<QDateTime()> clock);

} // namespace zq
