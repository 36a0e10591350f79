#pragma once
// The hourglass pointer: one set and one clear, not a stack, like setting the
// screen's pointer to 11 and back to 0. Without a GUI application both do
// nothing.
namespace zq {

void setHourglass();
void clearHourglass();
bool hourglassShown();

} // namespace zq
