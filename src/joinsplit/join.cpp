#include "joinsplit/join_state.h"
#include "joinsplit/joinsplit.h"

#include <algorithm>
#include <string_view>

#include "image/block_copy.h"
#include "image/copier_header.h"
#include "platform/file_io.h"
#include "platform/file_sets.h"
#include "platform/heap.h"
#include "platform/path_pieces.h"

namespace ctlx {
namespace {

using namespace joining;

// An SWC-family source without an extension still needs a last character to step.
constexpr std::string_view blankExtension = ". ";

enum class JoinStep { copying, stepping, prompting, finished, givenUp };

struct StepResult {
    Status status;
    JoinStep next = JoinStep::givenUp;
};

StepResult copySwcPart(JoinState& job)
{
    letGo(job.source);
    if (Status opened = openFile(job.source, job.partName, OpenMode::read); !opened) {
        if (!isAbsence(opened.failure())) {
            return {partOpenFailure(job, opened), JoinStep::givenUp};  // there, but refused or failing
        }
        if (job.diskWaitState == DiskWaitState::off) {
            return {{}, JoinStep::givenUp};
        }
        job.diskWaitState = DiskWaitState::retrying;
        return {{}, JoinStep::stepping};
    }
    if (Status status = copyLaterPart(job, job.layout.headerLength); !status) {
        return {status, JoinStep::givenUp};
    }
    if (job.diskWaitState == DiskWaitState::retrying) {
        job.diskWaitState = DiskWaitState::armed;
    }
    return {{}, copier::saysMorePartsFollow(job.lastPartHeader) ? JoinStep::stepping : JoinStep::finished};
}

// A name being retried is listed again as it stands; otherwise the next one is formed.
StepResult stepToNextSwcPart(JoinState& job)
{
    if (job.diskWaitState != DiskWaitState::retrying) {
        const std::string current = job.partName;
        if (!stepPiece(job.sourcePieces.ext, StepDirection::forward)) {
            return {unsteppableName(current, job.sourcePieces.ext), JoinStep::givenUp};
        }
        job.partName = joinPath(job.sourcePieces);
    }
    showListItem(job.window, job.partName, joinListPauseMs);
    Status opened = openFile(job.source, job.partName, OpenMode::read);
    if (opened) {
        return {{}, JoinStep::copying};
    }
    if (!isAbsence(opened.failure())) {
        return {partOpenFailure(job, opened), JoinStep::givenUp};
    }
    return {{}, job.diskWaitState == DiskWaitState::off ? JoinStep::givenUp : JoinStep::prompting};
}

StepResult promptForSwcPart(JoinState& job)
{
    ++job.promptsShown;
    const PromptOutcome outcome = promptForDisk(job.window, job.partName, job.diskWaitState, job.promptCount);
    return {{}, outcome == PromptOutcome::giveUp ? JoinStep::givenUp : JoinStep::copying};
}

// Copying, stepping and prompting until the last part says no more follow or a part is given up.
Status runSwcJoinLoop(JoinState& job)
{
    JoinStep step = JoinStep::copying;
    for (;;) {
        StepResult result;
        switch (step) {
        case JoinStep::copying: result = copySwcPart(job); break;
        case JoinStep::stepping: result = stepToNextSwcPart(job); break;
        case JoinStep::prompting: result = promptForSwcPart(job); break;
        case JoinStep::finished: return finishJoin(job);
        case JoinStep::givenUp: return giveUpJoin(job);
        }
        if (!result.status) {
            return endJoinLoop(job, result.status);
        }
        step = result.next;
    }
}

Status joinSwcImage(JoinState& job)
{
    if (job.sourcePieces.ext.empty()) {
        job.sourcePieces.ext = blankExtension;
    }
    if (Status status = openJoin(job); !status) {
        return status;
    }
    if (Status first = checkFirstPart(job); !first) {
        return refuseJoin(job, std::move(first));
    }
    if (Status probed = probePart(job.work, job.partName); !probed) {
        if (!isAbsence(probed.failure())) {
            return endJoinLoop(job, partOpenFailure(job, probed));
        }
        if (job.diskWaitState == DiskWaitState::off) {
            return giveUpJoin(job);
        }
    }
    if (Status status = createWorkFile(job); !status) {
        return status;
    }
    job.lastPartHeader = heapAllocate(static_cast<std::size_t>(job.layout.headerLength));
    if (Status status = copyFirstPart(job); !status) {
        return abandonJoin(job, status);
    }
    job.promptCount = 0;
    return runSwcJoinLoop(job);
}

// MGD-family parts carry no header: the join takes every name that opens, in turn, and the first
// name that does not is its normal end.
Status runMgdJoinLoop(JoinState& job)
{
    for (;;) {
        // The set is whole once it holds what the header says: a file that only happens to follow
        // in name is no part of it.
        if (holdsDenotedSize(job.joinedData, job.cartridge.reading.romSizeCode)) {
            return finishJoin(job);
        }
        if (!job.shortPart.empty()) {
            return refuseJoin(job, refusal(job.shortPart, unevenPartRefusal(job.layout), FailureKind::setRefused));
        }
        letGo(job.source);
        // The name opened a moment ago: failing now is a failure, not the end of the set.
        if (Status opened = openFile(job.source, job.partName, OpenMode::read); !opened) {
            return abandonJoin(job, opened);
        }
        if (Status status = copyLaterPart(job, 0); !status) {
            return endJoinLoop(job, status);
        }
        // A name that cannot be formed is a part no file can be, as much as one that does not open:
        // the set ended with the part before it (so a set up to GAME9 joins as the split made it).
        if (!stepPiece(job.sourcePieces.name, StepDirection::forward)) {
            return finishJoin(job);
        }
        job.partName = joinPath(job.sourcePieces);
        showListItem(job.window, job.partName, joinListPauseMs);
        if (Status opened = openFile(job.source, job.partName, OpenMode::read); !opened) {
            // Only a part that is not there ends the set; one there but refused or failing must
            // not pass for its end.
            return isAbsence(opened.failure()) ? finishJoin(job) : endJoinLoop(job, partOpenFailure(job, opened));
        }
    }
}

Status joinMgdImage(JoinState& job)
{
    if (Status status = openJoin(job); !status) {
        return status;
    }
    if (Status first = checkFirstPart(job); !first) {
        return refuseJoin(job, std::move(first));
    }
    if (Status probed = probePart(job.work, job.partName); !probed) {
        return isAbsence(probed.failure()) ? giveUpJoin(job) : endJoinLoop(job, partOpenFailure(job, probed));
    }
    if (Status status = createWorkFile(job); !status) {
        return status;
    }
    if (Status status = copyFirstPart(job); !status) {
        return abandonJoin(job, status);
    }
    return runMgdJoinLoop(job);
}

JoinOutcome joinOutcome(const JoinState& job)
{
    const bool lastPartEndsSet = !job.layout.isSwcFamily || !copier::saysMorePartsFollow(job.lastPartHeader);
    if (job.joinFinished && !job.joinIncomplete && lastPartEndsSet) {
        return JoinOutcome::joined;
    }
    return JoinOutcome::gaveUp;
}

Status joinFamily(JoinState& job)
{
    return job.layout.isSwcFamily ? joinSwcImage(job) : joinMgdImage(job);
}

}  // namespace

JoinResult joinImage(JoinJob& given)
{
    if (!given.layout.multiFile) {
        return {.layout = given.layout, .diskWaitState = given.diskWaitState};
    }
    JoinState job(given);
    JoinResult result{.status = joinFamily(job), .diskWaitState = job.diskWaitState, .promptsShown = job.promptsShown};
    result.outcome = result.status ? joinOutcome(job) : JoinOutcome::gaveUp;
    result.layout = job.layout;
    result.parts = std::move(job.joinedNames);
    result.lastName = std::move(job.partName);
    return result;
}

Status rewriteJoinedHeader(FileHandle& work, const ImageLayout& joined, const CartridgeInfo& cartridge)
{
    if (!joined.isSwcFamily) {
        return {};
    }
    const HeaderCandidate& reading = cartridge.reading;
    buildCopierHeader(joined.copierHeader, reading.romType, reading.mapMode, joined.sizeMbit,
                      FlagsByte::morePartsFlipped);
    const auto header = joined.copierHeader.first(std::min(copierHeaderSize, joined.copierHeader.size()));
    return writeAt(work, 0, header);
}

JoinOutcomeLine outcomeLineOf(JoinOutcome outcome)
{
    switch (outcome) {
    case JoinOutcome::joined: return JoinOutcomeLine::success;
    case JoinOutcome::gaveUp: return JoinOutcomeLine::failure;
    case JoinOutcome::notNeeded: break;
    }
    return JoinOutcomeLine::notNeeded;
}

}  // namespace ctlx
