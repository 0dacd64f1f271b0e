/*
 * Checks the direct operations on the text screen's memory: choosing its segment, writing cells
 * with a colour, sliding the picture to the right and clearing it. The tests fill the shared
 * virtual screen, run one operation and compare raw bytes, where a cell is a character byte
 * followed by its attribute byte. They also check the cursor, the current attribute and the
 * recorded pauses, which an operation may or may not touch. Each test starts with a clean console
 * because all of this state outlives a test.
 */
#include <array>
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console_test_support.h"

namespace ctlx {
namespace {

using testing::attributeRun;
using testing::rowAttributes;
using testing::rowText;
using testing::startCleanConsole;

// Every cell different from its neighbours: a letter and a colour that follow the column.
void fillScreenWithText()
{
    for (int row = 1; row <= screenRows; ++row) {
        moveCursor(1, row);
        for (int column = 1; column <= screenColumns; ++column) {
            // The colour runs from 1 to 15 and the letter from A to Z, so no byte written here is
            // 0; a zero found after a slide was put there by the slide.
            writeCharAttr(static_cast<std::uint8_t>('A' + (column + row) % 26),
                          static_cast<std::uint8_t>(1 + column % 15), 1);
            // writeCharAttr leaves the cursor where it is, so the loop advances it, and stays on
            // the last column instead of asking for one past it.
            moveCursor(column + 1 <= screenColumns ? column + 1 : column, row);
        }
    }
}

TEST(SelectVideoMemory, ChoosesTheColourSegmentOnAColourAdapter)
{
    startCleanConsole();
    selectVideoMemory();
    EXPECT_EQ(biosVideoPortLowByte(), 0xD4);
    EXPECT_EQ(videoMemorySegment(), 0xB800);
}

// The choice lived outside every record once, so a run in the same process inherited the last one.
TEST(VideoMemorySegment, AFreshStartForgetsTheChoiceOfTheRunBefore)
{
    startCleanConsole();
    // Set by hand, so that the value after the reset can't be mistaken for one that was never
    // changed.
    virtualScreen().videoSegment = 0xB000;  // as a monochrome adapter's run leaves it
    EXPECT_EQ(videoMemorySegment(), 0xB000);
    resetPlatformState();
    EXPECT_EQ(videoMemorySegment(), 0xB800);
}

TEST(WriteCharAttr, WritesCopiesFromTheCursorWithoutMovingIt)
{
    startCleanConsole();
    virtualScreen().attribute = 0x3A;
    moveCursor(78, 4);
    // Five copies from column 78 fill columns 78 to 80 of row 4 and run on into columns 1 and 2 of
    // row 5.
    writeCharAttr('#', 0x5C, 5);
    EXPECT_EQ(rowText(4, 77, 80), " ###");
    EXPECT_EQ(rowText(5, 1, 3), "## ");
    EXPECT_EQ(rowAttributes(4, 78, 80), attributeRun(0x5C, 3));
    EXPECT_EQ(rowAttributes(5, 1, 2), attributeRun(0x5C, 2));
    EXPECT_EQ(cursorColumn(), 78);
    EXPECT_EQ(cursorRow(), 4);
    // The colour passed in applies to these cells only; the screen's current attribute keeps its
    // own, different value.
    EXPECT_EQ(virtualScreen().attribute, 0x3A);
}

TEST(SlideScreenRight, LeavesAFullScreenBlackAfterFortySteps)
{
    startCleanConsole();
    fillScreenWithText();
    // A step of 4 bytes is two cells, so a row of 160 bytes is empty after 160 / 4 = 40 steps,
    // each with its own pause.
    slideScreenRight(4, 4);
    for (std::size_t offset = 0; offset < videoBufferSize; ++offset) {
        ASSERT_EQ(virtualScreen().cells[offset], 0) << "byte " << offset;
    }
    EXPECT_EQ(clockState().pausesMs, std::vector<int>(40, 4));
}

TEST(SlideScreenRight, MovesEveryRowByTheStepAtEachRepeat)
{
    struct Case {
        const char* label;
        // In bytes, two to a cell. The slide repeats 160 / step times, rounded down: a step of 6
        // gives 26 repeats, which move 156 bytes or 78 cells and leave two cells in view.
        int step;
        int expectedPauses;
        int cellsMoved;  // after all repeats; cells that pass column 80 are lost
    };
    // clang-format off
    const Case cases[] = {
        {"one step of 60 cells",            120,  1, 60},
        {"26 steps, two cells are left",      6, 26, 78},
        {"one step of a whole row",         160,  1, 80},
        {"two steps of 40 cells",            80,  2, 80},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        startCleanConsole();
        fillScreenWithText();
        const auto before = virtualScreen().cells;
        slideScreenRight(c.step, 7);
        EXPECT_EQ(clockState().pausesMs, std::vector<int>(static_cast<std::size_t>(c.expectedPauses), 7));
        for (int row = 1; row <= screenRows; ++row) {
            SCOPED_TRACE(row);
            const std::size_t rowStart = static_cast<std::size_t>(row - 1) * bytesPerRow;
            const std::size_t moved = static_cast<std::size_t>(c.cellsMoved) * 2;
            for (std::size_t byte = 0; byte < moved; ++byte) {
                ASSERT_EQ(virtualScreen().cells[rowStart + byte], 0);
            }
            // What is still visible is the row's old beginning: with 60 cells moved, byte 120 now
            // holds what byte 0 held.
            for (std::size_t byte = moved; byte < bytesPerRow; ++byte) {
                ASSERT_EQ(virtualScreen().cells[rowStart + byte], before[rowStart + byte - moved]);
            }
        }
    }
}

TEST(SlideScreenRight, LosesWhatPassesTheRightEdge)
{
    startCleanConsole();
    moveCursor(1, 1);
    writeText("ABCDEF");
    // A step of 156 bytes runs once: the first two cells end in columns 79 and 80, the rest is gone.
    slideScreenRight(156, 0);
    EXPECT_EQ(rowText(1, 79, 80), "AB");
    EXPECT_EQ(rowAttributes(1, 79, 80), attributeRun(0x07, 2));
    // The cells left behind hold zero bytes, not spaces, which is why the expected string is made
    // of NULs.
    EXPECT_EQ(rowText(1, 1, 78), std::string(78, '\0'));
    // Here a pause of 0 is still recorded, unlike in showMessage, where it leaves no entry.
    EXPECT_EQ(clockState().pausesMs, std::vector<int>{0});
}

TEST(SlideScreenRight, DoesNothingForAStepThatIsNotPositive)
{
    startCleanConsole();
    fillScreenWithText();
    const auto before = virtualScreen().cells;
    // Zero and negative steps must leave both the cells and the list of pauses as they were.
    slideScreenRight(0, 4);
    slideScreenRight(-4, 4);
    EXPECT_EQ(virtualScreen().cells, before);
    EXPECT_TRUE(clockState().pausesMs.empty());
}

TEST(ClearScreenMemory, WritesGreySpacesIntoEveryCell)
{
    startCleanConsole();
    fillScreenWithText();
    // Slides the whole text out, so the clear starts from zero bytes and has to write both the
    // space and the colour of every cell.
    slideScreenRight(4, 0);
    moveCursor(12, 9);
    // Differs from the expected 0x07, which shows that the clear uses its own grey and not the
    // current attribute.
    virtualScreen().attribute = 0x1F;
    clearScreenMemory();
    for (int row = 1; row <= screenRows; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(rowText(row, 1, 80), std::string(80, ' '));
        EXPECT_EQ(rowAttributes(row, 1, 80), attributeRun(0x07, 80));
    }
    EXPECT_EQ(cursorColumn(), 12);
    EXPECT_EQ(cursorRow(), 9);
    EXPECT_EQ(virtualScreen().attribute, 0x1F);
}

}  // namespace
}  // namespace ctlx
