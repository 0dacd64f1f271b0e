// Shared by the driver tests that carry out a step of a run: a scratch directory as the working
// directory, a blank screen, a manual clock and the screen written as a transcript.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "support/image_builder.h"
#include "support/manual_clock.h"
#include "support/process_calls.h"

namespace ctlx::testing {

class RunStepTest : public ::testing::Test {
protected:
    ScratchDir dir;
    std::filesystem::path previous = std::filesystem::current_path();

    void SetUp() override
    {
        std::filesystem::current_path(dir.path());
        resetScreen();
        clockState() = ClockState{};
        restoreClockCalls();
        useManualClock();
        takeOutputMode(OutputMode::transcript);
    }
    void TearDown() override { std::filesystem::current_path(previous); }
};

}  // namespace ctlx::testing
