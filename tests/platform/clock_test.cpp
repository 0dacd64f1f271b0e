#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/terminal.h"

namespace ctlx {
namespace {

TEST(PauseMs, ManualClockRecordsWithoutWaiting)
{
    setOutputMode(OutputMode::terminal);
    clockState() = ClockState{};
    clockState().manual = true;
    pauseMs(60);
    pauseMs(80);
    sleepSeconds(2);
    EXPECT_EQ(clockState().pausesMs, (std::vector<int>{60, 80, 2000}));
    setOutputMode(OutputMode::transcript);
    clockState() = ClockState{};
}

TEST(PauseMs, OtherModeRecordsButMakesNoPause)
{
    setOutputMode(OutputMode::transcript);
    clockState() = ClockState{};
    const auto start = std::chrono::steady_clock::now();
    sleepSeconds(5);
    pauseMs(99);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(clockState().pausesMs, (std::vector<int>{5000, 99}));
    EXPECT_LT(waited, std::chrono::seconds(5));  // five seconds asked for: none of them slept
    clockState() = ClockState{};
}

}  // namespace
}  // namespace ctlx
