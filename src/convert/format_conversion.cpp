#include "convert/convert.h"

namespace ctlx {
namespace {

enum class Direction { mgdToSwc, swcToMgd };
enum class BlockOrder { linear, lockRom };

constexpr int barCells = barCellCount;
constexpr int headingColumn = 5;
constexpr int cellColor = colour::yellow;
// Cells drawn by the conversion itself (pre-fill and LOCK ROM steps) are shorter than the block
// copier's, which pauses on its own.
constexpr int chineseStepPauseMs = 30;

// clang-format off
constexpr MessagePair mgdToSwcHeading{
    "Converting Image File : MGD FORMAT ===> SWC FORMAT !!\n",
    // 轉  換  檔  案  中 : 遊戲博士格式 ===> 超魔寶格式 !!
    "\xC2\xE0  \xB4\xAB  \xC0\xC9  \xAE\xD7  \xA4\xA4 : \xB9" "C\xC0\xB8\xB3\xD5\xA4h\xAE\xE6\xA6\xA1 ===> \xB6W\xC5]\xC4_\xAE\xE6\xA6\xA1 !!\n",
    90};
constexpr MessagePair swcToMgdHeading{
    "Converting Image File : SWC FORMAT ===> MGD FORMAT !!\n",
    // 轉  換  檔  案  中 : 超魔寶格式 ===> 遊戲博士格式 !!
    "\xC2\xE0  \xB4\xAB  \xC0\xC9  \xAE\xD7  \xA4\xA4 : \xB6W\xC5]\xC4_\xAE\xE6\xA6\xA1 ===> \xB9" "C\xC0\xB8\xB3\xD5\xA4h\xAE\xE6\xA6\xA1 !!\n",
    90};
// clang-format on

// The progress bar of one conversion: k steps, and p = 50 - k cells drawn before any data moves.
// Step j draws cell p + j, so without a pre-fill (p <= 0) only the last 50 steps draw.
struct Bar {
    int steps = 0;
    int prefill = 0;
    Language language = Language::english;
};

Bar planBar(int blockCount, BlockOrder order, Language language)
{
    // A LOCK ROM conversion moves its blocks in pairs or passes, one step per pair or per block of
    // the second pass.
    // A block count that overflowed its 16 bits comes in negative; no step is then made, and the
    // pre-fill must still stay within the bar.
    const int blocks = blockCount > 0 ? blockCount : 0;
    const int steps = order == BlockOrder::lockRom ? blocks / 2 : blocks;
    return {steps, barCells - steps, language};
}

void drawPrefill(const Bar& bar)
{
    for (int cell = 0; cell < bar.prefill; ++cell) {
        drawProgressCell(cell, bar.language);
        if (bar.language == Language::chinese) {
            pauseMs(chineseStepPauseMs);
        }
    }
}

void drawStep(const Bar& bar, int step)
{
    const int cell = bar.prefill + step;
    if (cell < 0) {
        return;
    }
    drawProgressCell(cell, bar.language);
    // Without a pre-fill the bar's first cell goes out without the pause that every other cell gets.
    const bool firstOfBareBar = bar.prefill <= 0 && cell == 0;
    if (bar.language == Language::chinese && !firstOfBareBar) {
        pauseMs(chineseStepPauseMs);
    }
}

BlockCopy blockCopyOf(ConvertJob& job, int count, BlockSequence sequence)
{
    return {job.source, job.target, job.layout.headerLength, count, sequence};
}

// MGD LOCK ROM order (odd blocks, then even ones) into linear order: the pair n/2 + j, j per step.
IoStatus copyLockRomToLinear(ConvertJob& job, const Bar& bar)
{
    const int half = job.layout.blockCount / 2;
    BlockCopy copy = blockCopyOf(job, 2 * half, BlockSequence::pairsFromHalves);
    return moveBlocks(copy, [&](int block) {
        if (block % 2 == 1) {
            drawStep(bar, block / 2);
        }
    });
}

// Linear order into MGD LOCK ROM order: a silent pass over the odd blocks, then the even ones with
// one step each.
IoStatus copyLinearToLockRom(ConvertJob& job, const Bar& bar)
{
    const int count = job.layout.blockCount;
    const int odds = count / 2;
    BlockCopy copy = blockCopyOf(job, count, BlockSequence::oddsThenEvens);
    return moveBlocks(copy, [&](int block) {
        if (block >= odds) {
            drawStep(bar, block - odds);
        }
    });
}

// The block copier draws the steps itself: a pre-filled bar goes on at once, an empty one waits for
// the last 50 blocks.
IoStatus copyLinear(ConvertJob& job, const Bar& bar)
{
    const CellMode cellMode = bar.prefill > 0 ? CellMode::armed : CellMode::armOnFirst;
    return copyBlocks(job.copyBuffer, job.source, job.target, job.layout.headerLength, job.layout.blockCount,
                      static_cast<std::int16_t>(bar.prefill), cellMode, job.language);
}

IoStatus writeNewCopierHeader(ConvertJob& job)
{
    buildCopierHeader(job.layout.copierHeader, job.cartridge.reading.romType, job.cartridge.reading.mapMode,
                      job.layout.sizeMbit, FlagsByte::fresh);
    if (!writeAll(job.target, job.layout.copierHeader.first(copierHeaderSize))) {
        return fileFailure(job.target);
    }
    return {};
}

IoStatus copyData(ConvertJob& job, Direction direction, BlockOrder order, const Bar& bar)
{
    if (order == BlockOrder::linear) {
        return copyLinear(job, bar);
    }
    return direction == Direction::mgdToSwc ? copyLockRomToLinear(job, bar) : copyLinearToLockRom(job, bar);
}

// Whole blocks past the last whole Mbit belong to no block pair of the LOCK ROM order: they follow
// the converted Mbit as they are, in both directions, so that converting there and back gives the
// image back. The bar has already ended on the whole Mbit.
IoStatus copyTail(ConvertJob& job)
{
    const int tail = tailBlockCount(job.layout);
    if (tail == 0) {
        return {};
    }
    const auto offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(job.layout.headerLength) +
                                                  static_cast<std::uint32_t>(job.layout.blockCount) * blockSize);
    return copyBlocks(job.copyBuffer, job.source, job.target, offset, static_cast<std::int16_t>(tail), 0,
                      CellMode::off, job.language);
}

}  // namespace

IoStatus convertImage(ConvertJob& job)
{
    const Direction direction = job.layout.isSwcFamily ? Direction::swcToMgd : Direction::mgdToSwc;
    const BlockOrder order =
        (job.cartridge.reading.mapMode & lockRomMapBit) != 0 ? BlockOrder::lockRom : BlockOrder::linear;

    if (!job.joinFinished) {
        drawSeparator(job.language);
    }
    moveCursor(headingColumn, cursorRow());
    showMessage(job.language, direction == Direction::mgdToSwc ? mgdToSwcHeading : swcToMgdHeading);
    const int barRow = cursorRow();
    drawBarFrame(barRow, job.language);
    setTextColor(cellColor);

    if (direction == Direction::mgdToSwc) {
        if (IoStatus status = writeNewCopierHeader(job); !status.ok) {
            return status;
        }
    }
    const Bar bar = planBar(job.layout.blockCount, order, job.language);
    drawPrefill(bar);
    if (IoStatus status = copyData(job, direction, order, bar); !status.ok) {
        return status;
    }
    if (IoStatus status = copyTail(job); !status.ok) {
        return status;
    }
    drawBarEnd(barRow);
    return {};
}

}  // namespace ctlx
