/*
 * Pauses and sleeps share one path that records the length, presents the screen and then waits
 * through a replaceable table of calls, which also supplies the time. The record, the table and
 * the switch for real waiting live in one module state.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

#include "platform/platform_state.h"
#include "platform/screen.h"

namespace ctlx {
namespace {

// Declared ahead because the table below needs their addresses, while waitReally itself reads the
// module state that is initialised from that table.
void waitReally(int milliseconds);
std::int64_t steadyNowMs();
constexpr ClockCalls realCalls{waitReally, steadyNowMs};

// The clock as tests see it, the calls it makes, and whether pauses are really waited (the
// terminal mode's choice).
struct ClockModule {
    ClockState clock;
    ClockCalls calls = realCalls;
    bool pausesMade = false;
};
ClockModule moduleState;

void waitReally(int milliseconds)
{
    if (moduleState.pausesMade) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

std::int64_t steadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void wait(int milliseconds)
{
    moduleState.clock.pausesMs.push_back(milliseconds);
    presentScreen();
    moduleState.calls.wait(milliseconds);
}

}  // namespace

ClockState& clockState()
{
    return moduleState.clock;
}

ClockCalls& clockCalls()
{
    return moduleState.calls;
}

const ClockCalls& realClockCalls()
{
    return realCalls;
}

void restoreClockCalls()
{
    // Recorded pauses and the pausesMade switch stay as they are; only resetClockState clears
    // those too.
    moduleState.calls = realCalls;
}

void resetClockState()
{
    moduleState = ClockModule{};
}

void setPausesMade(bool made)
{
    moduleState.pausesMade = made;
}

void pauseMs(int milliseconds)
{
    wait(milliseconds);
}

void sleepSeconds(int seconds)
{
    // Recorded in milliseconds like any pause: 3 seconds are stored as 3000.
    wait(seconds * 1000);
}

std::int64_t monotonicMs()
{
    return moduleState.calls.nowMs();
}

}  // namespace ctlx
