// Test support: runs the built ctlx as a user would, in a directory of the test's choosing, with
// standard output and error captured (so the program is in its transcript mode).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ctlx::testing {

struct CtlxResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

struct CtlxRun {
    std::filesystem::path directory;
    std::vector<std::string> args;
    std::string input;                          // standard input (a pipe)
    std::map<std::string, std::string> env;     // added to a clean environment (LANG=C by default)
};

CtlxResult runCtlxProgram(const CtlxRun& run);

// The path of the built program.
std::string ctlxBinary();

}  // namespace ctlx::testing
