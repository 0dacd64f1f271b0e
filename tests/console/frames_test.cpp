#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console_test_support.h"

namespace ctlx {
namespace {

using testing::attributeRun;
using testing::repeat;
using testing::rowAttributes;
using testing::rowText;
using testing::startCleanConsole;

const std::string wideTopLeft = "\xF9\xDD";
const std::string wideTopRight = "\xF9\xDF";
const std::string wideBottomLeft = "\xF9\xE3";
const std::string wideBottomRight = "\xF9\xE5";
const std::string wideHorizontal = "\xF9\xF9";
const std::string wideVertical = "\xF9\xF8";

constexpr int whiteOnBlue = 0x1F;
constexpr int whiteOnBlack = 0x0F;

TEST(DrawFrame, DrawsTheWindowInDoubleLinesWithABlueShade)
{
    startCleanConsole();
    virtualScreen().attribute = 0x4E;
    drawFrame(1, 1, 65, 21, 0x1F, 0x11);

    EXPECT_EQ(rowText(1, 1, 65), "\xC9" + std::string(63, '\xCD') + "\xBB");
    EXPECT_EQ(rowAttributes(1, 1, 65), attributeRun(0x1F, 65));
    for (int row = 2; row <= 20; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(rowText(row, 1, 65), "\xBA" + std::string(63, '\xB0') + "\xBA");
        EXPECT_EQ(rowAttributes(row, 1, 65), "\x1F" + attributeRun(0x11, 63) + "\x1F");
    }
    EXPECT_EQ(rowText(21, 1, 65), "\xC8" + std::string(63, '\xCD') + "\xBC");
    EXPECT_EQ(rowAttributes(21, 1, 65), attributeRun(0x1F, 65));
    // Nothing outside the frame, and the console's own attribute is left alone.
    EXPECT_EQ(rowText(1, 66, 80), std::string(15, ' '));
    EXPECT_EQ(rowAttributes(1, 66, 80), attributeRun(0x07, 15));
    EXPECT_EQ(rowText(22, 1, 80), std::string(80, ' '));
    EXPECT_EQ(virtualScreen().attribute, 0x4E);
}

TEST(DrawFrame, PlacesEveryGlyphOfASmallFrame)
{
    startCleanConsole();
    drawFrame(10, 5, 14, 8, 0x4F, 0x22);
    struct Row {
        int row;
        std::string text;
        std::string attributes;
    };
    // clang-format off
    const Row rows[] = {
        {4, "       ",                 "\x07\x07\x07\x07\x07\x07\x07"},
        {5, " \xC9\xCD\xCD\xCD\xBB ",  "\x07\x4F\x4F\x4F\x4F\x4F\x07"},
        {6, " \xBA\xB0\xB0\xB0\xBA ",  "\x07\x4F\x22\x22\x22\x4F\x07"},
        {7, " \xBA\xB0\xB0\xB0\xBA ",  "\x07\x4F\x22\x22\x22\x4F\x07"},
        {8, " \xC8\xCD\xCD\xCD\xBC ",  "\x07\x4F\x4F\x4F\x4F\x4F\x07"},
        {9, "       ",                 "\x07\x07\x07\x07\x07\x07\x07"},
    };
    // clang-format on
    for (const Row& expected : rows) {
        SCOPED_TRACE(expected.row);
        EXPECT_EQ(rowText(expected.row, 9, 15), expected.text);
        EXPECT_EQ(rowAttributes(expected.row, 9, 15), expected.attributes);
    }
}

// The window frame of a Chinese run, drawn at (1, 1) to (66, 21) with its shadow.
void expectWindowWideFrame()
{
    EXPECT_EQ(rowText(1, 1, 66), wideTopLeft + repeat(wideHorizontal, 31) + wideTopRight);
    EXPECT_EQ(rowAttributes(1, 1, 66), attributeRun(whiteOnBlue, 66));
    EXPECT_EQ(rowText(1, 67, 80), std::string(14, ' '));
    EXPECT_EQ(rowAttributes(1, 67, 80), attributeRun(0x07, 14));
    for (int row = 2; row <= 20; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(rowText(row, 1, 68), wideVertical + std::string(62, ' ') + wideVertical + "  ");
        EXPECT_EQ(rowAttributes(row, 1, 68), attributeRun(whiteOnBlue, 66) + attributeRun(whiteOnBlack, 2));
        EXPECT_EQ(rowAttributes(row, 69, 80), attributeRun(0x07, 12));
    }
    EXPECT_EQ(rowText(21, 1, 66), wideBottomLeft + repeat(wideHorizontal, 31) + wideBottomRight);
    EXPECT_EQ(rowAttributes(21, 1, 68), attributeRun(whiteOnBlue, 66) + attributeRun(whiteOnBlack, 2));
    // The bottom shadow runs from column 3 to 66, the right one covers columns 67 and 68.
    EXPECT_EQ(rowText(22, 1, 80), std::string(80, ' '));
    EXPECT_EQ(rowAttributes(22, 1, 80),
              attributeRun(0x07, 2) + attributeRun(whiteOnBlack, 66) + attributeRun(0x07, 12));
}

TEST(DrawWideFrame, DrawsTheWindowFrameWithItsShadow)
{
    startCleanConsole();
    moveCursor(7, 23);
    EXPECT_EQ(drawWideFrame(1, 1, 65, 21, 9), FrameDrawn::drawn);

    expectWindowWideFrame();
    EXPECT_EQ(cursorColumn(), 7);
    EXPECT_EQ(cursorRow(), 23);
    // The shadow's black background stays for the caller to replace.
    EXPECT_EQ(virtualScreen().attribute, whiteOnBlack);
    EXPECT_TRUE(clockState().pausesMs.empty());
}

TEST(DrawWideFrame, WidensAnOddWidthByOneColumn)
{
    startCleanConsole();
    EXPECT_EQ(drawWideFrame(1, 1, 64, 21, 9), FrameDrawn::drawn);
    expectWindowWideFrame();
}

TEST(DrawWideFrame, ClampsTheFarCornerToColumn78AndRow23)
{
    startCleanConsole();
    EXPECT_EQ(drawWideFrame(10, 5, 90, 30, 1), FrameDrawn::drawn);

    // Right 78 and bottom 23: the width 68 is even and stays.
    EXPECT_EQ(rowText(5, 10, 79), wideTopLeft + repeat(wideHorizontal, 33) + wideTopRight);
    EXPECT_EQ(rowAttributes(5, 10, 79), attributeRun(whiteOnBlue, 70));
    EXPECT_EQ(rowText(14, 10, 79), wideVertical + std::string(66, ' ') + wideVertical);
    EXPECT_EQ(rowText(23, 10, 79), wideBottomLeft + repeat(wideHorizontal, 33) + wideBottomRight);
    EXPECT_EQ(rowAttributes(23, 10, 79), attributeRun(whiteOnBlue, 70));
    // The bottom shadow on row 24, columns 12 to 79; the right shadow starts in column 80.
    EXPECT_EQ(rowAttributes(24, 10, 11), attributeRun(0x07, 2));
    EXPECT_EQ(rowAttributes(24, 12, 80), attributeRun(whiteOnBlack, 69));
    for (int row = 6; row <= 23; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cellAttribute(80, row), whiteOnBlack);
    }
    EXPECT_EQ(cellAttribute(80, 5), 0x07);
}

TEST(DrawWideFrame, WidensAfterClampingWhenTheClampedWidthIsOdd)
{
    startCleanConsole();
    EXPECT_EQ(drawWideFrame(11, 3, 90, 6, 1), FrameDrawn::drawn);
    // Right clamped to 78, then 78 - 11 is odd: right 79, the corner's two columns end at 80.
    EXPECT_EQ(rowText(3, 11, 80), wideTopLeft + repeat(wideHorizontal, 33) + wideTopRight);
    EXPECT_EQ(rowText(6, 11, 80), wideBottomLeft + repeat(wideHorizontal, 33) + wideBottomRight);
    EXPECT_EQ(rowText(4, 11, 80), wideVertical + std::string(66, ' ') + wideVertical);
    // Its right shadow would start in column 81: off the screen, it neither overwrites the edge
    // nor runs on into the next row.
    EXPECT_EQ(rowAttributes(5, 79, 80), attributeRun(whiteOnBlue, 2));
    EXPECT_EQ(rowAttributes(6, 1, 2), attributeRun(0x07, 2));
    EXPECT_EQ(rowAttributes(7, 12, 80), "\x07" + attributeRun(whiteOnBlack, 68));
}

TEST(DrawWideFrame, DrawsTheSmallestFrame)
{
    startCleanConsole();
    EXPECT_EQ(drawWideFrame(5, 5, 7, 6, 1), FrameDrawn::drawn);
    // Two glyphs a row and no inner rows; shadow under columns 7 and 8, and right of it.
    EXPECT_EQ(rowText(5, 5, 8), wideTopLeft + wideTopRight);
    EXPECT_EQ(rowText(6, 5, 8), wideBottomLeft + wideBottomRight);
    EXPECT_EQ(rowAttributes(5, 5, 11), attributeRun(whiteOnBlue, 4) + attributeRun(0x07, 3));
    EXPECT_EQ(rowAttributes(6, 5, 11), attributeRun(whiteOnBlue, 4) + attributeRun(whiteOnBlack, 2) + "\x07");
    EXPECT_EQ(rowAttributes(7, 5, 11), "\x07\x07" + attributeRun(whiteOnBlack, 4) + "\x07");
}

// The run ends with "Format Error!!" and status 254 for them (tests/driver/run_end_test.cpp).
TEST(DrawWideFrame, ImpossibleCornersDrawNothing)
{
    struct Case {
        const char* label;
        int left, top, right, bottom;
    };
    // clang-format off
    const Case cases[] = {
        {"left past column 78",  79,  1, 80,  5},
        {"left equals right",     5, 10,  5, 12},
        {"left right of right",  20,  2, 10,  8},
        {"top equals bottom",    10,  5, 20,  5},
        {"top below row 23",      1, 24, 10, 25},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        startCleanConsole();
        const auto before = virtualScreen().cells;

        EXPECT_EQ(drawWideFrame(c.left, c.top, c.right, c.bottom, 1), FrameDrawn::impossible);

        EXPECT_TRUE(virtualScreen().cells == before) << "nothing drawn";
        EXPECT_EQ(cursorColumn(), 1);
        EXPECT_EQ(cursorRow(), 1);
    }
}

TEST(DrawWideFrame, AcceptsTheLastCornerPositions)
{
    startCleanConsole();
    EXPECT_EQ(drawWideFrame(78, 23, 80, 25, 1), FrameDrawn::drawn);
    // Right clamped to 78 and bottom to 23: the corners fall on one another and no error is raised.
    EXPECT_EQ(rowText(23, 78, 79), wideBottomLeft);
}

}  // namespace
}  // namespace ctlx
