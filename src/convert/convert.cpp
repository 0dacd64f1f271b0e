#include "convert/convert.h"

#include "platform/file_io.h"

namespace ctlx {
namespace {

enum class Direction { mgdToSwc, swcToMgd };
enum class BlockOrder { linear, lockRom };

// The conversion's bar has one step a block, or (LOCK ROM) one a pair or a block of the second pass.
struct Bar {
    OperationWindow& window;
    BarRule rule;
};

// An SWC target starts with the new copier header; an MGD target is its data alone.
std::int64_t targetDataStart(const ConvertJob& job)
{
    return job.layout.isSwcFamily ? 0 : static_cast<std::int64_t>(copierHeaderSize);
}

BlockCopy blockCopyOf(ConvertJob& job, int count, BlockSequence sequence)
{
    return {job.source, job.target, job.layout.headerLength, count, sequence, targetDataStart(job)};
}

// MGD LOCK ROM order (odd blocks, then even ones) into linear order: the pair n/2 + j, j per step.
Status copyLockRomToLinear(ConvertJob& job, const Bar& bar)
{
    const int half = job.layout.blockCount / 2;
    BlockCopy copy = blockCopyOf(job, 2 * half, BlockSequence::pairsFromHalves);
    return moveBlocks(copy, [&](int block) {
        if (block % 2 == 1) {
            drawBarStep(bar.window, bar.rule, block / 2);
        }
    });
}

// Linear order into MGD LOCK ROM order: a silent pass over the odd blocks, then the even ones with
// one step each.
Status copyLinearToLockRom(ConvertJob& job, const Bar& bar)
{
    const int count = job.layout.blockCount;
    const int odds = count / 2;
    BlockCopy copy = blockCopyOf(job, count, BlockSequence::oddsThenEvens);
    return moveBlocks(copy, [&](int block) {
        if (block >= odds) {
            drawBarStep(bar.window, bar.rule, block - odds);
        }
    });
}

// Every block is a step: a pre-filled bar goes on at once, an empty one waits for the last 50 blocks.
Status copyLinear(ConvertJob& job, const Bar& bar)
{
    BlockCopy copy = blockCopyOf(job, job.layout.blockCount, BlockSequence::inOrder);
    return moveBlocks(copy, [&](int block) { drawBarStep(bar.window, bar.rule, block); });
}

Bar planConversionBar(ConvertJob& job, BlockOrder order)
{
    if (order == BlockOrder::lockRom) {
        return {job.window, planBar(BarSteps::lockRomSteps, job.layout.blockCount / 2)};
    }
    return {job.window, planBar(BarSteps::blocksInOrder, job.layout.blockCount)};
}

Status writeNewCopierHeader(ConvertJob& job)
{
    buildCopierHeader(job.layout.copierHeader, job.cartridge.reading.romType, job.cartridge.reading.mapMode,
                      job.layout.sizeMbit, FlagsByte::fresh);
    return writeAt(job.target, 0, job.layout.copierHeader.first(copierHeaderSize));
}

Status copyData(ConvertJob& job, Direction direction, BlockOrder order, const Bar& bar)
{
    if (order == BlockOrder::linear) {
        return copyLinear(job, bar);
    }
    return direction == Direction::mgdToSwc ? copyLockRomToLinear(job, bar) : copyLinearToLockRom(job, bar);
}

// Whole blocks past the last whole Mbit belong to no block pair of the LOCK ROM order: they follow
// the converted Mbit as they are, in both directions, so that converting there and back gives the
// image back. The bar has already ended on the whole Mbit.
Status copyTail(ConvertJob& job)
{
    const int tail = tailBlockCount(job.layout);
    if (tail == 0) {
        return {};
    }
    const auto offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(job.layout.headerLength) +
                                                  static_cast<std::uint32_t>(job.layout.blockCount) * blockSize);
    return copyBlocks(job.source, job.target, offset, tail,
                      targetDataStart(job) + static_cast<std::int64_t>(job.layout.blockCount) * blockSize);
}

// The conversion's steps, each failing on a file.
Status convertSteps(ConvertJob& job)
{
    const Direction direction = job.layout.isSwcFamily ? Direction::swcToMgd : Direction::mgdToSwc;
    const BlockOrder order =
        (job.cartridge.reading.mapMode & lockRomMapBit) != 0 ? BlockOrder::lockRom : BlockOrder::linear;

    const ConversionHeading heading =
        direction == Direction::mgdToSwc ? ConversionHeading::mgdToSwc : ConversionHeading::swcToMgd;
    openConversionBar(job.window, heading, job.joinFinished ? SeparatorRow::alreadyDrawn : SeparatorRow::draw);
    if (direction == Direction::mgdToSwc) {
        if (Status status = writeNewCopierHeader(job); !status) {
            return status;
        }
    }
    const Bar bar = planConversionBar(job, order);
    drawBarPrefill(job.window, bar.rule);
    if (Status status = copyData(job, direction, order, bar); !status) {
        return status;
    }
    if (Status status = copyTail(job); !status) {
        return status;
    }
    closeConversionBar(job.window);
    return {};
}

}  // namespace

Status convertImage(ConvertJob& job)
{
    return convertSteps(job);
}

}  // namespace ctlx
