// platform/platform_state: where the layer keeps what it remembers between calls, and the one reset
// that makes all of it fresh. Each module that keeps state keeps all of it in one record of its own
// (`moduleState` in its .cpp); the table in platform_state.cpp lists every such record with its
// reset, and a guard test (tests/platform/platform_state_test.cpp) fails when a file keeps state
// outside its record or a record is missing from the table.
#pragma once

namespace ctlx {

// A fresh start for the next run in the same process (tests, fuzzers): a blank screen, an empty
// heap arena of the usual size, an empty clock log and the real clock, the real keyboard with no key
// waiting, the locale's own Chinese display system, no typed spellings, the real
// system calls (which ends whatever a test stood in for them with: a fault plan, a watch on paths),
// no file held for cleanup, nothing drawn, and the real process calls (the program's end exiting
// the process). Kept, as they belong to the process rather than to a run: the output mode chosen
// at start, the installed signal handlers and the terminal's saved settings.
void resetPlatformState();

// Each module's reset of its own record, for the table of platform_state.cpp.
void resetScreenState();
void resetClockState();
void resetHeapState();
void resetKeyboardState();
void resetLocaleState();
void resetNamesState();
void resetSystemCallsState();
void resetCleanupState();
void resetTerminalState();

}  // namespace ctlx
