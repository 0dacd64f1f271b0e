// platform/clock: the one clock service for pauses, sleeps and the time that paces the terminal's
// frames. Pauses are made only in terminal mode; every pause is recorded so that tests can read
// back what a run would have waited, and a manual clock lets tests drive the time themselves.
#pragma once

#include <cstdint>
#include <vector>

namespace ctlx {

struct ClockState {
    bool manual = false;          // tests: record only, never sleep, whatever the output mode
    std::vector<int> pausesMs;    // every pause and sleep asked for, in milliseconds, in order
    std::int64_t manualNowMs = 0; // the manual clock's time; each pause moves it on by its length
};

ClockState& clockState();

// The terminal mode makes its pauses; the other mode only records them. Set by the terminal layer.
void setPausesMade(bool made);

// Brings the terminal up to date first, so that what a pause holds on screen has been drawn.
void pauseMs(int milliseconds);
void sleepSeconds(int seconds);

// Milliseconds on a clock that only goes forward (the manual clock's time when it is manual).
std::int64_t monotonicMs();

}  // namespace ctlx
