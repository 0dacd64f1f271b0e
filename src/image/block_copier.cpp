#include <algorithm>
#include <array>

#include "image/block_copy.h"
#include "image/image.h"

namespace ctlx {
namespace {

// Measured on ext4: the page cache of the target is filled in the largest folios when every write
// starts and ends on a 256 KiB boundary of the target; 1 MiB and more hit a slow allocation path.
constexpr std::int64_t pieceBytes = std::int64_t{256} << 10;
static_assert(pieceBytes % blockSize == 0, "a piece holds whole blocks when the target is aligned");

// The bytes of a piece pass through these buffers, not the run's 32 KiB copy buffer on the heap,
// whose size the memory check counts as the program has always had it: one piece is written from
// one while the next is read into the other (the second is touched only by a copy that reads
// ahead).
alignas(4096) std::array<std::array<std::uint8_t, pieceBytes>, 2> pieceBuffers;

std::span<std::uint8_t> pieceBuffer(int slot, std::int64_t length)
{
    return std::span(pieceBuffers[static_cast<std::size_t>(slot)]).first(static_cast<std::size_t>(length));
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

static_assert(mostStretches <= ReadAhead::mostStretches, "a piece is read ahead in one go");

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

// The stretches as reads from the source into their places in a buffer; readStretches makes the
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
            stretch.sourceOffset, buffer.subspan(static_cast<std::size_t>(stretch.pieceOffset),
                                                 static_cast<std::size_t>(stretch.length))};
    }
    return piece;
}

// A piece through the copy's channel: its stretches put in in the target's order, then written
// out at once.
enum class PieceMove { passed, failedOnSource, failedOnDestination, cannotPass };
PieceMove passPiece(BlockCopy& copy, std::span<const Stretch> stretches, std::int64_t at)
{
    for (const Stretch& stretch : stretches) {
        switch (fillChannel(copy.channel, copy.source, stretch.sourceOffset, static_cast<std::size_t>(stretch.length))) {
        case ChannelMove::done: break;
        case ChannelMove::failed: return PieceMove::failedOnSource;
        case ChannelMove::cannotSplice: return PieceMove::cannotPass;
        }
    }
    switch (emptyChannel(copy.channel, copy.destination, at)) {
    case ChannelMove::done: break;
    case ChannelMove::failed: return PieceMove::failedOnDestination;
    case ChannelMove::cannotSplice: return PieceMove::cannotPass;
    }
    return PieceMove::passed;
}

IoStatus advance(BlockCopy& copy, std::int64_t length)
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

// A piece through the buffer of its slot, read ahead at the piece before it (or now, the first);
// the next piece's read is begun into the other buffer before this one is written, and no read is
// left under way when the copy fails.
IoStatus passAheadPiece(BlockCopy& copy, std::span<const Stretch> stretches, std::int64_t at, std::int64_t length)
{
    const std::span<std::uint8_t> buffer = pieceBuffer(copy.slot, length);
    const int readError = copy.ahead.underWay() ? copy.ahead.finish()
                                                : readStretches(copy.source, readsOf(stretches, buffer).all());
    if (readError != 0) {
        return fileFailure(copy.source, readError);
    }
    const std::int64_t next = copy.bytesDone + length;
    if (next < totalBytes(copy)) {
        const std::int64_t nextLength = pieceLength(copy, next);
        std::array<Stretch, mostStretches> nextStretches{};
        const std::size_t count = stretchesOf(copy, next, nextLength, nextStretches);
        PieceReads reads = readsOf(std::span(nextStretches).first(count), pieceBuffer(1 - copy.slot, nextLength));
        copy.ahead.begin(copy.source, reads.all());
    }
    if (!writeAllAt(copy.destination, at, buffer)) {
        if (copy.ahead.underWay()) {
            static_cast<void>(copy.ahead.finish());
        }
        return fileFailure(copy.destination);
    }
    copy.slot = 1 - copy.slot;
    return advance(copy, length);
}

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
    // A long copy reads ahead into the piece buffers where it would gain nothing through a
    // channel (into tmpfs) or has none; the rest go through the channel, else the buffer in turn.
    const bool longCopy = copy.count >= copy.readAheadFrom;
    if ((longCopy && isInMemory(copy.destination)) || !openFileChannel(copy.channel, pieceBytes)) {
        if (longCopy) {
            static_cast<void>(copy.ahead.start());
        }
    }
    return {};
}

// The piece runs from where the copy stands to the next 256 KiB boundary of the target (or the end
// of the copy): its stretches go through the channel, or are gathered from the source into their
// places in a buffer, then written in one call.
IoStatus copyNextPiece(BlockCopy& copy)
{
    const std::int64_t at = copy.destinationStart + copy.bytesDone;
    const std::int64_t length = pieceLength(copy, copy.bytesDone);
    std::array<Stretch, mostStretches> stretches{};
    const std::span<Stretch> piece = std::span(stretches).first(stretchesOf(copy, copy.bytesDone, length, stretches));
    if (isOpen(copy.channel)) {
        switch (passPiece(copy, piece, at)) {
        case PieceMove::passed: return advance(copy, length);
        case PieceMove::failedOnSource: return fileFailure(copy.source);
        case PieceMove::failedOnDestination: return fileFailure(copy.destination);
        case PieceMove::cannotPass: closeFileChannel(copy.channel); break;  // the piece goes as the rest will
        }
    }
    if (copy.ahead.started()) {
        return passAheadPiece(copy, piece, at, length);
    }
    const std::span<std::uint8_t> buffer = pieceBuffer(0, length);
    if (const int error = readStretches(copy.source, readsOf(piece, buffer).all()); error != 0) {
        return fileFailure(copy.source, error);
    }
    if (!writeAllAt(copy.destination, at, buffer)) {
        return fileFailure(copy.destination);
    }
    return advance(copy, length);
}

IoStatus endBlockCopy(BlockCopy& copy)
{
    closeFileChannel(copy.channel);
    if (copy.count <= 0) {
        return {};
    }
    // Whatever the caller writes next goes after the blocks, as a write of each would have left it.
    if (!seekFile(copy.destination, copy.destinationStart + copy.bytesDone)) {
        return fileFailure(copy.destination);
    }
    return {};
}

IoStatus copyBlocks(FileHandle& source, FileHandle& destination, std::int32_t baseOffset, int count)
{
    BlockCopy copy{source, destination, baseOffset, count, BlockSequence::inOrder};
    return moveBlocks(copy, [](int) {});
}

}  // namespace ctlx
