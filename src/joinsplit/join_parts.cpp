// One part taken into the join, and the ends of a join: the checks that admit a part, the copy of
// its blocks into the work file, the refusal of a set and the measure of what was joined. Apart
// from the walk over a family's names (join.cpp), which only asks these.
#include <string>

#include "image/block_copy.h"
#include "image/copier_header.h"
#include "joinsplit/join_state.h"
#include "platform/file_io.h"
#include "platform/file_sets.h"

namespace ctlx::joining {
namespace {

// The first part is copied with its whole 512-byte copier header, whatever its header length.
constexpr std::size_t firstPartHeaderBytes = copierHeaderSize;

}  // namespace

// A failed join leaves no half-joined work file behind; the parts themselves are only read.
Status abandonJoin(JoinState& job, Status failure)
{
    if (job.workCreated) {
        failure.alsoFailed(job.files.discardOutput(job.work));
        job.workCreated = false;
    }
    return failure;
}

Status probePart(FileHandle& probe, const std::string& partName)
{
    Status opened = openFile(probe, partName, OpenMode::read);
    if (opened) {
        letGo(probe);
    }
    return opened;
}

// The opening line names the first part and the second; the pieces are left on the second.
Status openJoin(JoinState& job)
{
    std::string& piece = numberedPiece(job.sourcePieces, job.layout.isSwcFamily);
    const std::string firstPart = joinPath(job.sourcePieces);
    const std::string firstPiece = piece;
    job.joinedNames.assign(1, firstPart);
    if (!stepPiece(piece, StepDirection::forward)) {
        return unsteppableName(firstPart, piece);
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
Status createWorkFile(JoinState& job)
{
    const std::string finalName = job.joinRequested ? job.targetName : std::string();
    if (Status created = job.files.createOutput(job.work, job.targetName, finalName); !created) {
        Failure failure = created.failure();
        failure.kind = FailureKind::workFile;
        failure.name = "Temp File Open Error!!: " + job.work.name;
        return failure;
    }
    job.workCreated = true;
    job.work.name = job.targetName;  // what the user asked for is what a message about it names
    return {};
}

namespace {

Status tooLarge(const std::string& name, const char* what)
{
    return refusal(name, std::string(what) + " 1 GiB or larger, too large for a cartridge image");
}

}  // namespace

// The first part goes in as the later parts do, through the block copier: in the SWC family its
// whole 512-byte copier header first, read and written as it stands, then its whole blocks from
// just after the header (the MGD family from the start of the file).
Status copyFirstPart(JoinState& job)
{
    std::int32_t baseOffset = 0;
    if (job.layout.isSwcFamily) {
        const std::span<std::uint8_t> header = job.copyBuffer.first(firstPartHeaderBytes);
        if (Status read = readAt(job.source, 0, header); !read) {
            return read;
        }
        if (Status written = writeAt(job.work, 0, header); !written) {
            return written;
        }
        job.joinedSize += static_cast<std::int64_t>(firstPartHeaderBytes);
        baseOffset = static_cast<std::int32_t>(firstPartHeaderBytes);
    }
    const int blocks = job.layout.blockCount + tailBlockCount(job.layout);
    if (Status status = copyBlocks(job.source, job.work, baseOffset, blocks, job.joinedSize); !status) {
        return status;
    }
    job.joinedSize += static_cast<std::int64_t>(blocks) * blockSize;
    job.joinedData += static_cast<std::int64_t>(blocks) * blockSize;
    return {};
}

namespace {

Status refusePart(JoinState& job, std::string reason)
{
    return refusal(job.partName, std::move(reason), FailureKind::setRefused);
}

}  // namespace

// The set is cut in equal pieces of whole Mbit, the last maybe smaller: a first part with bytes
// past its whole blocks, or blocks past its whole Mbit, was never cut that way, and the parts
// after it would land at the wrong place in the image.
Status checkFirstPart(JoinState& job)
{
    if (std::string why = firstPartRefusal(job.layout); !why.empty()) {
        return refusal(job.joinedNames.front(), std::move(why), FailureKind::setRefused);
    }
    return {};
}

// A later part that is there but did not open: a device, a FIFO or a socket under the part's name
// is refused as a part of the set, as much as one that opened and proved to be no regular file;
// any other failure is the system's.
Status partOpenFailure(JoinState& job, Status opened)
{
    if (opened.kind() == FailureKind::notRegular) {
        return refusePart(job, failureText(opened.failure()));
    }
    return opened;
}

namespace {

// SWC family: the part's own copier header gives the size of its data, and only the last part may
// hold other than the first.
Status checkPartHeader(JoinState& job, std::int64_t data)
{
    if (const std::string why = swcPartHeaderRefusal(job.layout, job.lastPartHeader, data); !why.empty()) {
        return refusePart(job, why);
    }
    return {};
}

}  // namespace

// A later part, already open as source: its whole blocks past baseOffset are appended to the work
// file once it is admitted as a whole, new part of the set (a device or a second name of a part
// already joined adds bytes that were never part of the image; a part larger than the first is not
// of this set, which is cut in equal pieces, the last maybe smaller). In the SWC family its header
// is kept, since its more-parts bit decides whether to go on.
Status copyLaterPart(JoinState& job, std::int32_t baseOffset)
{
    const Result<bool> regular = isRegularFile(job.source);
    if (!regular) {
        return regular.status();
    }
    if (!*regular) {
        return refusePart(job, "not a regular file");
    }
    if (job.files.isKnownInput(job.source)) {
        return refusePart(job, "already in the set under another name");
    }
    if (Status admitted = job.files.admitInput(job.source); !admitted) {
        return admitted;
    }
    const Result<std::int64_t> measured = measureFile(job.source);
    if (!measured) {
        return measured.status();
    }
    const std::int64_t size = *measured;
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
        if (Status read = readAt(job.source, 0, job.lastPartHeader); !read) {
            return read;
        }
        if (Status checked = checkPartHeader(job, data); !checked) {
            return checked;
        }
    } else if (data != firstPartData(job.layout)) {
        job.shortPart = job.partName;
    }
    if (Status status = copyBlocks(job.source, job.work, baseOffset, partBlocks, job.joinedSize); !status) {
        return status;
    }
    job.joinedSize += partBytes;
    job.joinedData += partBytes;
    job.joinedNames.push_back(job.partName);
    return closeFile(job.source);
}

namespace {

// From now on the joined image is what the run goes on with; its header length stays the first
// part's. The work file stays open as it was made (for reading and writing), so no other file can
// slip in under its name.
Status measureJoinedImage(JoinState& job)
{
    letGo(job.source);
    const Result<std::int64_t> size = measureFile(job.work);
    if (!size) {
        return size.status();
    }
    const std::int32_t headerLength = job.layout.headerLength;
    measureImage(static_cast<std::int32_t>(*size), job.layout);
    job.layout.headerLength = headerLength;
    return {};
}

// A set too small for what its internal header says is not the whole image: a part is missing,
// cut short or out of order. Codes that denote no real cartridge size tell nothing.
Status checkJoinedSize(JoinState& job)
{
    std::string why = joinedSizeRefusal(job.joinedData, job.cartridge.reading.romSizeCode);
    if (why.empty()) {
        return {};
    }
    return refusal(job.joinedNames.front(), std::move(why), FailureKind::setRefused);
}

}  // namespace

// The join was refused: nothing joined is kept, and the window's listing ends as it does for a
// join that gave up on a part. The refusal is the join's failure; one of removing the work file
// is told after it.
Status refuseJoin(JoinState& job, Status refused)
{
    refused = abandonJoin(job, std::move(refused));
    job.joinIncomplete = true;
    showSeparator(job.window);
    return refused;
}

Status endJoinLoop(JoinState& job, Status failure)
{
    return failure.kind() == FailureKind::setRefused ? refuseJoin(job, std::move(failure))
                                                     : abandonJoin(job, std::move(failure));
}

Status finishJoin(JoinState& job)
{
    if (Status whole = checkJoinedSize(job); !whole) {
        return refuseJoin(job, std::move(whole));
    }
    showJoinedList(job.window, job.joinedNames);
    if (Status status = measureJoinedImage(job); !status) {
        return abandonJoin(job, status);
    }
    job.joinFinished = true;
    return {};
}

// What was joined so far stays in the work file; no conversion may run on a partial image.
Status giveUpJoin(JoinState& job)
{
    if (job.workCreated) {
        if (Status status = measureJoinedImage(job); !status) {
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

}  // namespace ctlx::joining
