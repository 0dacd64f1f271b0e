/*
 * Checks the virtual screen: which cells a write fills, in which attribute, and where the cursor
 * ends up. Rows and columns count from 1, and text wraps after column 80 and scrolls at row 25.
 * All tests work on the one screen the process has, so those that depend on its contents call
 * resetScreen before they look at it. They then write and read the cells back, by themselves or as
 * row text.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ctlx {
namespace {

// The characters of one row as text, trailing blanks kept.
std::string rowText(int row)
{
    std::string text;
    for (int column = 1; column <= screenColumns; ++column) {
        // The cast gives bytes of 80h and above the same char value they have in the string
        // literals that rows are compared with.
        text += static_cast<char>(cellCharacter(column, row));
    }
    return text;
}

// Column n stands at index n - 1. A length beyond the row gives just the row, since substr stops
// at the end.
std::string rowPrefix(int row, std::size_t length)
{
    return rowText(row).substr(0, length);
}

TEST(ResetScreen, BlankLightGreyOnBlackWithCursorHome)
{
    // Moves the cursor and fills some cells first, so that the reset has something to undo.
    moveCursor(10, 10);
    writeText("xyz");
    resetScreen();
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 1);
    for (int row = 1; row <= screenRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            // ASSERT stops at the first wrong cell; EXPECT could report every cell of the screen.
            ASSERT_EQ(cellCharacter(column, row), ' ');
            ASSERT_EQ(cellAttribute(column, row), plainAttribute);
        }
    }
}

TEST(WriteText, OnlyLineFeedAndCarriageReturnMoveTheCursor)
{
    struct Case {
        const char* label;
        // A std::string with an explicit length, because a character pointer would end the byte 0
        // case after its "a".
        std::string text;
        std::string row1;  // columns 1 to 5 of row 1
        int column;
        int row;
    };
    // The expected cursor follows from the cells filled: "abc\b" fills four, the backspace showing
    // as a glyph in column 4, and leaves the cursor in column 5 instead of moving it back.
    const std::vector<Case> cases{
        {"plain text moves right", "abc", "abc  ", 4, 1},
        {"line feed keeps the column", "ab\n", "ab   ", 3, 2},
        {"carriage return goes to column 1", "ab\r", "ab   ", 1, 1},
        {"CR LF starts the next line", "ab\r\n", "ab   ", 1, 2},
        {"backspace is a glyph", "abc\b", "abc\b ", 5, 1},
        {"backspace at column 1 is a glyph", "\b\b", "\b\b   ", 3, 1},
        {"bell is a glyph", "a\a", "a\a   ", 3, 1},
        {"tab, escape, form feed and DEL are glyphs", "\t\x1b\f\x7f", "\t\x1b\f\x7f ", 5, 1},
        {"byte 0 is a cell too", std::string("a\0b", 3), std::string("a\0b  ", 5), 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetScreen();
        writeText(c.text);
        EXPECT_EQ(rowPrefix(1, 5), c.row1);
        EXPECT_EQ(cursorColumn(), c.column);
        EXPECT_EQ(cursorRow(), c.row);
    }
}

// After "ab" the cursor is in column 3. The line feed changes only the row, so "cd" lands in
// columns 3 and 4 of row 2.
TEST(WriteText, LineFeedWritesOnTheSameColumnBelow)
{
    resetScreen();
    writeText("ab\ncd");
    EXPECT_EQ(rowPrefix(1, 5), "ab   ");
    EXPECT_EQ(rowPrefix(2, 5), "  cd ");
}

// Unlike writeText, writeGlyphs gives line feed and carriage return a cell as well. The 32 codes
// below 20h and 7Fh make 33 cells, so a start in column 3 ends with the cursor in column 36.
TEST(WriteGlyphs, EveryByteIsACellEvenLineFeedAndCarriageReturn)
{
    std::string everyControl;
    for (int byte = 0; byte < 0x20; ++byte) {
        everyControl += static_cast<char>(byte);
    }
    everyControl += '\x7f';
    resetScreen();
    moveCursor(3, 7);
    setTextColor(15);
    setBackgroundColor(1);
    writeGlyphs(everyControl);
    EXPECT_EQ(cursorColumn(), 3 + 33);
    EXPECT_EQ(cursorRow(), 7);
    // Column 3 is index 2 of the row text.
    EXPECT_EQ(rowText(7).substr(2, 33), everyControl);
    for (int column = 3; column < 3 + 33; ++column) {
        ASSERT_EQ(cellAttribute(column, 7), 0x1F);
    }
    // The rows above and below must stay blank, which shows that the line feed among the bytes
    // moved nothing.
    EXPECT_EQ(rowPrefix(6, 80), std::string(80, ' '));
    EXPECT_EQ(rowPrefix(8, 80), std::string(80, ' '));
}

TEST(WriteFileName, KeepsWhereTheNameStandsWhileItsCellsHoldIt)
{
    resetScreen();
    moveCursor(3, 4);
    writeFileName("CAF\xC3\xA9.SMC");
    // The name takes one cell per byte: 9 bytes after the two blanks make 11 columns, the two
    // bytes of the accented letter counting separately.
    EXPECT_EQ(rowPrefix(4, 11), "  CAF\xC3\xA9.SMC");
    moveCursor(3, 6);
    writeFileName("OUT.SWC");
    // ASSERT, because the lines below index into the list and must not run when it is shorter.
    ASSERT_EQ(fileNamesOnScreen().size(), 2U);
    EXPECT_EQ(fileNamesOnScreen()[0].row, 4);
    EXPECT_EQ(fileNamesOnScreen()[0].column, 3);
    EXPECT_EQ(fileNamesOnScreen()[0].bytes, "CAF\xC3\xA9.SMC");
    // Written over: the name no longer stands there.
    moveCursor(5, 4);
    // Column 5 holds the third byte of the name that starts in column 3. One changed cell is
    // enough to drop that name, while the one in row 6 stays listed.
    writeText("X");
    ASSERT_EQ(fileNamesOnScreen().size(), 1U);
    EXPECT_EQ(fileNamesOnScreen()[0].bytes, "OUT.SWC");
    clearScreen();
    EXPECT_TRUE(fileNamesOnScreen().empty());
    // A name that runs past the end of its row is shown as bytes only.
    moveCursor(75, 2);
    // Twelve bytes from column 75 would reach column 86, and the row ends at 80.
    writeFileName("LONGNAME.SMC");
    EXPECT_TRUE(fileNamesOnScreen().empty());
}

TEST(WriteGlyphs, WrapsAndScrollsLikeText)
{
    resetScreen();
    moveCursor(79, 25);
    // The two control bytes fill columns 79 and 80 of the last row. The wrap then scrolls them up
    // to row 24, and X starts the new row 25.
    writeGlyphs("\n\rX");
    EXPECT_EQ(rowText(24).substr(78, 2), "\n\r");
    EXPECT_EQ(rowPrefix(25, 2), "X ");
    EXPECT_EQ(cursorColumn(), 2);
    EXPECT_EQ(cursorRow(), 25);
}

TEST(WriteText, WrapsAfterColumn80)
{
    resetScreen();
    // The 80th character fills the row and "b" goes to column 1 of row 2, leaving the cursor in
    // column 2.
    writeText(std::string(80, 'a') + "b");
    EXPECT_EQ(rowText(1), std::string(80, 'a'));
    EXPECT_EQ(cellCharacter(1, 2), 'b');
    EXPECT_EQ(cursorColumn(), 2);
    EXPECT_EQ(cursorRow(), 2);
}

TEST(WriteText, ScrollsUpAtTheBottomWithTheCurrentAttribute)
{
    resetScreen();
    writeText("top");
    moveCursor(1, 25);
    writeText("last");
    // The colours must be set before the line feed, since the scroll fills the new row with the
    // attribute in force at that moment: colour 14 on background 1 is 1Eh. Column 10, checked
    // below, lies beyond "new" and so shows the fill and not the written text.
    setTextColor(14);
    setBackgroundColor(1);
    writeText("\r\nnew");
    EXPECT_EQ(cursorRow(), 25);
    EXPECT_EQ(rowPrefix(24, 4), "last");
    EXPECT_EQ(rowPrefix(25, 4), "new ");
    EXPECT_NE(rowPrefix(1, 3), "top");       // the first row went off the top
    EXPECT_EQ(cellAttribute(10, 25), 0x1E);  // the new row is blank in the attribute in force
}

// The wrap comes with the write to column 80, not with the next character: the screen has already
// scrolled, so "z" is found in row 24 and the cursor waits in column 1.
TEST(WriteText, WrapAtTheLastCellScrolls)
{
    resetScreen();
    moveCursor(80, 25);
    writeText("z");
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 25);
    EXPECT_EQ(cellCharacter(80, 24), 'z');
}

TEST(WriteText, WritesInTheCurrentAttribute)
{
    resetScreen();
    setTextColor(15);
    setBackgroundColor(1);
    writeText("A");
    EXPECT_EQ(cellCharacter(1, 1), 'A');
    EXPECT_EQ(cellAttribute(1, 1), 0x1F);
    // Setting colours affects later writes only; a cell not written since keeps its attribute.
    EXPECT_EQ(cellAttribute(2, 1), plainAttribute);
}

// The result keeps bits 4 to 6 of the old attribute and takes bits 0 to 3 and 7 from the colour.
// With 10h and colour 8Eh that is 10h plus 8Eh, so 9Eh.
TEST(SetTextColor, KeepsBackgroundAndReplacesTheRest)
{
    struct Case {
        const char* label;
        std::uint8_t before;
        int color;
        std::uint8_t after;
    };
    const std::vector<Case> cases{
        {"white on blue", 0x17, 15, 0x1F},
        {"yellow keeps the background", 0x4F, 14, 0x4E},
        {"blink bit of the colour is taken", 0x10, 0x8E, 0x9E},
        {"old blink bit is replaced", 0x9F, 0x0E, 0x1E},
        {"background bits of the colour are dropped", 0x20, 0x7F, 0x2F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetScreen();
        // Written directly, so that the starting attribute does not depend on the functions under
        // test.
        virtualScreen().attribute = c.before;
        setTextColor(c.color);
        EXPECT_EQ(virtualScreen().attribute, c.after);
    }
}

// Only the low three bits of the colour count, moved up to bits 4 to 6: 9 acts as 1 and turns 0Fh
// into 1Fh, and 8 acts as 0. Bit 7 stays, so 8Eh with colour 4 gives CEh.
TEST(SetBackgroundColor, KeepsForegroundAndBlinkAndReplacesBits4To6)
{
    struct Case {
        const char* label;
        std::uint8_t before;
        int color;
        std::uint8_t after;
    };
    const std::vector<Case> cases{
        {"blue", 0x0F, 1, 0x1F},       {"9 gives blue", 0x0F, 9, 0x1F}, {"8 gives black", 0x1F, 8, 0x0F},
        {"blink kept", 0x8E, 4, 0xCE}, {"7 light grey", 0x01, 7, 0x71},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetScreen();
        virtualScreen().attribute = c.before;
        setBackgroundColor(c.color);
        EXPECT_EQ(virtualScreen().attribute, c.after);
    }
}

// Positions outside the screen go to the nearest edge on both axes; 0 is already outside, as
// counting starts at 1.
TEST(MoveCursor, ClampsToTheScreen)
{
    resetScreen();
    moveCursor(0, 0);
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 1);
    moveCursor(99, 99);
    EXPECT_EQ(cursorColumn(), 80);
    EXPECT_EQ(cursorRow(), 25);
}

TEST(WriteCharAttrAtCursor, WritesCopiesWithoutMovingTheCursor)
{
    resetScreen();
    moveCursor(79, 1);
    // Four copies from column 79 fill columns 79 and 80 of row 1 and columns 1 and 2 of row 2. The
    // attribute passed here holds for these cells only; the current one stays as it was.
    writeCharAttrAtCursor(0xCD, 0x1F, 4);
    EXPECT_EQ(cursorColumn(), 79);
    EXPECT_EQ(cursorRow(), 1);
    EXPECT_EQ(cellCharacter(79, 1), 0xCD);
    EXPECT_EQ(cellCharacter(80, 1), 0xCD);
    EXPECT_EQ(cellCharacter(1, 2), 0xCD);  // runs on into the next row
    EXPECT_EQ(cellAttribute(2, 2), 0x1F);
    EXPECT_EQ(cellCharacter(3, 2), ' ');
    EXPECT_EQ(virtualScreen().attribute, plainAttribute);
}

TEST(WriteCharAttrAtCursor, StopsAtTheEndOfTheScreen)
{
    resetScreen();
    moveCursor(79, 25);
    // Only two cells are left from column 79 of the last row. The other eight copies are dropped
    // and do not go on at the top.
    writeCharAttrAtCursor('#', 0x07, 10);
    EXPECT_EQ(cellCharacter(80, 25), '#');
    EXPECT_EQ(cellCharacter(1, 1), ' ');
}

TEST(SaveRows, RestoreGivesTheRowsBack)
{
    resetScreen();
    writeText("first\r\nsecond");
    // The buffer is given its full size beforehand, with room for both rows.
    std::vector<std::uint8_t> saved(2 * bytesPerRow);
    saveRows(1, 2, saved);
    clearScreen();
    // Makes sure the rows are really gone, so that the text found afterwards comes from
    // restoreRows.
    EXPECT_EQ(rowPrefix(1, 5), "     ");
    restoreRows(1, 2, saved);
    EXPECT_EQ(rowPrefix(1, 5), "first");
    EXPECT_EQ(rowPrefix(2, 6), "second");
}

TEST(ClearScreen, UsesTheCurrentAttributeAndHomesTheCursor)
{
    resetScreen();
    setBackgroundColor(1);
    moveCursor(5, 5);
    clearScreen();
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 1);
    // Background 1 over the light grey 07h left by the reset gives 17h, here in the last cell,
    // which no write has touched.
    EXPECT_EQ(cellAttribute(80, 25), 0x17);
    EXPECT_EQ(cellCharacter(80, 25), ' ');
}

TEST(BiosVideoPortLowByte, IsAColourAdapter)
{
    // The CRT controller of a monochrome adapter sits at port 3B4h and that of a colour adapter at
    // 3D4h, so B4h would mean monochrome.
    EXPECT_NE(biosVideoPortLowByte(), 0xB4);
}

}  // namespace
}  // namespace ctlx
