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

// The first part is copied with its whole 512-byte copier header, whatever its header length.
constexpr std::size_t firstPartHeaderBytes = copierHeaderSize;

// An SWC-family source without an extension still needs a last character to step.
constexpr std::string_view blankExtension = ". ";

enum class JoinStep { copying, stepping, prompting, finished, givenUp };

struct StepResult {
    IoStatus status;
    JoinStep next = JoinStep::givenUp;
};

// A failed join leaves no half-joined work file behind; the parts themselves are only read.
IoStatus abandonJoin(JoinJob& job, IoStatus failure)
{
    if (job.workCreated) {
        addFailure(failure, job.files.discardOutput(job.work));
        job.workCreated = false;
    }
    return failure;
}

bool probePart(FileHandle& probe, const std::string& partName)
{
    if (!openFile(probe, partName, OpenMode::read)) {
        return false;
    }
    closeFile(probe);
    return true;
}

// The opening line names the first part and the second; the pieces are left on the second.
IoStatus openJoin(JoinJob& job)
{
    std::string& piece = numberedPiece(job.sourcePieces, job.layout.isSwcFamily);
    const std::string firstPart = joinPath(job.sourcePieces);
    const std::string firstPiece = piece;
    job.joinedNames.assign(1, firstPart);
    if (!stepPiece(piece, StepDirection::forward)) {
        return {false, unsteppableNameMessage(firstPart, piece)};
    }
    const std::string secondPiece = piece;
    job.partName = joinPath(job.sourcePieces);
    // Put back as it was rather than stepped back, which a first name ending in a byte that no
    // step may give would refuse.
    piece = firstPiece;
    showJoinOpening(job.window, job.sourcePieces, job.partName);
    piece = secondPiece;
    return {};
}

// The work file lies beside the target: under /J it becomes the target, under /C and /F it is the
// conversion's source and goes at the end.
IoStatus createWorkFile(JoinJob& job)
{
    const std::string finalName = job.joinRequested ? job.targetName : std::string();
    if (!job.files.createOutput(job.work, job.targetName, finalName)) {
        job.workOpenFailed = true;
        return {false, "Temp File Open Error!!: " + lastFailureOf(job.work.name)};
    }
    job.workCreated = true;
    job.work.name = job.targetName;  // what the user asked for is what a message about it names
    return {};
}

IoStatus tooLarge(const std::string& name, const char* what)
{
    return {false, namedMessage(name, std::string(what) + " 1 GiB or larger, too large for a cartridge image")};
}

IoStatus copyChunk(FileHandle& from, FileHandle& to, std::span<std::uint8_t> chunk)
{
    if (!readExact(from, chunk)) {
        return fileFailure(from.name);
    }
    if (!writeAll(to, chunk)) {
        return fileFailure(to.name);
    }
    return {};
}

// The first part goes in as the later parts do, through the block copier: in the SWC family its
// whole 512-byte copier header first, read and written as it stands, then its whole blocks from
// just after the header (the MGD family from the start of the file).
IoStatus copyFirstPart(JoinJob& job)
{
    std::int32_t baseOffset = 0;
    if (job.layout.isSwcFamily) {
        if (!seekFile(job.source, 0)) {
            return fileFailure(job.source.name);
        }
        IoStatus status = copyChunk(job.source, job.work, job.copyBuffer.first(firstPartHeaderBytes));
        if (!status.ok) {
            return status;
        }
        job.joinedSize += static_cast<std::int64_t>(firstPartHeaderBytes);
        baseOffset = static_cast<std::int32_t>(firstPartHeaderBytes);
    }
    const int blocks = job.layout.blockCount + tailBlockCount(job.layout);
    if (IoStatus status = copyBlocks(job.source, job.work, baseOffset, blocks); !status.ok) {
        return status;
    }
    job.joinedSize += static_cast<std::int64_t>(blocks) * blockSize;
    job.joinedData += static_cast<std::int64_t>(blocks) * blockSize;
    return {};
}

IoStatus refusePart(JoinJob& job, const std::string& reason)
{
    job.refusal = namedMessage(job.partName, reason);
    return {false, job.refusal};
}

// The set is cut in equal pieces of whole Mbit, the last maybe smaller: a first part with bytes
// past its whole blocks, or blocks past its whole Mbit, was never cut that way, and the parts
// after it would land at the wrong place in the image.
IoStatus checkFirstPart(JoinJob& job)
{
    if (const std::string why = firstPartRefusal(job.layout); !why.empty()) {
        job.refusal = namedMessage(job.joinedNames.front(), why);
    }
    return {job.refusal.empty(), job.refusal};
}

