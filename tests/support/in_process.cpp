#include "support/in_process.h"

#include <optional>

#include "driver/driver.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/platform_state.h"
#include "platform/terminal.h"
#include "support/fault_plan.h"
#include "support/manual_clock.h"
#include "support/process_calls.h"
#include "support/scripted_keys.h"

namespace ctlx::testing {
namespace {

RunBoundaries runBoundaries;

void callIfSet(void (*hook)())
{
    if (hook != nullptr) {
        hook();
    }
}

}  // namespace

void setRunBoundaries(RunBoundaries boundaries)
{
    runBoundaries = boundaries;
}

InProcessEnd runCtlxInProcess(const std::vector<std::string>& words, const std::string& keys,
                              std::optional<FaultPlan> fault)
{
    resetPlatformState();
    throwAtProgramEnd();
    takeOutputMode(OutputMode::transcript);
    useScriptedKeys();
    keyScript().keys.assign(keys.begin(), keys.end());
    useManualClock();

    // All the strings are in place before pointers to them are taken, since a growing vector would
    // move them.
    std::vector<std::string> arguments{"ctlx"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    InProcessEnd end;
    // Set last, so that the set-up above is not counted.
    setFaultPlan(fault);
    try {
        callIfSet(runBoundaries.started);
        end.status = runCtlx(static_cast<int>(arguments.size()), argv.data());
        callIfSet(runBoundaries.ended);
        end.transcript = renderTranscript();
    } catch (const ProgramEnded& ended) {
        // A run ends either by returning or by this exception, so the hook is called on both ways.
        callIfSet(runBoundaries.ended);
        end.status = ended.status;
        end.transcript = ended.transcript;
    }
    end.plannedCalls = faultPlanCallsCounted();
    setFaultPlan(std::nullopt);
    restoreProcessCalls();
    return end;
}

}  // namespace ctlx::testing
