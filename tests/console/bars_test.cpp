/*
 * Draws the parts of the window and its progress bar one at a time and checks text, colours,
 * cursor position and recorded pauses. Each run starts with startCleanConsole, so cells that were
 * not drawn still hold blanks with attribute 0x07, which is how the tests find where a drawing
 * ends. The cursor matters as much as the text: drawBarFrame leaves it on the first cell, each
 * drawProgressCell moves it one column, and drawBarEnd writes relative to it.
 */
#include <string>
#include <vector>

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

// Foreground 15 or 14 in the low nibble, background 1 in the high one.
constexpr int whiteOnBlue = 0x1F;
constexpr int yellowOnBlue = 0x1E;

// The window's colours, as the run sets them before drawing inside it.
void useWindowColours()
{
    setTextColor(15);
    // Background 9 ends up as 1 in the attribute, as the checks against 0x1F show.
    setBackgroundColor(9);
}

TEST(DrawSeparator, DrawsTheEnglishLineFromColumnOneAndMovesDown)
{
    startCleanConsole();
    // The foreground is 3 here, yet white is expected below, so the separator has to choose its
    // own text colour.
    setTextColor(3);
    setBackgroundColor(9);
    // Column 30 must not matter: the line starts in column 1 of the cursor's row.
    moveCursor(30, 12);
    drawSeparator(Language::english);
    EXPECT_EQ(rowText(12, 1, 66), "\xCC" + std::string(63, '\xCD') + "\xB9 ");
    // 65 columns are drawn, and the 66th still has the clean screen's attribute.
    EXPECT_EQ(rowAttributes(12, 1, 66), attributeRun(whiteOnBlue, 65) + "\x07");
    EXPECT_EQ(cursorRow(), 13);
    EXPECT_EQ(rowText(11, 1, 80), std::string(80, ' '));
    EXPECT_EQ(rowText(13, 1, 80), std::string(80, ' '));
    EXPECT_TRUE(clockState().pausesMs.empty());
}

TEST(DrawSeparator, DrawsTheChineseLineAndPauses)
{
    startCleanConsole();
    useWindowColours();
    moveCursor(9, 3);
    drawSeparator(Language::chinese);
    // Two bytes of left end, 62 of line and two of right end make 66 columns, one more than in
    // English.
    EXPECT_EQ(rowText(3, 1, 67), "\xF9\xE0" + repeat("\xF9\xF9", 31) + "\xF9\xE2 ");
    EXPECT_EQ(rowAttributes(3, 1, 67), attributeRun(whiteOnBlue, 66) + "\x07");
    EXPECT_EQ(cursorRow(), 4);
    EXPECT_EQ(clockState().pausesMs, std::vector<int>{60});
}