// A later part that is there but did not open: a device, a FIFO or a socket under the part's name
// is refused as a part of the set, as much as one that opened and proved to be no regular file;
// any other failure is the system's.
IoStatus partOpenFailure(JoinJob& job)
{
    return lastFailureIsNotRegular() ? refusePart(job, lastErrorText()) : fileFailure(job.partName);
}

// SWC family: the part's own copier header gives the size of its data, and only the last part may
// hold other than the first.
IoStatus checkPartHeader(JoinJob& job, std::int64_t data)
{
    if (const std::string why = swcPartHeaderRefusal(job.layout, job.lastPartHeader, data); !why.empty()) {
        return refusePart(job, why);
    }
    return {};
}

// A later part, already open as source: its whole blocks past baseOffset are appended to the work
// file once it is admitted as a whole, new part of the set (a device or a second name of a part
// already joined adds bytes that were never part of the image; a part larger than the first is not
// of this set, which is cut in equal pieces, the last maybe smaller). In the SWC family its header
// is kept, since its more-parts bit decides whether to go on.
IoStatus copyLaterPart(JoinJob& job, std::int32_t baseOffset)
{
    if (!isRegularFile(job.source)) {
        return refusePart(job, "not a regular file");
    }
    if (job.files.isKnownInput(job.source)) {
        return refusePart(job, "already in the set under another name");
    }
    IoStatus admitted = job.files.admitInput(job.source);
    if (!admitted.ok) {
        return admitted;
    }
    const std::int64_t size = measureFile(job.source);
    if (size < 0) {
        return fileFailure(job.partName);
    }
    // The part's block count is a 16-bit number, and so is the joined image's.
    if (size > largestImageSize) {
        return tooLarge(job.partName, "the file is");
    }
    // A part cut short, or with bytes added, would shift every part after it: the data are whole
    // blocks, and no more whole Mbit than the first part holds (the last part of a split image
    // whose size was not whole Mbit carries the blocks past its last whole Mbit as well).
    if (const std::string why = partShapeRefusal(job.layout, size, baseOffset); !why.empty()) {
        return refusePart(job, why);
    }
    const std::int64_t data = size - baseOffset;
    const std::int64_t partBytes = data;
    if (job.joinedSize + partBytes > largestImageSize) {
        return tooLarge(job.targetName, "the joined image would be");
    }
    const auto partBlocks = static_cast<std::int16_t>(data / blockSize);
    if (job.layout.isSwcFamily) {
        if (!readExact(job.source, job.lastPartHeader)) {
            return fileFailure(job.partName);
        }
        if (IoStatus checked = checkPartHeader(job, data); !checked.ok) {
            return checked;
        }
    } else if (data != firstPartData(job.layout)) {
        job.shortPart = job.partName;
    }
    IoStatus status = copyBlocks(job.source, job.work, baseOffset, partBlocks);
    if (!status.ok) {
        return status;
    }
    job.joinedSize += partBytes;
    job.joinedData += partBytes;
    job.joinedNames.push_back(job.partName);
    if (!closeFile(job.source)) {
        return fileFailure(job.partName);
    }
    return {};
}

// From now on the joined image is what the run goes on with; its header length stays the first
// part's. The work file stays open as it was made (for reading and writing), so no other file can
// slip in under its name.
IoStatus measureJoinedImage(JoinJob& job)
{
    closeFile(job.source);
    const std::int64_t size = measureFile(job.work);
    if (size < 0) {
        return fileFailure(job.work.name);
    }
    const std::int32_t headerLength = job.layout.headerLength;
    measureImage(static_cast<std::int32_t>(size), job.layout);
    job.layout.headerLength = headerLength;
    return {};
}

// A set too small for what its internal header says is not the whole image: a part is missing,
// cut short or out of order. Codes that denote no real cartridge size tell nothing.
IoStatus checkJoinedSize(JoinJob& job)
{
    const std::string why = joinedSizeRefusal(job.joinedData, job.cartridge.reading.romSizeCode);
    if (why.empty()) {
        return {};
    }
    job.refusal = namedMessage(job.joinedNames.front(), why);
    return {false, job.refusal};
}

