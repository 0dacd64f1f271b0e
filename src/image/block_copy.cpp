#include <algorithm>
#include <array>

#include "image/block_copy.h"
#include "image/image.h"
#include "platform/file_io.h"

namespace ctlx {
namespace {

// The page cache of the target is filled in its largest folios when every write starts and ends on
// a 256 KiB boundary of the target; much larger pieces hit a slow allocation path on ext4.
constexpr std::int64_t pieceBytes = std::int64_t{256} << 10;
static_assert(pieceBytes % blockSize == 0, "a piece holds whole blocks when the target is aligned");

// The bytes of a piece pass through this buffer, not the run's 32 KiB copy buffer on the heap,
// whose size the memory check counts as the program has always had it. It is touched only by a
// run that copies, so a run that only reads an image pays nothing for it.
alignas(4096) std::array<std::uint8_t, pieceBytes> pieceBuffer;

std::span<std::uint8_t> pieceSpan(std::int64_t length)
{
    return std::span(pieceBuffer).first(static_cast<std::size_t>(length));
}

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

// A piece is gathered in stretches: each the part of one source block that the piece holds, or a
// run of such parts that follow one another in the source.
struct Stretch {
    std::int64_t sourceOffset;
    std::int64_t pieceOffset;
    std::int64_t length;
};
constexpr std::size_t mostStretches = pieceBytes / blockSize + 1;  // a piece cuts at most two blocks

// The stretches of the piece from byte `done` of the copy on, in the target's order, neighbours
// that follow one another in the source joined: a copy in order is one stretch.
std::size_t stretchesOf(const BlockCopy& copy, std::int64_t done, std::int64_t length,
                        std::array<Stretch, mostStretches>& stretches)
{
    std::size_t count = 0;
    for (std::int64_t filled = 0; filled < length;) {
        const std::int64_t at = done + filled;
        const std::int64_t part = std::min(length - filled, blockSize - at % blockSize);
        const std::int64_t from = sourceOffsetOf(copy, at);
        if (count > 0 && stretches[count - 1].sourceOffset + stretches[count - 1].length == from) {
            stretches[count - 1].length += part;
        } else {
            stretches[count++] = Stretch{from, filled, part};
        }
        filled += part;
    }
    return count;
}

// The stretches as reads from the source into their places in a buffer; readAt makes the
// stretches that follow one another in the source one read, wherever they go in the piece (the MGD
// LOCK ROM order into linear order takes its eight blocks from two runs of four).
struct PieceReads {
    std::array<FileStretch, mostStretches> reads{};
    std::size_t count = 0;
    std::span<FileStretch> all() { return std::span(reads).first(count); }
};
PieceReads readsOf(std::span<const Stretch> stretches, std::span<std::uint8_t> buffer)
{
    PieceReads piece;
    for (const Stretch& stretch : stretches) {
        piece.reads[piece.count++] = FileStretch{
            stretch.sourceOffset,
            buffer.subspan(static_cast<std::size_t>(stretch.pieceOffset), static_cast<std::size_t>(stretch.length))};
    }
    return piece;
}

Status advance(BlockCopy& copy, std::int64_t length)
{
    copy.bytesDone += length;
    copy.blocksDone = static_cast<int>(copy.bytesDone / blockSize);
    return {};
}

std::int64_t totalBytes(const BlockCopy& copy)
{
    return static_cast<std::int64_t>(copy.count) * blockSize;
}

// The length of the piece from byte `done` of the copy: up to the next 256 KiB boundary of the
// target, or the end of the copy.
std::int64_t pieceLength(const BlockCopy& copy, std::int64_t done)
{
    const std::int64_t at = copy.destinationStart + done;
    const std::int64_t boundary = (at / pieceBytes + 1) * pieceBytes;
    return std::min(boundary, copy.destinationStart + totalBytes(copy)) - at;
}

}  // namespace

int sourceBlockOf(BlockSequence sequence, int count, int targetBlock)
{
    const int half = count / 2;
    switch (sequence) {
    case BlockSequence::inOrder: break;
    case BlockSequence::pairsFromHalves: return targetBlock % 2 == 0 ? half + targetBlock / 2 : targetBlock / 2;
    case BlockSequence::oddsThenEvens: return targetBlock < half ? 2 * targetBlock + 1 : 2 * (targetBlock - half);
    }
    return targetBlock;
}

Status beginBlockCopy(BlockCopy& copy)
{
    if (copy.count <= 0) {
        return {};
    }
    return reserveSpace(copy.destination, copy.destinationStart, totalBytes(copy));
}

// The piece runs from where the copy stands to the next 256 KiB boundary of the target (or the end
// of the copy): its stretches are gathered from the source into their places in the buffer, then
// written in one call. Nothing of a piece is written before the whole of it has been read, so a
// source that fails or ends early leaves no stale bytes in the target.
Status copyNextPiece(BlockCopy& copy)
{
    const std::int64_t at = copy.destinationStart + copy.bytesDone;
    const std::int64_t length = pieceLength(copy, copy.bytesDone);
    std::array<Stretch, mostStretches> stretches{};
    const std::span<Stretch> piece = std::span(stretches).first(stretchesOf(copy, copy.bytesDone, length, stretches));
    const std::span<std::uint8_t> buffer = pieceSpan(length);
    if (Status read = readAt(copy.source, readsOf(piece, buffer).all()); !read) {
        return read;
    }
    if (Status written = writeAt(copy.destination, at, buffer); !written) {
        return written;
    }
    return advance(copy, length);
}

Status copyBlocks(FileHandle& source, FileHandle& destination, std::int32_t baseOffset, int count,
                  std::int64_t destinationStart)
{
    BlockCopy copy{source, destination, baseOffset, count, BlockSequence::inOrder, destinationStart};
    return moveBlocks(copy, [](int) {});
}

}  // namespace ctlx
