#include "platform/clock.h"

#include <chrono>
#include <thread>

#include "platform/terminal.h"

namespace ctlx {
namespace {

ClockState theClock;

void wait(int milliseconds)
{
    theClock.pausesMs.push_back(milliseconds);
    const bool terminal = outputMode() == OutputMode::terminal;
    if (terminal) {
        presentScreen();
    }
    if (theClock.manual) {
        theClock.manualNowMs += milliseconds;
    } else if (terminal) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

}  // namespace

ClockState& clockState()
{
    return theClock;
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
    if (theClock.manual) {
        return theClock.manualNowMs;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace ctlx
