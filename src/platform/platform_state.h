// platform/platform_state: where the layer keeps what it remembers between calls, and the one reset
// that makes all of it fresh. Each module that keeps state keeps all of it in one record of its own
// (`moduleState` in its .cpp); the table in platform_state.cpp lists every such record with its
// reset, and a guard test (tests/platform/platform_state_test.cpp) fails when a file keeps state
// outside its record or a record is missing from the table.
#pragma once

namespace ctlx {

// A fresh start for the next run in the same process (tests, fuzzers): a blank screen, an empty
// heap arena of the usual size, no keys, an empty clock log, the locale's own Chinese display
// system, no last failure, no typed spellings, the real system calls (which ends a test's fault plan), no file held
// for cleanup, nothing drawn, the program's end exiting the process. Kept, as they belong to the
// process rather than to a run: the output mode chosen at start, the installed signal handlers, the
// terminal's saved settings and the path observer (which a fuzzer sets once to guard every run).
void resetPlatformState();

// Each module's reset of its own record, for the table of platform_state.cpp.
void resetScreenState();
void resetClockState();
void resetHeapState();
void resetKeyboardState();
void resetLocaleState();
void resetFilesState();
void resetSystemCallsState();
void resetCleanupState();
void resetTerminalState();

}  // namespace ctlx
