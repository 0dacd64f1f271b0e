// Test support: runs the built ctlx as a user would, in a directory of the test's choosing, with
// standard output and error captured (so the program is in its transcript mode).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ctlx::testing {

struct CtlxResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    bool signalSent = false;  // the watched file appeared and the signal went to the program
};

struct CtlxRun {
    std::filesystem::path directory;
    std::vector<std::string> args;
    std::string input;                       // standard input (a pipe)
    std::map<std::string, std::string> env;  // added to a clean environment (LANG=C by default)
    // A full disk: the largest file the program may write, in bytes (RLIMIT_FSIZE, as `ulimit -f`;
    // the program ignores SIGXFSZ itself, so that the write fails with "File too large"). 0: no limit.
    std::uint64_t fileSizeLimit = 0;
    // The most memory the program may map, in bytes (RLIMIT_AS, as `ulimit -v`). 0: no limit.
    std::uint64_t addressSpaceLimit = 0;
    // The most files the program may hold open (RLIMIT_NOFILE, as `ulimit -n`). 0: as inherited.
    std::uint64_t openFilesLimit = 0;
    // Each standard stream is a pipe the result captures, unless it is closed (as by `>&-`) or,
    // for output, /dev/full (a full disk) or a pipe whose reader has gone.
    enum class Stream { captured, closed, full, closedPipe };
    Stream inputStream = Stream::captured;
    Stream outputStream = Stream::captured;
    Stream errorStream = Stream::captured;
    // Signals the program starts with ignored, as nohup or a script's `&` leaves them; every other
    // signal is at its default and none is held back, as from an interactive shell.
    std::vector<int> ignoredSignals{};
    // An interrupt at a known point: once a file of this name is in the directory, the signal goes
    // to the program (an empty name or signal 0: none).
    std::string signalWhenFileAppears{};
    int signalToSend = 0;
};

CtlxResult runCtlxProgram(const CtlxRun& run);

// Every ordinary file under the directory with its contents, by path relative to it: taken before
// and after a run, it shows that nothing new is there, nothing gone and nothing changed.
std::map<std::string, std::string> snapshotFiles(const std::filesystem::path& directory);

// The path of the built program.
std::string ctlxBinary();

}  // namespace ctlx::testing
