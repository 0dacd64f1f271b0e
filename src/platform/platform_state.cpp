#include "platform/platform_state.h"

#include <array>
#include <string_view>

namespace ctlx {
namespace {

// Every module's record of state, by its file, with the reset that makes it fresh; a record without
// one is the process's and stays. In order: the terminal's reset sets up the presentation of the
// screen and the clock's pauses again, so it comes after both.
struct StateRecord {
    std::string_view file;
    void (*reset)();
};
// clang-format off
constexpr std::array<StateRecord, 10> stateRecords{{
    {"screen.cpp",       resetScreenState},
    {"clock.cpp",        resetClockState},
    {"heap.cpp",         resetHeapState},
    {"keyboard.cpp",     resetKeyboardState},
    {"locale.cpp",       resetLocaleState},
    {"names.cpp",        resetNamesState},
    {"system_calls.cpp", resetSystemCallsState},
    {"cleanup.cpp",      resetCleanupState},
    {"terminal.cpp",     resetTerminalState},
    {"tty_settings.cpp", nullptr},  // the terminal's own settings, which only restoreTerminalInput puts back
}};
// clang-format on

}  // namespace

void resetPlatformState()
{
    for (const StateRecord& record : stateRecords) {
        if (record.reset != nullptr) {
            record.reset();
        }
    }
}

}  // namespace ctlx
