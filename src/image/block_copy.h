// image/block_copy: the copy of whole 32 KiB blocks from one open file to another, in the orders
// the conversions and the join and split need. Opens, renames and removes no file, and knows no
// cell, pause or language: its progress goes out block by block to whoever the caller names.
#pragma once

#include <cstdint>
#include <span>

#include "platform/files.h"
#include "platform/read_ahead.h"

namespace ctlx {

// The orders in which a copy takes the source's blocks: target block k is source block
// sourceBlockOf(sequence, count, k). In order; pairs from the two halves (n/2 + j, then j: an MGD
// LOCK ROM image into linear order); the odd blocks, then the even ones (the reverse).
enum class BlockSequence { inOrder, pairsFromHalves, oddsThenEvens };
int sourceBlockOf(BlockSequence sequence, int count, int targetBlock);

// A copy of count blocks to the destination's current position, block k of the target taken from
// the source at baseOffset + sourceBlockOf(k) * 32768 (formed in 32 bits). It moves in pieces that
// start and end on 256 KiB boundaries of the destination's offsets, the destination's space
// reserved first: each piece passed from file to file through a pipe of the copy's own (splice) or,
// where there is none, gathered from the source into a buffer of the copier's own and written with
// one call. A long copy into tmpfs, or one without a pipe, reads each piece into a buffer on a
// thread of its own while the piece before it is written.
// It knows nothing of cells, pauses or languages: after each piece, blocksDone says how far it got.
struct BlockCopy {
    FileHandle& source;
    FileHandle& destination;
    std::int32_t baseOffset;
    int count;
    BlockSequence sequence;
    std::int64_t destinationStart = 0;
    std::int64_t bytesDone = 0;
    int blocksDone = 0;
    FileChannel channel{};  // the pieces go through it where it opens
    // A copy of at least this many blocks reads ahead. Measured on tmpfs in a virtual machine, a
    // thread woken for each piece made a 32 Mbit copy a fifth slower, was even at 128 Mbit, and
    // took 64 MiB 0.07 and 256 MiB about 0.12 of cp's time faster; the channel, 0.01 to 0.06
    // faster than the buffer read in turn at 32 Mbit, was no faster at 256 MiB.
    int readAheadFrom = 512;
    ReadAhead ahead{};
    int slot = 0;  // the buffer of the piece at bytesDone, when read ahead
};
IoStatus beginBlockCopy(BlockCopy& copy);
IoStatus copyNextPiece(BlockCopy& copy);
// Leaves the destination's position after the blocks.
IoStatus endBlockCopy(BlockCopy& copy);

// The whole copy, with afterBlock(k) called for every target block k once its piece is written, in
// order: this is how the engine tells of its progress ("block k of the count of this step"), and
// whoever shows it follows the data without cutting a piece short to draw a cell.
template <typename AfterBlock>
IoStatus moveBlocks(BlockCopy& copy, AfterBlock&& afterBlock)
{
    if (IoStatus status = beginBlockCopy(copy); !status.ok) {
        return status;
    }
    while (copy.blocksDone < copy.count) {
        const int before = copy.blocksDone;
        if (IoStatus status = copyNextPiece(copy); !status.ok) {
            return status;
        }
        for (int block = before; block < copy.blocksDone; ++block) {
            afterBlock(block);
        }
    }
    return endBlockCopy(copy);
}

// Copies count blocks from baseOffset of the source to the destination's current position in
// order, telling nobody: the copies of the join and the split, and a conversion's tail.
IoStatus copyBlocks(FileHandle& source, FileHandle& destination, std::int32_t baseOffset, int count);

}  // namespace ctlx
