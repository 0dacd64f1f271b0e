/*
 * Writes a cartridge's data to one output file, from a single image or from a whole set of parts.
 * The source is read and identified first, then the target name is admitted, the output created,
 * filled and committed. One status runs through these steps, so a failure skips the rest and still
 * reaches the shared cleanup at the end. Both copies track how many bytes are done, which is also
 * where the next block goes in the target.
 */
#include <algorithm>
#include <cstdio>
#include <utility>

#include "catalog/catalog.h"
#include "image/block_copy.h"
#include "plain/plain.h"
#include "platform/heap.h"
#include "platform/names.h"

namespace ctlx {
namespace {

// The image's data in the cartridge's order, the whole of the target: the whole Mbit of an MGD
// LOCK ROM image as the conversion to the SWC family puts them, and every other block as it lies.
Status copyPlainData(FileHandle& source, FileHandle& target, const ImageReading& reading)
{
    const ImageLayout& layout = reading.layout;
    // Counts the blocks past the last whole Mbit too; the division drops a remainder shorter than
    // a block.
    const auto wholeBlocks = static_cast<int>((std::int64_t{layout.fileSize} - layout.headerLength) / blockSize);
    int ordered = 0;
    if (isStoredInMgdLockRomOrder(layout, reading.cartridge)) {
        BlockCopy copy{source, target, layout.headerLength, layout.blockCount, BlockSequence::pairsFromHalves};
        if (Status status = moveBlocks(copy, [](int) {}); !status) {
            return status;
        }
        ordered = layout.blockCount;
    }
    // Copies what the reordering left, or everything when there was none. With 33 whole blocks of
    // 32 KiB and 32 of them reordered, one block remains, read 1048576 bytes past the header and
    // written at 1048576.
    const std::int64_t done = std::int64_t{ordered} * blockSize;
    const auto offset = static_cast<std::int32_t>(layout.headerLength + done);
    return copyBlocks(source, target, offset, wholeBlocks - ordered, done);
}

// A set's data in the cartridge's order: each stretch of a part, whole blocks, as it comes.
Status copySetData(CartridgeSet& set, FileHandle& target)
{
    std::int64_t done = 0;
    for (const DataStretch& stretch : setStretches(set)) {
        // A stretch refers to its file by address, so the handle is found by comparing addresses,
        // not contents. This relies on each stretch pointing into this set's own files.
        const auto part = std::find_if(set.files.begin(), set.files.end(),
                                       [&](const FileHandle& file) { return &file == stretch.file; });
        const auto blocks = static_cast<std::int16_t>(stretch.length / blockSize);
        if (Status status = copyBlocks(*part, target, static_cast<std::int32_t>(stretch.offset), blocks, done);
            !status) {
            return status;
        }
        done += std::int64_t{blocks} * blockSize;
    }
    return {};
}

// Leaves the source and the set's files open even on failure, since the caller closes them on
// every path. The source and the set's files are all admitted as inputs before the caller submits
// the target name.
Status readPlainSource(FileHandle& source, const std::string& name, RunFiles& files, ImageReading& reading,
                       CartridgeSet& set, SetLookup& found)
{
    if (Status opened = openRegularForReading(source, name); !opened) {
        return opened;
    }
    if (Status admitted = files.admitInput(source); !admitted) {
        return admitted;
    }
    if (Status read = readImage(source, reading); !read) {
        return std::move(read).named(displayName(name));
    }
    // A part of a set stands for the whole set, joined by the rules of /J.
    const Result<SetLookup> lookup = identifySet(name, source, reading, LonePart::isRefused, set);
    if (!lookup) {
        return lookup.status();
    }
    found = *lookup;
    for (const FileHandle& part : set.files) {
        if (Status admitted = files.admitInput(part); !admitted) {
            return admitted;
        }
    }
    return {};
}

Status writePlain(RunFiles& files, const std::string& sourceName, const std::string& targetName)
{
    FileHandle source;
    ImageReading reading;
    CartridgeSet set;
    SetLookup found = SetLookup::single;
    Status status = readPlainSource(source, sourceName, files, reading, set, found);
    if (status.ok()) {
        status = files.admitOutputName(targetName);
    }
    FileHandle target;
    if (status) {
        if (Status created = files.createOutput(target, targetName, targetName); !created) {
            status = std::move(created).named(displayName(targetName));
        }
    }
    if (status) {
        status = found == SetLookup::set ? copySetData(set, target) : copyPlainData(source, target, reading);
        // Commits only after a complete copy; a failed commit becomes the status and so reaches
        // the discard below.
        status = status ? files.commitOutput(target) : status;
    }
    // A failure before the output was created leaves no open target, hence nothing to discard. A
    // failed discard is added to the first failure instead of replacing it.
    if (!status && isOpen(target)) {
        status.alsoFailed(files.discardOutput(target));
    }
    closeCartridgeSet(set);
    letGo(source);
    return status;
}

}  // namespace

int runPlain(RunFiles& files, const std::string& source, const std::string& target)
{
    keepTypedSpellings({source, target});
    resetHeap();
    const Status status = writePlain(files, source, target);
    if (status.ok()) {
        return 0;
    }
    std::fprintf(stderr, "ctlx: %s\n", status.message().c_str());
    return 1;
}

}  // namespace ctlx
