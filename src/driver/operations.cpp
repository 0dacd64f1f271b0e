// The operations that the command rows carry: each does its command's job once the report has let
// it. The conversion's target and the joined image are committed here, once complete, before any
// outcome is shown; the split's parts, which only go together, are committed by the split through
// the file set once the last is written.
#include <optional>
#include <string>

#include "convert/convert.h"
#include "driver/driver.h"
#include "platform/names.h"

namespace ctlx {
namespace {

using Step = std::optional<RunEnd>;

// The join of the run's set: its parts read through the source, the joined image left in the work
// file, made beside the target. Under /J the work file is to become the target; under /C and /F
// it is only read, and goes at the end.
JoinJob joinJobOf(RunState& run)
{
    return JoinJob{.source = run.source,
                   .work = run.work,
                   .layout = run.layout,
                   .cartridge = run.cartridge,
                   .sourcePieces = run.sourcePieces,
                   .files = run.files,
                   .targetName = run.args.size() > 3 ? run.args[3] : std::string(),
                   .copyBuffer = run.copyBuffer,
                   .window = {.language = run.language},
                   .joinRequested = commandIs(run, Command::join),
                   .diskWaitState = detectFloppy(run.sourcePieces)};
}

// An operation that stopped short: a failure of reading or writing is told below the window; a
// work file that could not be made, where the screen was left; a split part that could not be
// created, as the screen has said.
Step stoppedShort(const OperationResult& result)
{
    switch (result.failure) {
    case OperationFailure::none: return std::nullopt;
    case OperationFailure::readOrWrite: return failureEnd(result.message);
    case OperationFailure::workFile: return RunEnd{EndKind::stopped, result.message};
    case OperationFailure::partNotCreated: return RunEnd{EndKind::notDone, {}, result.message};
    }
    return std::nullopt;
}

// A join given up: a refused set says why; a set with a part missing has shown it on the screen,
// and standard error names the part too.
RunEnd joinGivenUp(const RunState& run, const JoinResult& joined)
{
    if (!joined.message.empty()) {
        return RunEnd{EndKind::joinRefused, joined.message};
    }
    if (joined.outcome == JoinOutcome::notNeeded) {
        return RunEnd{
            EndKind::notDone,
            {},
            namedMessage(typedSpelling(run.sourcePath), "one whole image, not a part of a set; nothing to join")};
    }
    return RunEnd{EndKind::notDone,
                  {},
                  namedMessage(typedSpelling(joined.missingPart),
                               "not found: a part of the set is missing, so nothing was joined")};
}

// The conversion of the image, the source's or the one a join just gave, into the target.
Step convertInto(RunState& run, FileHandle& image, JoinOutcome joined)
{
    ConvertJob job{.source = image,
                   .target = run.target,
                   .layout = run.layout,
                   .cartridge = run.cartridge,
                   .window = {.language = run.language},
                   .joinFinished = joined == JoinOutcome::joined};
    if (Step end = stoppedShort(convertImage(job))) {
        return end;
    }
    const IoStatus committed = run.files.commitOutput(run.target);
    if (!committed.ok) {
        return failureEnd(committed.message);
    }
    return std::nullopt;
}

}  // namespace

IoStatus commitJoinedImage(JoinJob& join, JoinOutcome outcome)
{
    if (outcome != JoinOutcome::joined) {
        return isOpen(join.work) ? join.files.discardOutput(join.work) : IoStatus{};
    }
    IoStatus status = rewriteJoinedHeader(join);
    if (!status.ok) {
        addFailure(status, join.files.discardOutput(join.work));
        return status;
    }
    return join.files.commitOutput(join.work);
}

// A set is joined first; a conversion of a set whose join gave up does not run.
Step runConversion(RunState& run)
{
    JoinJob join = joinJobOf(run);
    const JoinResult joined = joinImage(join);
    if (Step end = stoppedShort(joined)) {
        return end;
    }
    switch (joined.outcome) {
    case JoinOutcome::joined: return convertInto(run, run.work, joined.outcome);
    case JoinOutcome::notNeeded: return convertInto(run, run.source, joined.outcome);
    case JoinOutcome::gaveUp: return joinGivenUp(run, joined);
    }
    return std::nullopt;
}

// The outcome line comes once the outputs are settled: it says what the target now holds.
Step runJoin(RunState& run)
{
    JoinJob join = joinJobOf(run);
    const JoinResult joined = joinImage(join);
    if (Step end = stoppedShort(joined)) {
        return end;
    }
    const IoStatus committed = commitJoinedImage(join, joined.outcome);
    if (!committed.ok) {
        return failureEnd(committed.message);
    }
    showJoinOutcome(join.window, outcomeLineOf(joined.outcome));
    if (joined.outcome != JoinOutcome::joined) {
        return joinGivenUp(run, joined);
    }
    return std::nullopt;
}

// A set is never split.
Step runSplit(RunState& run)
{
    if (run.layout.multiFile) {
        return RunEnd{EndKind::notDone,
                      {},
                      namedMessage(typedSpelling(run.sourcePath),
                                   "a part of a set, which is not split; join the set first (/J)")};
    }
    SplitJob split{.source = run.source,
                   .target = run.target,
                   .layout = run.layout,
                   .cartridge = run.cartridge,
                   .targetPieces = run.targetPieces,
                   .files = run.files,
                   .sourcePath = run.sourcePath,
                   .window = {.language = run.language},
                   .splitMbit = run.splitMbit};
    return stoppedShort(splitImage(split));
}

Step runNothingMore(RunState&)
{
    return std::nullopt;
}

}  // namespace ctlx
