// image/block_copy: the copy of whole 32 KiB blocks from one open file to another, in the orders
// the conversions and the join and split need. Opens, renames and removes no file, and knows no
// cell, pause or language: its progress goes out block by block to whoever the caller names.
#pragma once

#include <cstdint>
#include <span>

#include "platform/files.h"

namespace ctlx {

// The orders in which a copy takes the source's blocks: target block k is source block
// sourceBlockOf(sequence, count, k). In order; pairs from the two halves (n/2 + j, then j: an MGD
// LOCK ROM image into linear order); the odd blocks, then the even ones (the reverse).
enum class BlockSequence { inOrder, pairsFromHalves, oddsThenEvens };
int sourceBlockOf(BlockSequence sequence, int count, int targetBlock);

// A copy of count blocks to the destination from destinationStart on, block k of the target taken from
// the source at baseOffset + sourceBlockOf(k) * 32768 (formed in 32 bits). The destination's space
// is reserved first; then the copy moves in pieces that start and end on 256 KiB boundaries of the
// destination's offsets, each gathered from the source into one buffer of the copier's own, the
// blocks that follow one another in the source with one read, and written with one call.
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
};
Status beginBlockCopy(BlockCopy& copy);
Status copyNextPiece(BlockCopy& copy);

// The whole copy, with afterBlock(k) called for every target block k once its piece is written, in
// order: this is how the engine tells of its progress ("block k of the count of this step"), and
// whoever shows it follows the data without cutting a piece short to draw a cell.
template <typename AfterBlock>
Status moveBlocks(BlockCopy& copy, AfterBlock&& afterBlock)
{
    if (Status status = beginBlockCopy(copy); !status) {
        return status;
    }
    while (copy.blocksDone < copy.count) {
        const int before = copy.blocksDone;
        if (Status status = copyNextPiece(copy); !status) {
            return status;
        }
        for (int block = before; block < copy.blocksDone; ++block) {
            afterBlock(block);
        }
    }
    return {};
}

// Copies count blocks from baseOffset of the source to the destination from destinationStart on,
// in order, telling nobody: the copies of the join and the split, and a conversion's tail.
Status copyBlocks(FileHandle& source, FileHandle& destination, std::int32_t baseOffset, int count,
                  std::int64_t destinationStart);

}  // namespace ctlx
