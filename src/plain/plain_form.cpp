#include <algorithm>
#include <cstdio>

#include "catalog/catalog.h"
#include "image/block_copy.h"
#include "image/operation_result.h"
#include "plain/plain.h"
#include "platform/heap.h"
#include "platform/names.h"

namespace ctlx {
namespace {

IoStatus failureOf(const std::string& name, const std::string& reason)
{
    return {false, namedMessage(displayName(name), reason)};
}

// The image's data in the cartridge's order onto the target's current position: the whole Mbit of
// an MGD LOCK ROM image as the conversion to the SWC family puts them, and every other block as it
// lies.
IoStatus copyPlainData(FileHandle& source, FileHandle& target, const ImageReading& reading)
{
    const ImageLayout& layout = reading.layout;
    const auto wholeBlocks = static_cast<int>((std::int64_t{layout.fileSize} - layout.headerLength) / blockSize);
    int ordered = 0;
    if (isStoredInMgdLockRomOrder(layout, reading.cartridge)) {
        BlockCopy copy{source, target, layout.headerLength, layout.blockCount, BlockSequence::pairsFromHalves};
        if (IoStatus status = moveBlocks(copy, [](int) {}); !status.ok) {
            return status;
        }
        ordered = layout.blockCount;
    }
    const auto offset = static_cast<std::int32_t>(layout.headerLength + std::int64_t{ordered} * blockSize);
    return copyBlocks(source, target, offset, wholeBlocks - ordered);
}

// A set's data in the cartridge's order: each stretch of a part, whole blocks, as it comes.
IoStatus copySetData(CartridgeSet& set, FileHandle& target)
{
    for (const DataStretch& stretch : setStretches(set)) {
        const auto part = std::find_if(set.files.begin(), set.files.end(),
                                       [&](const FileHandle& file) { return &file == stretch.file; });
        const auto blocks = static_cast<std::int16_t>(stretch.length / blockSize);
        if (IoStatus status = copyBlocks(*part, target, static_cast<std::int32_t>(stretch.offset), blocks);
            !status.ok) {
            return status;
        }
    }
    return {};
}

IoStatus readPlainSource(FileHandle& source, const std::string& name, RunFiles& files, ImageReading& reading,
                         CartridgeSet& set, SetLookup& found)
{
    if (!openRegularForReading(source, name)) {
        return fileFailure(displayName(name));
    }
    if (IoStatus admitted = files.admitInput(source); !admitted.ok) {
        return admitted;
    }
    if (std::string failure = readImage(source, reading); !failure.empty()) {
        return failureOf(name, failure);
    }
    // A part of a set stands for the whole set, joined by the rules of /J.
    std::string failure;
    found = identifySet(name, source, reading, LonePart::isRefused, set, failure);
    if (found == SetLookup::refused) {
        return {false, failure};
    }
    for (const FileHandle& part : set.files) {
        if (IoStatus admitted = files.admitInput(part); !admitted.ok) {
            return admitted;
        }
    }
    return {};
}

IoStatus writePlain(RunFiles& files, const std::string& sourceName, const std::string& targetName)
{
    FileHandle source;
    ImageReading reading;
    CartridgeSet set;
    SetLookup found = SetLookup::single;
    IoStatus status = readPlainSource(source, sourceName, files, reading, set, found);
    if (status.ok) {
        status = files.admitOutputName(targetName);
    }
    FileHandle target;
    if (status.ok && !files.createOutput(target, targetName, targetName)) {
        status = fileFailure(displayName(targetName));
    }
    if (status.ok) {
        status = found == SetLookup::set ? copySetData(set, target) : copyPlainData(source, target, reading);
        status = status.ok ? files.commitOutput(target) : status;
    }
    if (!status.ok && isOpen(target)) {
        addFailure(status, files.discardOutput(target));
    }
    closeCartridgeSet(set);
    closeFile(source);
    return status;
}

}  // namespace

int runPlain(RunFiles& files, const std::string& source, const std::string& target)
{
    keepTypedSpellings({source, target});
    resetHeap();
    const IoStatus status = writePlain(files, source, target);
    if (status.ok) {
        return 0;
    }
    std::fprintf(stderr, "ctlx: %s\n", status.message.c_str());
    return 1;
}

}  // namespace ctlx
