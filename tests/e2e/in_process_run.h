// Test support: a whole run of ctlx inside the test process, so that a fault plan of the file layer
// reaches it. Standard output and error are captured; the streams a run leaves open are closed.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/run_ctlx.h"
#include "platform/files.h"
#include "support/fault_plan.h"

namespace ctlx::testing {

struct InProcessResult {
    int status = -1;
    std::string out;
    std::string err;
    std::string transcript;
    int plannedCalls = 0;  // the calls of the fault plan's kind that the run made, up to its nth
};

InProcessResult runInProcess(const std::filesystem::path& directory, const std::vector<std::string>& args,
                             const std::string& keys = "", std::optional<FaultPlan> fault = std::nullopt);

}  // namespace ctlx::testing
