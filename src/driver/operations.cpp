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

// The join's outcome on the window, in the one place it is drawn: a /J run says how it ended once
// its outputs are settled; a conversion says so only of a set it cannot convert.
void showJoinEnd(JoinJob& join, const JoinResult& joined)
{
    if (join.joinRequested) {
        showJoinOutcome(join.window, outcomeLineOf(joined.outcome));
    } else if (joined.status.kind() == FailureKind::setRefused) {
        showJoinOutcome(join.window, JoinOutcomeLine::failure);
    }
}

// A join given up: a refused set says why; a set with a part missing has shown it on the screen,
// and standard error names the part too.
RunEnd joinGivenUp(const RunState& run, const JoinResult& joined)
{
    if (!joined.status) {
        return failureEnd(joined.status);
    }
    if (joined.outcome == JoinOutcome::notNeeded) {
        return RunEnd{
            EndKind::notDone,
            {},
            namedMessage(typedSpelling(run.sourcePath), "one whole image, not a part of a set; nothing to join")};
    }
    return RunEnd{
        EndKind::notDone,
        {},
        namedMessage(typedSpelling(joined.lastName), "not found: a part of the set is missing, so nothing was joined")};
}

// A join that failed rather than gave up: a set refused is given up, and told as the join's end.
bool stoppedShort(const JoinResult& joined)
{
    return !joined.status && joined.status.kind() != FailureKind::setRefused;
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
    if (Status converted = convertImage(job); !converted) {
        return failureEnd(converted);
    }
    if (Status committed = run.files.commitOutput(run.target); !committed) {
        return failureEnd(committed);
    }
    return std::nullopt;
}

// The join of the run's set: the run goes on with the joined image's layout.
JoinResult joinRunSet(RunState& run, JoinJob& join)
{
    JoinResult joined = joinImage(join);
    run.layout = joined.layout;
    return joined;
}

}  // namespace

Status commitJoinedImage(FileHandle& work, RunFiles& files, const JoinResult& joined, const CartridgeInfo& cartridge)
{
    if (joined.outcome != JoinOutcome::joined) {
        return isOpen(work) ? files.discardOutput(work) : Status{};
    }
    if (Status status = rewriteJoinedHeader(work, joined.layout, cartridge); !status) {
        status.alsoFailed(files.discardOutput(work));
        return status;
    }
    return files.commitOutput(work);
}

// A set is joined first; a conversion of a set whose join gave up does not run.
Step runConversion(RunState& run)
{
    JoinJob join = joinJobOf(run);
    const JoinResult joined = joinRunSet(run, join);
    showJoinEnd(join, joined);
    if (stoppedShort(joined)) {
        return failureEnd(joined.status);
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
    const JoinResult joined = joinRunSet(run, join);
    if (stoppedShort(joined)) {
        return failureEnd(joined.status);
    }
    if (Status committed = commitJoinedImage(run.work, run.files, joined, run.cartridge); !committed) {
        return failureEnd(committed);
    }
    showJoinEnd(join, joined);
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
    if (Status splitDone = splitImage(split); !splitDone) {
        return failureEnd(splitDone);
    }
    return std::nullopt;
}

Step runNothingMore(RunState&)
{
    return std::nullopt;
}

}  // namespace ctlx
