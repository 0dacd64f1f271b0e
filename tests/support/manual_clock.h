// Test support: a clock that the test drives, standing in for the platform's clock calls
// (platform/clock.h). Its pauses are recorded as every pause is, never slept whatever the output
// mode, and each moves its time on by its length. It stands in until restoreClockCalls or
// resetPlatformState puts back the real calls.
#pragma once

#include <cstdint>

namespace ctlx {

// Puts the manual clock in place; its time starts at 0 unless it is in place already, and goes on.
void useManualClock();
bool manualClockInPlace();
// The manual clock's time, which a test may move on itself.
std::int64_t& manualClockMs();

}  // namespace ctlx
