/*
 * Keeps a time in memory that a pause moves on instead of sleeping, and puts it behind the
 * platform's clock calls.
 */
#include "support/manual_clock.h"

#include "platform/clock.h"

namespace ctlx {
namespace {

struct ManualClockState {
    std::int64_t nowMs = 0;
};
ManualClockState moduleState;

void waitByMovingOn(int milliseconds)
{
    moduleState.nowMs += milliseconds;
}

std::int64_t manualNowMs()
{
    return moduleState.nowMs;
}

}  // namespace

void useManualClock()
{
    // Once the real calls are back, the next use starts at 0 again.
    if (!manualClockInPlace()) {
        moduleState = ManualClockState{};
    }
    clockCalls() = ClockCalls{waitByMovingOn, manualNowMs};
}

bool manualClockInPlace()
{
    return clockCalls().wait == waitByMovingOn;
}

std::int64_t& manualClockMs()
{
    return moduleState.nowMs;
}

}  // namespace ctlx
