// platform/clock: the one clock service for pauses, sleeps and the time that paces the terminal's
// frames. Pauses are made only in terminal mode; every pause is recorded so that tests can read
// back what a run would have waited, and the clock's two calls are a table that tests stand in for
// to drive the time themselves.
#pragma once

#include <cstdint>
#include <vector>

namespace ctlx {

struct ClockState {
    std::vector<int> pausesMs;  // every pause and sleep asked for, in milliseconds, in order
};

ClockState& clockState();

// What the clock asks of the system: a wait of a pause or a sleep (recorded first, and the screen
// presented), and the time. The real wait sleeps only when pauses are made; resetPlatformState
// (platform_state.h) and restoreClockCalls put back the real calls.
struct ClockCalls {
    void (*wait)(int milliseconds);
    std::int64_t (*nowMs)();
};
ClockCalls& clockCalls();
const ClockCalls& realClockCalls();
void restoreClockCalls();

// The terminal mode makes its pauses; the other mode only records them. Set by the terminal layer.
void setPausesMade(bool made);

// Brings the terminal up to date first, so that what a pause holds on screen has been drawn.
void pauseMs(int milliseconds);
void sleepSeconds(int seconds);

// Milliseconds on a clock that only goes forward.
std::int64_t monotonicMs();

}  // namespace ctlx
