// Fuzzing support: the scratch directory of a fuzzer process, and the guard that keeps a run inside
// it. The fuzzers run as whatever user starts them, root included, on names the fuzz data makes up,
// so every host path that the file layer hands to the system is checked before the call is made:
// one outside the scratch directory stops the fuzzer with a finding.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "support/in_process.h"
#include "support/path_watch.h"

namespace ctlx::fuzzing {

// Scratch files live in memory where the machine offers it: each input writes a whole image.
inline std::string scratchRoot()
{
    struct stat info {};
    return ::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) ? "/dev/shm" : "/tmp";
}

// The guarded directory, absolute and without links, and where the finding is reported (the
// standard error the fuzzer started with, since a run's own output may be thrown away).
struct ScratchGuard {
    std::filesystem::path directory;
    int reportDescriptor = 2;
};

inline ScratchGuard& scratchGuard()
{
    static ScratchGuard guard;
    return guard;
}

// True when the path, taken from the current directory and with "." and ".." worked out, lies
// inside the directory (the directory itself included).
inline bool liesUnder(const std::filesystem::path& directory, const std::string& hostPath)
{
    const std::filesystem::path path = std::filesystem::absolute(hostPath).lexically_normal();
    auto inside = path.begin();
    for (const auto& part : directory) {
        if (inside == path.end() || *inside != part) {
            return false;
        }
        ++inside;
    }
    return true;
}

// True when the path, worked out as liesUnder does, is the directory itself or one above it.
inline bool leadsTo(const std::string& hostPath, const std::filesystem::path& directory)
{
    std::filesystem::path path = std::filesystem::absolute(hostPath).lexically_normal();
    if (path.filename().empty()) {
        path = path.parent_path();  // "/dev/" names what "/dev" names
    }
    return liesUnder(path, directory.string());
}

// A look at a directory on the way to the scratch directory is the resolution of a whole path
// walking down to it; anything else must stay inside.
inline void checkHostPath(const std::string& hostPath, PathUse use)
{
    const ScratchGuard& guard = scratchGuard();
    if (hostPath.empty() || liesUnder(guard.directory, hostPath)) {
        return;
    }
    if (use == PathUse::look && leadsTo(hostPath, guard.directory)) {
        return;
    }
    const std::string report = "fuzz finding: the file layer reached \"" + hostPath + "\", outside the scratch directory " +
                               guard.directory.string() + "\n";
    static_cast<void>(::write(guard.reportDescriptor, report.data(), report.size()));
    std::abort();
}

// Puts the guard over every path the file layer hands to the system. A reset of the platform takes
// it away with the other stand-ins, so a fuzzer puts it back after each reset of its own, and every
// run in process puts it back as it starts.
inline void guardScratchDirectory()
{
    watchPaths(checkHostPath);
}

// The scratch directory of one fuzzer process, removed when the fuzzer ends normally; a crash
// keeps it for a look at what the failing run left. From here on the file layer is held inside it.
inline std::string makeScratchDirectory(const char* prefix, int reportDescriptor = 2)
{
    static std::string made;
    std::string pattern = scratchRoot() + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    made = std::filesystem::canonical(pattern).string();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
    scratchGuard() = ScratchGuard{made, reportDescriptor};
    testing::setRunBoundaries({guardScratchDirectory, nullptr});
    guardScratchDirectory();
    return made;
}

}  // namespace ctlx::fuzzing
