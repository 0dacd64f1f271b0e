#include "joinsplit/joinsplit.h"

#include <cstdlib>
#include <string_view>

#include "image/block_copy.h"
#include "image/copier_header.h"
#include "platform/file_io.h"
#include "platform/file_sets.h"
#include "platform/names.h"
#include "platform/path_pieces.h"

namespace ctlx {
namespace {

// An SWC-family target without an extension: a dot and a byte that no typed name ends in.
constexpr std::string_view blankSplitExtension = "\x2E\xA8";

int partCount(const SplitJob& job)
{
    return (job.layout.sizeMbit + job.splitMbit - 1) / job.splitMbit;
}

// An MGD-family join has no more-parts bit to stop at: it takes every name that follows while
// the set is short of what its header gives. A file left under the name after the last part (the
// rest of an older, longer set split onto the same names) would be joined onto this image.
Status checkNameAfterLastPart(SplitJob& job, PathPieces pieces)
{
    const std::string last = joinPath(pieces);
    if (job.layout.isSwcFamily || !stepPiece(pieces.name, StepDirection::forward)) {
        return {};
    }
    const std::string next = joinPath(pieces);
    if (!fileExists(next)) {
        return {};
    }
    return refusal(typedSpelling(next), "already there, and a join would take it as the part after " +
                                            typedSpelling(last) + "; remove it or split onto other names");
}

// Every part's name must be formed before the first is written, so that a set is never cut short
// by a name that cannot be stepped, nor its source overwritten by one of its own parts. The name
// after the last part is only listed, never opened.
Status checkPartNames(SplitJob& job)
{
    PathPieces pieces = job.targetPieces;
    std::string& piece = numberedPiece(pieces, job.layout.isSwcFamily);
    for (int part = 1; part <= partCount(job); ++part) {
        const std::string current = joinPath(pieces);
        if (Status allowed = job.files.admitOutputName(current); !allowed) {
            return allowed;
        }
        if (part < partCount(job) && !stepPiece(piece, StepDirection::forward)) {
            return unsteppableName(current, piece);
        }
    }
    return checkNameAfterLastPart(job, pieces);
}

// The part's header: the source's own copier header with the part's size and, on all but the
// last part, the more-parts bit that tells the join to go on.
void buildPartHeader(SplitJob& job, std::int16_t partMbit, bool lastPart)
{
    const HeaderCandidate& reading = job.cartridge.reading;
    buildCopierHeader(job.layout.copierHeader, reading.romType, reading.mapMode, partMbit, FlagsByte::fresh);
    if (!lastPart) {
        job.layout.copierHeader[copier::flagsAt] |= copier::morePartsBit;
    }
}

// A part that cannot be created ends the split on screen; the parts written before it go with
// the run's other outputs that were not committed.
Status reportPartOpenError(SplitJob& job, Status created)
{
    showPartOpenError(job.window, job.partName,
                      job.layout.isSwcFamily ? PartWording::swcFamily : PartWording::mgdFamily);
    Failure failure = created.failure();
    failure.kind = FailureKind::partNotCreated;
    failure.name = typedSpelling(job.partName);
    return failure;
}

Status writePart(SplitJob& job, std::int32_t readOffset, std::int16_t partMbit, int tailBlocks)
{
    std::int64_t dataStart = 0;
    if (job.layout.isSwcFamily) {
        const auto header = job.layout.copierHeader.first(static_cast<std::size_t>(job.layout.headerLength));
        if (Status written = writeAt(job.target, 0, header); !written) {
            return written;
        }
        dataStart = job.layout.headerLength;
    }
    const auto blocks = static_cast<std::int16_t>(partMbit * blocksPerMbit + tailBlocks);
    // The split shows its parts by name, not with a bar.
    if (Status status = copyBlocks(job.source, job.target, readOffset, blocks, dataStart); !status) {
        return status;
    }
    // Renamed with the others once the last is complete, so that a split cut short leaves the old
    // set as it was.
    return job.files.holdOutput(job.target);
}

// The part being written when the failure struck is removed now, the complete ones with the rest
// of the run's outputs: every old file of the set's names stays as it was.
Status abandonPart(SplitJob& job, Status failure)
{
    if (isOpen(job.target)) {
        failure.alsoFailed(job.files.discardOutput(job.target));
    }
    return failure;
}

void openSplitLine(SplitJob& job)
{
    job.partName = joinPath(job.targetPieces);
    showSplitOpening(job.window, job.sourcePath, job.partName);
}

// Each part in turn: created, given its header (SWC family) and its slice, closed, and the next
// name listed. The last part takes what remains.
Status writeParts(SplitJob& job)
{
    std::int16_t remainingMbit = job.layout.sizeMbit;
    std::int32_t readOffset = job.layout.headerLength;
    while (remainingMbit > 0) {
        remainingMbit = static_cast<std::int16_t>(remainingMbit - job.splitMbit);
        if (Status created = job.files.createOutput(job.target, job.partName, job.partName); !created) {
            return reportPartOpenError(job, created);
        }
        const bool lastPart = remainingMbit <= 0;
        if (lastPart) {
            job.splitMbit = static_cast<std::int16_t>(job.splitMbit - std::abs(remainingMbit));
        }
        if (job.layout.isSwcFamily) {
            buildPartHeader(job, job.splitMbit, lastPart);
        }
        // The last part takes the whole blocks past the last whole Mbit as well.
        const int tailBlocks = lastPart ? tailBlockCount(job.layout) : 0;
        if (Status status = writePart(job, readOffset, job.splitMbit, tailBlocks); !status) {
            return abandonPart(job, status);
        }
        if (stepPiece(numberedPiece(job.targetPieces, job.layout.isSwcFamily), StepDirection::forward)) {
            job.partName = joinPath(job.targetPieces);
            showListItem(job.window, job.partName, splitListPauseMs);
        }
        readOffset += static_cast<std::int32_t>(job.splitMbit) * mbitSize;
    }
    return job.files.commitHeldOutputs();
}

// Two runs writing parts under the same names would interleave them into a set of neither image:
// the directory the set goes in is held for the whole split. A hold, not a lock file, since the
// kernel lets go of it however the run ends and nothing is left in the user's directory.
Status holdSetDirectory(DirectoryHold& hold, const std::string& firstPart)
{
    const std::string typed = typedSpelling(firstPart);
    const Result<HoldOutcome> held = holdDirectoryOf(hold, firstPart);
    if (!held) {
        return Status(held.status()).named(typed);
    }
    switch (*held) {
    case HoldOutcome::held: return {};
    case HoldOutcome::heldByAnother:
        return refusal(typed, "another run is writing a set in this directory; nothing was written");
    case HoldOutcome::notPossible: return {};  // a folder that cannot be read: its parts go in unheld
    }
    return {};
}

// Everything before the first part is written: the size, the names and the directory's hold.
Status prepareSplit(SplitJob& job, DirectoryHold& hold)
{
    if (job.splitMbit <= 0) {
        return refusal({}, "Split size of " + std::to_string(job.splitMbit) + " Mbit cannot cut " + job.sourcePath);
    }
    if (job.layout.isSwcFamily && job.targetPieces.ext.empty()) {
        job.targetPieces.ext = blankSplitExtension;
    }
    if (Status status = checkPartNames(job); !status) {
        return status;
    }
    return holdSetDirectory(hold, joinPath(job.targetPieces));
}

}  // namespace

Status splitImage(SplitJob& job)
{
    DirectoryHold hold;
    if (Status prepared = prepareSplit(job, hold); !prepared) {
        return prepared;
    }
    // The slot the driver may still hold for the target name is the one each part is written through.
    letGo(job.target);  // nothing written through it yet
    openSplitLine(job);
    const Status result = writeParts(job);
    releaseDirectory(hold);
    if (result.ok()) {
        showSplitFinished(job.window);
    }
    return result;
}

}  // namespace ctlx
