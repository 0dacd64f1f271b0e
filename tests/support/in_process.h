// Test support shared by the tests and the fuzzers: one whole run of ctlx inside the calling
// process, its end thrown back to the caller instead of ending the process. The platform is made
// fresh for it by resetPlatformState (platform/platform_state.h), which the fuzzers call too.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/fault_plan.h"

namespace ctlx::testing {

// For tests that count something from the run's own first step on (the allocations it makes): called
// right before the run starts and as soon as it has ended, however it ended.
struct RunBoundaries {
    void (*started)() = nullptr;
    void (*ended)() = nullptr;
};
void setRunBoundaries(RunBoundaries boundaries);

struct InProcessEnd {
    int status = -1;
    std::string transcript;  // the screen as a run in the other mode leaves it
    int plannedCalls = 0;    // the calls of the fault plan's kind that the run made, up to its nth
};

// Runs ctlx on the words after its own name with the keys scripted and the clock manual, in the
// other output mode, with the file layer's fault plan (if any) counting from the run's first call.
// The standard streams and the working directory are the caller's to set.
InProcessEnd runCtlxInProcess(const std::vector<std::string>& words, const std::string& keys,
                              std::optional<FaultPlan> fault = std::nullopt);

}  // namespace ctlx::testing