// The join was refused: nothing joined is kept, and the screen says the join failed, as it does
// for a join that gave up on a part.
IoStatus refuseJoin(JoinJob& job)
{
    IoStatus status = abandonJoin(job, {});
    job.joinIncomplete = true;
    showSeparator(job.window);
    if (!job.joinRequested) {
        showJoinOutcome(job.window, JoinOutcomeLine::failure);
    }
    return status;
}

IoStatus endJoinLoop(JoinJob& job, IoStatus failure)
{
    return job.refusal.empty() ? abandonJoin(job, failure) : refuseJoin(job);
}

IoStatus finishJoin(JoinJob& job)
{
    if (!checkJoinedSize(job).ok) {
        return refuseJoin(job);
    }
    showJoinedList(job.window, job.joinedNames);
    IoStatus status = measureJoinedImage(job);
    if (!status.ok) {
        return abandonJoin(job, status);
    }
    job.joinFinished = true;
    return {};
}

// What was joined so far stays in the work file; no conversion may run on a partial image.
IoStatus giveUpJoin(JoinJob& job)
{
    if (job.workCreated) {
        IoStatus status = measureJoinedImage(job);
        if (!status.ok) {
            return abandonJoin(job, status);
        }
    }
    job.joinIncomplete = true;
    showSkipNotice(job.window, job.partName);
    if (job.joinRequested) {
        showSeparator(job.window);
    }
    return {};
}

StepResult copySwcPart(JoinJob& job)
{
    closeFile(job.source);
    if (!openFile(job.source, job.partName, OpenMode::read)) {
        if (!lastFailureIsAbsence()) {
            return {partOpenFailure(job), JoinStep::givenUp};  // there, but refused or failing
        }
        if (job.diskWaitState == DiskWaitState::off) {
            return {{}, JoinStep::givenUp};
        }
        job.diskWaitState = DiskWaitState::retrying;
        return {{}, JoinStep::stepping};
    }
    IoStatus status = copyLaterPart(job, job.layout.headerLength);
    if (!status.ok) {
        return {status, JoinStep::givenUp};
    }
    if (job.diskWaitState == DiskWaitState::retrying) {
        job.diskWaitState = DiskWaitState::armed;
    }
    return {{}, copier::saysMorePartsFollow(job.lastPartHeader) ? JoinStep::stepping : JoinStep::finished};
}

// A name being retried is listed again as it stands; otherwise the next one is formed.
StepResult stepToNextSwcPart(JoinJob& job)
{
    if (job.diskWaitState != DiskWaitState::retrying) {
        const std::string current = job.partName;
        if (!stepPiece(job.sourcePieces.ext, StepDirection::forward)) {
            return {{false, unsteppableNameMessage(current, job.sourcePieces.ext)}, JoinStep::givenUp};
        }
        job.partName = joinPath(job.sourcePieces);
    }
    showListItem(job.window, job.partName, joinListPauseMs);
    if (openFile(job.source, job.partName, OpenMode::read)) {
        return {{}, JoinStep::copying};
    }
    if (!lastFailureIsAbsence()) {
        return {partOpenFailure(job), JoinStep::givenUp};
    }
    return {{}, job.diskWaitState == DiskWaitState::off ? JoinStep::givenUp : JoinStep::prompting};
}

StepResult promptForSwcPart(JoinJob& job)
{
    ++job.promptsShown;
    const PromptOutcome outcome = promptForDisk(job.window, job.partName, job.diskWaitState, job.promptCount);
    return {{}, outcome == PromptOutcome::giveUp ? JoinStep::givenUp : JoinStep::copying};
}

// Copying, stepping and prompting until the last part says no more follow or a part is given up.
IoStatus runSwcJoinLoop(JoinJob& job)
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
        if (!result.status.ok) {
            return endJoinLoop(job, result.status);
        }
        step = result.next;
    }
}

IoStatus joinSwcImage(JoinJob& job)
{
    if (job.sourcePieces.ext.empty()) {
        job.sourcePieces.ext = blankExtension;
    }
    IoStatus status = openJoin(job);
    if (!status.ok) {
        return status;
    }
    if (!checkFirstPart(job).ok) {
        return refuseJoin(job);
    }
    if (!probePart(job.work, job.partName)) {
        if (!lastFailureIsAbsence()) {
            return endJoinLoop(job, partOpenFailure(job));
        }
        if (job.diskWaitState == DiskWaitState::off) {
            return giveUpJoin(job);
        }
    }
    status = createWorkFile(job);
    if (!status.ok) {
        return status;
    }
    job.lastPartHeader = heapAllocate(static_cast<std::size_t>(job.layout.headerLength));
    status = copyFirstPart(job);
    if (!status.ok) {
        return abandonJoin(job, status);
    }
    job.promptCount = 0;
    return runSwcJoinLoop(job);
}

