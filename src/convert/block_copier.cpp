#include <cassert>

#include "convert/convert.h"

namespace ctlx {
namespace {

// A Chinese cell is one half of a double-width glyph; the pause lets the display system draw it.
constexpr int chineseCellPauseMs = 50;

// Block i lies at baseOffset + i * 32768; the sum is formed in 32 bits, as the sizes of the run are.
std::int32_t blockOffset(std::int32_t baseOffset, std::int16_t index)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(baseOffset) +
                                     static_cast<std::uint32_t>(index) * static_cast<std::uint32_t>(blockSize));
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

// The blocks between two cells go as one copy: nothing on screen tells them apart, and the kernel
// copies a long run far faster than block by block. A run ends with a block that draws a cell
// (drawn once the run is written) or where the 32-bit offsets stop following one another.
IoStatus copyBlocks(std::span<std::uint8_t> buffer, FileHandle& source, FileHandle& destination,
                    std::int32_t baseOffset, std::int16_t count, std::int16_t skip, CellMode cellMode,
                    Language language)
{
    assert(buffer.size() >= static_cast<std::size_t>(blockSize));
    const auto block = buffer.first(static_cast<std::size_t>(blockSize));
    Progress progress{skip, cellMode};
    for (std::int16_t first = 0; first < count;) {
        const std::int32_t start = blockOffset(baseOffset, first);
        std::int16_t last = first;  // the run is blocks first ... last
        bool cell = progress.drawsCell();
        while (!cell && last + 1 < count &&
               blockOffset(baseOffset, static_cast<std::int16_t>(last + 1)) ==
                   static_cast<std::int64_t>(start) + static_cast<std::int64_t>(last + 1 - first) * blockSize) {
            ++last;
            cell = progress.drawsCell();
        }
        // The source is seeked to the run even though the copy names its offsets, so that a source
        // offset the file cannot have fails as it does for any seek.
        if (!seekFile(source, start)) {
            return fileFailure(source);
        }
        const std::int64_t length = static_cast<std::int64_t>(last - first + 1) * blockSize;
        // A short source is a failure too: a block that is not there must not go out.
        switch (copyRange(source, start, destination, length, block)) {
        case CopyFailure::none:
            break;
        case CopyFailure::source:
            return fileFailure(source);
        case CopyFailure::destination:
            return fileFailure(destination);
        }
        if (cell) {
            drawProgressCell(last, language);
            if (language == Language::chinese) {
                pauseMs(chineseCellPauseMs);
            }
        }
        first = static_cast<std::int16_t>(last + 1);
    }
    return {};
}

}  // namespace ctlx
