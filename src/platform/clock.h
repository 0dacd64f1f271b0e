// platform/clock: the one clock service for pauses and sleeps. Pauses are made only in terminal
// mode; every pause is recorded so that tests can read back what a run would have waited.
#pragma once

#include <vector>

namespace ctlx {

struct ClockState {
    bool manual = false;          // tests: record only, never sleep, whatever the output mode
    std::vector<int> pausesMs;    // every pause and sleep asked for, in milliseconds, in order
};

ClockState& clockState();

// Brings the terminal up to date first, so that what a pause holds on screen has been drawn.
void pauseMs(int milliseconds);
void sleepSeconds(int seconds);

}  // namespace ctlx