// MGD-family parts carry no header: the join takes every name that opens, in turn, and the first
// name that does not is its normal end.
IoStatus runMgdJoinLoop(JoinJob& job)
{
    for (;;) {
        // The set is whole once it holds what the header says: a file that only happens to follow
        // in name is no part of it.
        if (holdsDenotedSize(job.joinedData, job.cartridge.reading.romSizeCode)) {
            return finishJoin(job);
        }
        if (!job.shortPart.empty()) {
            job.refusal = namedMessage(job.shortPart, unevenPartRefusal(job.layout));
            return refuseJoin(job);
        }
        closeFile(job.source);
        // The name opened a moment ago: failing now is a failure, not the end of the set.
        if (!openFile(job.source, job.partName, OpenMode::read)) {
            return abandonJoin(job, fileFailure(job.partName));
        }
        const IoStatus status = copyLaterPart(job, 0);
        if (!status.ok) {
            return endJoinLoop(job, status);
        }
        // A name that cannot be formed is a part no file can be, as much as one that does not open:
        // the set ended with the part before it (so a set up to GAME9 joins as the split made it).
        if (!stepPiece(job.sourcePieces.name, StepDirection::forward)) {
            return finishJoin(job);
        }
        job.partName = joinPath(job.sourcePieces);
        showListItem(job.window, job.partName, joinListPauseMs);
        if (!openFile(job.source, job.partName, OpenMode::read)) {
            // Only a part that is not there ends the set; one there but refused or failing must
            // not pass for its end.
            return lastFailureIsAbsence() ? finishJoin(job) : endJoinLoop(job, partOpenFailure(job));
        }
    }
}

IoStatus joinMgdImage(JoinJob& job)
{
    if (!seekFile(job.source, 0)) {
        return fileFailure(job.source.name);
    }
    IoStatus status = openJoin(job);
    if (!status.ok) {
        return status;
    }
    if (!checkFirstPart(job).ok) {
        return refuseJoin(job);
    }
    if (!probePart(job.work, job.partName)) {
        return lastFailureIsAbsence() ? giveUpJoin(job) : endJoinLoop(job, partOpenFailure(job));
    }
    status = createWorkFile(job);
    if (!status.ok) {
        return status;
    }
    status = copyFirstPart(job);
    if (!status.ok) {
        return abandonJoin(job, status);
    }
    return runMgdJoinLoop(job);
}

JoinOutcome joinOutcome(const JoinJob& job)
{
    const bool lastPartEndsSet = !job.layout.isSwcFamily || !copier::saysMorePartsFollow(job.lastPartHeader);
    if (job.joinFinished && !job.joinIncomplete && lastPartEndsSet) {
        return JoinOutcome::joined;
    }
    return JoinOutcome::gaveUp;
}

IoStatus joinFamily(JoinJob& job)
{
    return job.layout.isSwcFamily ? joinSwcImage(job) : joinMgdImage(job);
}

}  // namespace

JoinResult joinImage(JoinJob& job)
{
    if (!job.layout.multiFile) {
        return {};
    }
    const IoStatus status = joinFamily(job);
    if (!status.ok) {
        const OperationFailure failure =
            job.workOpenFailed ? OperationFailure::workFile : OperationFailure::readOrWrite;
        return {{failure, status.message}, JoinOutcome::gaveUp};
    }
    JoinResult result{{OperationFailure::none, job.refusal}, joinOutcome(job)};
    if (result.outcome == JoinOutcome::gaveUp && job.refusal.empty()) {
        result.missingPart = job.partName;
    }
    return result;
}

IoStatus rewriteJoinedHeader(JoinJob& job)
{
    if (!job.layout.isSwcFamily) {
        return {};
    }
    const HeaderCandidate& reading = job.cartridge.reading;
    buildCopierHeader(job.layout.copierHeader, reading.romType, reading.mapMode, job.layout.sizeMbit,
                      FlagsByte::morePartsFlipped);
    const auto header = job.layout.copierHeader.first(std::min(copierHeaderSize, job.layout.copierHeader.size()));
    if (!seekFile(job.work, 0) || !writeAll(job.work, header)) {
        return fileFailure(job.targetName);
    }
    return {};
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
