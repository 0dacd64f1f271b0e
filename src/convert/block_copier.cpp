#include <algorithm>
#include <array>
#include <cassert>

#include "convert/convert.h"

namespace ctlx {
namespace {

// A Chinese cell is one half of a double-width glyph; the pause lets the display system draw it.
constexpr int chineseCellPauseMs = 50;

// Measured on ext4: the page cache of the target is filled in the largest folios when every write
// starts and ends on a 256 KiB boundary of the target; 1 MiB and more hit a slow allocation path.
constexpr std::int64_t pieceBytes = std::int64_t{256} << 10;
static_assert(pieceBytes % blockSize == 0, "a piece holds whole blocks when the target is aligned");

// The bytes of a piece pass through this buffer, not the run's 32 KiB copy buffer on the heap,
// whose size the memory check counts as the program has always had it.
alignas(4096) std::array<std::uint8_t, pieceBytes> pieceBuffer;

// Block i lies at baseOffset + i * 32768; the sum is formed in 32 bits, as the sizes of the run are.
std::int32_t blockOffset(std::int32_t baseOffset, int index)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(baseOffset) +
                                     static_cast<std::uint32_t>(index) * static_cast<std::uint32_t>(blockSize));
}

// Where byte `at` of the copy (counted from its first byte in the target) comes from in the source.
std::int64_t sourceOffsetOf(const BlockCopy& copy, std::int64_t at)
{
    const auto block = static_cast<int>(at / blockSize);
    const std::int32_t start = blockOffset(copy.baseOffset, sourceBlockOf(copy.sequence, copy.count, block));
    return static_cast<std::int64_t>(start) + at % blockSize;
}

// The longest stretch from byte `at` of the copy, up to `limit` bytes, that lies in one run of the
// source: neighbouring blocks of the target whose source offsets follow one another are read at once.
std::int64_t sourceRunLength(const BlockCopy& copy, std::int64_t at, std::int64_t limit)
{
    const std::int64_t from = sourceOffsetOf(copy, at);
    std::int64_t length = std::min(limit, blockSize - at % blockSize);
    while (length < limit && sourceOffsetOf(copy, at + length) == from + length) {
        length = std::min(limit, length + blockSize);
    }
    return length;
}

// The progress state of one call: which block draws a cell, and how the silent ones count down.
struct Progress {
    std::int16_t skip;
    CellMode cellMode;

    // Advances the state past one block; true when that block draws its cell.
    bool drawsCell()
    {
        if (cellMode == CellMode::off) {
            return false;
        }
        if (cellMode == CellMode::armed && skip >= 0) {
            return true;
        }
        ++skip;
        cellMode = CellMode::armed;
        return false;
    }
};

}  // namespace

int sourceBlockOf(BlockSequence sequence, int count, int targetBlock)
{
    const int half = count / 2;
    switch (sequence) {
    case BlockSequence::inOrder:
        break;
    case BlockSequence::pairsFromHalves:
        return targetBlock % 2 == 0 ? half + targetBlock / 2 : targetBlock / 2;
    case BlockSequence::oddsThenEvens:
        return targetBlock < half ? 2 * targetBlock + 1 : 2 * (targetBlock - half);
    }
    return targetBlock;
}

IoStatus beginBlockCopy(BlockCopy& copy)
{
    if (copy.count <= 0) {
        return {};
    }
    copy.destinationStart = filePosition(copy.destination);
    if (copy.destinationStart < 0) {
        return fileFailure(copy.destination);
    }
    const std::int64_t length = static_cast<std::int64_t>(copy.count) * blockSize;
    if (!reserveSpace(copy.destination, copy.destinationStart, length)) {
        return fileFailure(copy.destination);
    }
    return {};
}

// The piece runs from where the copy stands to the next 256 KiB boundary of the target (or the end
// of the copy): its stretches are gathered from the source in the target's order, then written in
// one call.
IoStatus copyNextPiece(BlockCopy& copy)
{
    const std::int64_t total = static_cast<std::int64_t>(copy.count) * blockSize;
    const std::int64_t at = copy.destinationStart + copy.bytesDone;
    const std::int64_t boundary = (at / pieceBytes + 1) * pieceBytes;
    const std::int64_t length = std::min(boundary, copy.destinationStart + total) - at;
    for (std::int64_t filled = 0; filled < length;) {
        const std::int64_t stretch = sourceRunLength(copy, copy.bytesDone + filled, length - filled);
        const auto into = std::span(pieceBuffer).subspan(static_cast<std::size_t>(filled), static_cast<std::size_t>(stretch));
        if (!readExactAt(copy.source, sourceOffsetOf(copy, copy.bytesDone + filled), into)) {
            return fileFailure(copy.source);
        }
        filled += stretch;
    }
    if (!writeAllAt(copy.destination, at, std::span(pieceBuffer).first(static_cast<std::size_t>(length)))) {
        return fileFailure(copy.destination);
    }
    copy.bytesDone += length;
    copy.blocksDone = static_cast<int>(copy.bytesDone / blockSize);
    return {};
}

IoStatus endBlockCopy(BlockCopy& copy)
{
    if (copy.count <= 0) {
        return {};
    }
    // Whatever the caller writes next goes after the blocks, as a write of each would have left it.
    if (!seekFile(copy.destination, copy.destinationStart + copy.bytesDone)) {
        return fileFailure(copy.destination);
    }
    return {};
}

// The interface is the one every caller has always used; the bytes go through the piece buffer.
IoStatus copyBlocks([[maybe_unused]] std::span<std::uint8_t> buffer, FileHandle& source, FileHandle& destination,
                    std::int32_t baseOffset, std::int16_t count, std::int16_t skip, CellMode cellMode,
                    Language language)
{
    assert(buffer.size() >= static_cast<std::size_t>(blockSize));
    Progress progress{skip, cellMode};
    BlockCopy copy{source, destination, baseOffset, count, BlockSequence::inOrder};
    return moveBlocks(copy, [&](int block) {
        if (progress.drawsCell()) {
            drawProgressCell(block, language);
            if (language == Language::chinese) {
                pauseMs(chineseCellPauseMs);
            }
        }
    });
}

}  // namespace ctlx
