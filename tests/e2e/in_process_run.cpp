/*
 * Runs ctlx inside the test process and collects its status, output and transcript. runInProcess
 * enters the run's directory, notes the open descriptors, and sends descriptors 1 and 2 to
 * temporary files while the program runs. It then closes the descriptors that are new and goes
 * back to the old directory. Directory and descriptors belong to the whole process, so two such
 * runs must not overlap.
 */
#include "e2e/in_process_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "support/fault_plan.h"
#include "support/in_process.h"

namespace fs = std::filesystem;

namespace ctlx::testing {
namespace {

// Linux lists one entry for each open descriptor here, named by its number.
std::set<int> openDescriptors()
{
    std::set<int> fds;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        fds.insert(std::atoi(entry.path().filename().c_str()));
    }
    return fds;
}

std::string readWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Standard output and error sent to files for the length of one run.
class CapturedStreams {
public:
    CapturedStreams()
    {
        // Text still buffered from before the run would otherwise land in the captured file.
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut_ = ::dup(1);
        savedErr_ = ::dup(2);
        char outName[] = "/tmp/ctlx-out-XXXXXX";
        char errName[] = "/tmp/ctlx-err-XXXXXX";
        const int out = ::mkstemp(outName);
        const int err = ::mkstemp(errName);
        if (savedOut_ < 0 || savedErr_ < 0 || out < 0 || err < 0) {
            throw std::runtime_error("cannot capture the standard streams");
        }
        outPath_ = outName;
        errPath_ = errName;
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::close(out);
        ::close(err);
    }
    // Descriptors 1 and 2 get their old targets back before the files are removed, so later test
    // output goes where it went before.
    ~CapturedStreams()
    {
        ::dup2(savedOut_, 1);
        ::dup2(savedErr_, 2);
        ::close(savedOut_);
        ::close(savedErr_);
        fs::remove(outPath_);
        fs::remove(errPath_);
    }
    CapturedStreams(const CapturedStreams&) = delete;
    CapturedStreams& operator=(const CapturedStreams&) = delete;
    std::string out() const { return readWhole(outPath_); }
    std::string err() const { return readWhole(errPath_); }

private:
    int savedOut_ = -1;
    int savedErr_ = -1;
    fs::path outPath_;
    fs::path errPath_;
};

}  // namespace

InProcessResult runInProcess(const fs::path& directory, const std::vector<std::string>& args, const std::string& keys,
                             std::optional<FaultPlan> fault)
{
    const fs::path home = fs::current_path();
    fs::current_path(directory);
    const std::set<int> before = openDescriptors();
    InProcessResult result;
    {
        CapturedStreams streams;
        const InProcessEnd end = runCtlxInProcess(args, keys, fault);
        result.status = end.status;
        result.transcript = end.transcript;
        result.plannedCalls = end.plannedCalls;
        // Read inside the block, because the destructor of `streams` removes both files.
        result.out = streams.out();
        result.err = streams.err();
    }
    for (const int fd : openDescriptors()) {
        if (before.count(fd) == 0) {
            ::close(fd);
        }
    }
    fs::current_path(home);
    return result;
}

}  // namespace ctlx::testing
