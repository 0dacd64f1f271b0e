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
    if (theClock.manual || outputMode() != OutputMode::terminal) {
        return;
    }
    presentScreen();
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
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

}  // namespace ctlx
