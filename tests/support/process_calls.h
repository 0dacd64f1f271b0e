// Test support: stand-ins for the program's meeting points with its process (the process calls of
// platform/terminal.h), so that tests and fuzzers run whole runs inside one process and choose the
// output mode whatever standard output is. Each stands in until restoreProcessCalls or
// resetPlatformState puts back the real calls.
#pragma once

#include <string>

#include "platform/terminal.h"

namespace ctlx {

// What endProgram throws to the caller instead of ending the process: the status, and the
// transcript that the end would have written.
struct ProgramEnded {
    int status = 0;
    std::string transcript;
};
void throwAtProgramEnd();

// The output mode taken as if standard output had been found so (startOutput is made again).
void takeOutputMode(OutputMode mode);

}  // namespace ctlx
