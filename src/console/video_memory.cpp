// The video buffer as the program addresses it directly: the adapter's choice of segment, the
// BIOS character write, the opening slide and the clear of the whole screen.
#include <algorithm>
#include <cstring>

#include "console/console.h"

namespace ctlx {
namespace {

constexpr std::uint16_t monochromeSegment = 0xB000;
constexpr std::uint16_t colourSegment = 0xB800;
// Low byte of the CRT controller's port (3B4h) on a monochrome adapter.
constexpr std::uint8_t monochromePortLowByte = 0xB4;
constexpr std::uint8_t blankCharacter = 0x20;
constexpr int cellCount = screenColumns * screenRows;

// Both segments lead to the one virtual video buffer: the emulated PC has a single screen, and
// the segment is kept only so that the adapter's choice stays what a real run would make.
std::span<std::uint8_t> videoMemory()
{
    return virtualScreen().cells;
}

void shiftRowRight(std::span<std::uint8_t> row, std::size_t step)
{
    std::memmove(row.data() + step, row.data(), row.size() - step);
    std::fill_n(row.data(), step, std::uint8_t{0});
}

}  // namespace

void selectVideoMemory()
{
    virtualScreen().videoSegment = biosVideoPortLowByte() == monochromePortLowByte ? monochromeSegment : colourSegment;
}

std::uint16_t videoMemorySegment()
{
    return virtualScreen().videoSegment;
}

void writeCharAttr(std::uint8_t character, std::uint8_t attribute, int count)
{
    writeCharAttrAtCursor(character, attribute, count);
}

void slideScreenRight(int stepBytes, int pause)
{
    // A step outside one row would move nothing or divide by zero; the program only uses 4.
    if (stepBytes <= 0 || stepBytes > bytesPerRow) {
        return;
    }
    const auto step = static_cast<std::size_t>(stepBytes);
    const int repeats = bytesPerRow / stepBytes;
    const std::span<std::uint8_t> memory = videoMemory();
    for (int repeat = 0; repeat < repeats; ++repeat) {
        for (int row = 0; row < screenRows; ++row) {
            shiftRowRight(memory.subspan(static_cast<std::size_t>(row) * bytesPerRow, bytesPerRow), step);
        }
        virtualScreen().dirty = true;
        pauseMs(pause);
    }
}

void clearScreenMemory()
{
    const std::span<std::uint8_t> memory = videoMemory();
    for (int cell = 0; cell < cellCount; ++cell) {
        memory[static_cast<std::size_t>(cell) * 2] = blankCharacter;
        memory[static_cast<std::size_t>(cell) * 2 + 1] = plainAttribute;
    }
    virtualScreen().dirty = true;
}

}  // namespace ctlx
