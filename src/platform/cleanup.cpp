#include "platform/cleanup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>

#include "platform/platform_state.h"

namespace ctlx {
namespace {

// Fixed buffers, so that the handler only has to call lstat and unlink. The flags lie apart from the
// paths, so that clearing them all touches no page of a path that was never held.
struct HeldPath {
    std::array<char, 4096> path{};
    FileIdentity identity;
};
struct CleanupModule {
    std::array<volatile std::sig_atomic_t, cleanupCapacity> heldSet{};
    std::array<HeldPath, cleanupCapacity> held;
};
CleanupModule moduleState;

}  // namespace

int holdForCleanup(const FreshFile& made)
{
    const std::string& hostPath = made.hostPath;
    if (hostPath.empty() || hostPath.size() >= moduleState.held[0].path.size()) {
        return -1;
    }
    for (std::size_t slot = 0; slot < moduleState.held.size(); ++slot) {
        if (moduleState.heldSet[slot] == 0) {
            std::memcpy(moduleState.held[slot].path.data(), hostPath.c_str(), hostPath.size() + 1);
            moduleState.held[slot].identity = made.identity;
            moduleState.heldSet[slot] = 1;
            return static_cast<int>(slot);
        }
    }
    return -1;
}

void releaseCleanup(int slot)
{
    if (slot >= 0 && static_cast<std::size_t>(slot) < moduleState.held.size()) {
        moduleState.heldSet[static_cast<std::size_t>(slot)] = 0;
    }
}

void releaseAllCleanup()
{
    for (volatile std::sig_atomic_t& set : moduleState.heldSet) {
        set = 0;
    }
}

// A slot not set holds nothing: its old path is never looked at again.
void resetCleanupState()
{
    releaseAllCleanup();
}

void removeHeldFiles()
{
    for (std::size_t slot = 0; slot < moduleState.held.size(); ++slot) {
        const HeldPath& entry = moduleState.held[slot];
        struct stat info {};
        if (moduleState.heldSet[slot] != 0 && ::lstat(entry.path.data(), &info) == 0 &&
            static_cast<std::uint64_t>(info.st_dev) == entry.identity.device &&
            static_cast<std::uint64_t>(info.st_ino) == entry.identity.inode) {
            ::unlink(entry.path.data());
        }
    }
}

void addEndingSignals(sigset_t& set)
{
    for (const int signalNumber : endingSignals) {
        sigaddset(&set, signalNumber);
    }
}

InterruptsDeferred::InterruptsDeferred()
{
    sigset_t blocked;
    sigemptyset(&blocked);
    addEndingSignals(blocked);
    sigprocmask(SIG_BLOCK, &blocked, &previous_);
}

InterruptsDeferred::~InterruptsDeferred()
{
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace ctlx
