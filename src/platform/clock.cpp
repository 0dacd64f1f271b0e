/*
 * Pauses and sleeps share one helper, which records the length, draws the screen, then advances
 * the manual clock, sleeps or returns at once; time readings use the same state.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

#include "platform/platform_state.h"
#include "platform/screen.h"

namespace ctlx {
namespace {

// The clock as tests see it, and whether pauses are really waited (the terminal mode's choice).
struct ClockModule {
    ClockState clock;
    bool pausesMade = false;
};
ClockModule moduleState;

void wait(int milliseconds)
{
    moduleState.clock.pausesMs.push_back(milliseconds);
    presentScreen();
    // Tested first, so a 50 ms pause on a manual clock adds 50 to manualNowMs even when pausesMade
    // is set.
    if (moduleState.clock.manual) {
        moduleState.clock.manualNowMs += milliseconds;
    } else if (moduleState.pausesMade) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

}  // namespace

ClockState& clockState()
{
    return moduleState.clock;
}

void resetClockState()
{
    // Clears pausesMade too, so pauses are only recorded until setPausesMade(true) is called
    // again.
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
    wait(seconds * 1000);
}

std::int64_t monotonicMs()
{
    if (moduleState.clock.manual) {
        return moduleState.clock.manualNowMs;
    }
    // The steady clock's epoch is arbitrary: only differences between readings mean anything.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace ctlx
