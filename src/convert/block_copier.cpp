#include <cassert>

#include "convert/convert.h"

namespace ctlx {
namespace {

// A Chinese cell is one half of a double-width glyph; the pause lets the display system draw it.
constexpr int chineseCellPauseMs = 50;

IoStatus failureOf(const FileHandle& file)
{
    return {false, file.name + ": " + lastErrorText()};
}

// Block i lies at baseOffset + i * 32768; the sum is formed in 32 bits, as the sizes of the run are.
std::int32_t blockOffset(std::int32_t baseOffset, std::int16_t index)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(baseOffset) +
                                     static_cast<std::uint32_t>(index) * static_cast<std::uint32_t>(blockSize));
}

}  // namespace

IoStatus copyBlocks(std::span<std::uint8_t> buffer, FileHandle& source, FileHandle& destination,
                    std::int32_t baseOffset, std::int16_t count, std::int16_t skip, std::int16_t cellMode,
                    Language language)
{
    assert(buffer.size() >= static_cast<std::size_t>(blockSize));
    const auto block = buffer.first(static_cast<std::size_t>(blockSize));
    for (std::int16_t i = 0; i < count; ++i) {
        // The source is seeked before every block even when the blocks follow one another, so that
        // the callers can hand over a source whose position is anywhere.
        if (!seekFile(source, blockOffset(baseOffset, i))) {
            return failureOf(source);
        }
        // A short read is a failure too: a block that is not there must not go out as stale bytes.
        if (!readExact(source, block)) {
            return failureOf(source);
        }
        if (!writeAll(destination, block)) {
            return failureOf(destination);
        }
        if (cellMode == cellsOff) {
            continue;
        }
        if (cellMode == cellsArmed && skip >= 0) {
            drawProgressCell(i, language);
            if (language == Language::chinese) {
                pauseMs(chineseCellPauseMs);
            }
        } else {
            ++skip;
            cellMode = cellsArmed;
        }
    }
    return {};
}

}  // namespace ctlx
