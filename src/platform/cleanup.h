// platform/cleanup: the files a run is writing under names of its own, which an interrupt must
// remove before the program ends. The run's file set holds each output here from the moment it
// exists until it has been renamed onto the user's name or removed.
#pragma once

#include <signal.h>

#include <array>
#include <cstddef>
#include <string>

#include "platform/files.h"

namespace ctlx {

// A join that feeds a conversion writes two at once (the work file and the temporary target), and
// a split holds every part until the last is complete: a set never has more parts than a name's
// last character can be stepped (fewer than 256), and a few more slots leave room.
constexpr std::size_t cleanupCapacity = 8 + 256;

// The slot now holding the file made, or -1 when none is free or the path is too long for one
// (the caller then must not keep the file).
int holdForCleanup(const FreshFile& made);
void releaseCleanup(int slot);
void releaseAllCleanup();

// For the signal handler: unlinks every held path that still leads to the file made there (a name
// is never removed for itself alone). Async-signal-safe.
void removeHeldFiles();

// The signals whose default action ends the process. Each, unless the program was started with
// it ignored, removes what the run is writing and ends it with 128 + the signal's number. SIGXFSZ
// is not among them: it is ignored, so that a write past the file size limit fails as "File too
// large" and is reported as any failed write.
// clang-format off
constexpr std::array<int, 11> endingSignals{
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU,
};
// clang-format on
void addEndingSignals(sigset_t& set);

// While one of these lives the ending signals wait, so that a file is never on disk without the
// handler knowing it, nor held after it was renamed onto a user's name.
class InterruptsDeferred {
public:
    InterruptsDeferred();
    ~InterruptsDeferred();
    InterruptsDeferred(const InterruptsDeferred&) = delete;
    InterruptsDeferred& operator=(const InterruptsDeferred&) = delete;

private:
    sigset_t previous_{};
};

}  // namespace ctlx
