/*
 * Checks that pauses are recorded in milliseconds whether or not time is really spent, and that
 * the clock moves on. The clock state, clock calls and output mode are process-wide, so each test
 * sets what it needs first and puts the clock back.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/terminal.h"
#include "support/manual_clock.h"
#include "support/process_calls.h"

namespace ctlx {
namespace {

TEST(PauseMs, ManualClockRecordsWithoutWaitingAndMovesItsTimeOn)
{
    // Terminal mode, where pauses are made: the frames that each pause draws go nowhere.
    const int saved = dup(STDOUT_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY);
    // Output must be redirected before terminal mode is taken, and terminal mode left before it
    // returns.
    dup2(nowhere, STDOUT_FILENO);
    takeOutputMode(OutputMode::terminal);
    clockState() = ClockState{};
    restoreClockCalls();
    useManualClock();
    manualClockMs() = 1000;
    const auto start = std::chrono::steady_clock::now();
    pauseMs(60);
    pauseMs(80);
    sleepSeconds(2);
    const auto waited = std::chrono::steady_clock::now() - start;
    takeOutputMode(OutputMode::transcript);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(nowhere);
    EXPECT_EQ(clockState().pausesMs, (std::vector<int>{60, 80, 2000}));
    // 1000 + 60 + 80 + 2000 = 3140, though hardly any real time passes.
    EXPECT_EQ(monotonicMs(), 1000 + 60 + 80 + 2000);
    EXPECT_LT(waited, std::chrono::seconds(2));
    clockState() = ClockState{};
    restoreClockCalls();
}

TEST(MonotonicMs, RealClockGoesForward)
{
    clockState() = ClockState{};
    restoreClockCalls();
    const std::int64_t first = monotonicMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // sleep_for waits at least the time asked for, so only a lower bound holds.
    EXPECT_GE(monotonicMs() - first, 5);
}

TEST(PauseMs, OtherModeRecordsButMakesNoPause)
{
    takeOutputMode(OutputMode::transcript);
    clockState() = ClockState{};
    restoreClockCalls();
    const auto start = std::chrono::steady_clock::now();
    sleepSeconds(5);
    pauseMs(99);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(clockState().pausesMs, (std::vector<int>{5000, 99}));
    EXPECT_LT(waited, std::chrono::seconds(5));  // five seconds asked for: none of them slept
    clockState() = ClockState{};
    restoreClockCalls();
}

}  // namespace
}  // namespace ctlx
