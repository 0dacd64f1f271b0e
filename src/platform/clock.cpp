#include "platform/clock.h"

#include <chrono>
#include <thread>

#include "platform/screen.h"

namespace ctlx {
namespace {

ClockState theClock;
bool pausesMade = false;

void wait(int milliseconds)
{
    theClock.pausesMs.push_back(milliseconds);
    presentScreen();
    if (theClock.manual) {
        theClock.manualNowMs += milliseconds;
    } else if (pausesMade) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

}  // namespace

ClockState& clockState()
{
    return theClock;
}

void setPausesMade(bool made)
{
    pausesMade = made;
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