// The row is filled with x first. Blanks in the window part then prove that it was overwritten,
// and the x left behind it show exactly where the drawing stopped.
TEST(DrawSideRow, BlanksTheWindowRowInBothLanguages)
{
    struct Case {
        const char* label;
        Language language;
        std::string text;  // columns 1 to 67
        int drawnColumns;
        std::vector<int> pauses;
    };
    const Case cases[] = {
        {"english", Language::english, "\xBA" + std::string(63, ' ') + "\xBA  ", 65, {}},
        {"chinese", Language::chinese, "\xF9\xF8" + std::string(62, ' ') + "\xF9\xF8 ", 66, {80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        startCleanConsole();
        moveCursor(1, 7);
        writeText(std::string(80, 'x'));
        useWindowColours();
        drawSideRow(7, c.language);
        // The expected text is cut to the drawn width, because the columns after it hold x here.
        EXPECT_EQ(rowText(7, 1, 67).substr(0, static_cast<std::size_t>(c.drawnColumns)),
                  c.text.substr(0, static_cast<std::size_t>(c.drawnColumns)));
        EXPECT_EQ(rowText(7, c.drawnColumns + 1, 80), std::string(static_cast<std::size_t>(80 - c.drawnColumns), 'x'));
        EXPECT_EQ(rowAttributes(7, 1, c.drawnColumns), attributeRun(whiteOnBlue, c.drawnColumns));
        EXPECT_EQ(cursorColumn(), 3);
        EXPECT_EQ(cursorRow(), 7);
        EXPECT_EQ(clockState().pausesMs, c.pauses);
    }
}

// The frame is 52 columns wide in English and 54 in Chinese, but the first cell is column 5 in
// both, so the cells can be drawn without regard to the language's frame.
TEST(DrawBarFrame, DrawsTheEmptyBarAndStopsOnItsFirstCell)
{
    struct Case {
        const char* label;
        Language language;
        int firstColumn;
        int lastColumn;
        std::string text;
        std::vector<int> pauses;
    };
    const Case cases[] = {
        {"english", Language::english, 4, 55, "\xBA" + std::string(50, '\xB0') + "\xBA", {}},
        {"chinese", Language::chinese, 3, 56, "\xA1\x5D" + repeat("\xA2\x69", 25) + "\xA1\x5E", {80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        startCleanConsole();
        useWindowColours();
        moveCursor(40, 2);
        drawBarFrame(10, c.language);
        const int width = c.lastColumn - c.firstColumn + 1;
        EXPECT_EQ(rowText(10, c.firstColumn, c.lastColumn), c.text);
        EXPECT_EQ(rowAttributes(10, c.firstColumn, c.lastColumn), attributeRun(whiteOnBlue, width));
        EXPECT_EQ(cellAttribute(c.firstColumn - 1, 10), 0x07);
        // With the check before it, this shows that the colour does not spill over either edge.
        EXPECT_EQ(cellAttribute(c.lastColumn + 1, 10), 0x07);
        EXPECT_EQ(cursorColumn(), 5);
        EXPECT_EQ(cursorRow(), 10);
        EXPECT_EQ(clockState().pausesMs, c.pauses);
    }
}

// In Chinese a block takes two calls: an even index writes its first byte A2, an odd one its
// second byte 69.
TEST(DrawProgressCell, WritesTheFullBlockOneColumnAtATime)
{
    struct Case {
        const char* label;
        Language language;
        std::string cells;  // indices 0 to 5
    };
    const Case cases[] = {
        {"english", Language::english, std::string(6, '\xDB')},
        {"chinese", Language::chinese, "\xA2\x69\xA2\x69\xA2\x69"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        startCleanConsole();
        setTextColor(14);
        setBackgroundColor(9);
        moveCursor(5, 8);
        for (int index = 0; index <= 5; ++index) {
            drawProgressCell(index, c.language);
        }
        EXPECT_EQ(rowText(8, 5, 11), c.cells + " ");
        EXPECT_EQ(rowAttributes(8, 5, 10), attributeRun(yellowOnBlue, 6));
        EXPECT_EQ(cursorColumn(), 11);
        // The caller makes the pause after a Chinese cell.
        EXPECT_TRUE(clockState().pausesMs.empty());
    }
}

// Index 7 is odd and gives 69 in column 20, index 12 is even and gives A2 in column 21. In English
// the index makes no difference.
TEST(DrawProgressCell, ChoosesTheChineseByteByTheIndexNotTheColumn)
{
    startCleanConsole();
    moveCursor(20, 1);
    drawProgressCell(7, Language::chinese);
    drawProgressCell(12, Language::chinese);
    drawProgressCell(31, Language::english);
    EXPECT_EQ(rowText(1, 20, 22), "\x69\xA2\xDB");
}

// Fifty cells from column 5 leave the cursor in column 55, and three columns further the mark
// starts at 58, clear of the frame's right end. The text colour is still yellow at that point, so
// drawBarEnd must switch to white itself.
TEST(DrawBarEnd, WritesTheEndMarkAfterAFullBar)
{
    for (const Language language : {Language::english, Language::chinese}) {
        SCOPED_TRACE(language == Language::chinese ? "chinese" : "english");
        startCleanConsole();
        useWindowColours();
        drawBarFrame(15, language);
        setTextColor(14);
        for (int cell = 0; cell < 50; ++cell) {
            drawProgressCell(cell, language);
        }
        drawBarEnd(15);
        EXPECT_EQ(rowText(15, 58, 63), "(100%)");
        EXPECT_EQ(rowAttributes(15, 58, 63), attributeRun(whiteOnBlue, 6));
        // In Chinese the cells write the bar's own block bytes again, now in yellow.
        EXPECT_EQ(rowText(15, 5, 54), language == Language::chinese ? repeat("\xA2\x69", 25) : std::string(50, '\xDB'));
        EXPECT_EQ(rowAttributes(15, 5, 54), attributeRun(yellowOnBlue, 50));
        EXPECT_EQ(rowText(15, 55, 57), language == Language::chinese ? "\xA1\x5E " : "\xBA  ");
        EXPECT_EQ(cursorColumn(), 64);
        EXPECT_EQ(cursorRow(), 15);
    }
}

// The column comes from the cursor and the row from the argument: 10 + 3 = 13 on row 6, while the
// cursor's old row 4 stays blank.
TEST(DrawBarEnd, MovesThreeColumnsRightOfTheCursorOnTheGivenRow)
{
    startCleanConsole();
    moveCursor(10, 4);
    drawBarEnd(6);
    EXPECT_EQ(rowText(6, 13, 18), "(100%)");
    EXPECT_EQ(rowText(4, 1, 80), std::string(80, ' '));
}

}  // namespace
}  // namespace ctlx
