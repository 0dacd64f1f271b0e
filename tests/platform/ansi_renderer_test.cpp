/*
 * Checks that renderScreenChanges turns the difference between two text-mode video buffers into
 * the shortest expected terminal output, often byte for byte. Each test fills a before and an
 * after buffer with blankCells and put, then renders with a cursor position and a TerminalView
 * that sets size, colour use and encoding. An empty before buffer stands for a first draw. The
 * Big5 tests check that two cells forming one glyph are drawn together, even when only one of
 * their bytes changed.
 */
#include "platform/ansi_renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace ctlx {
namespace {

using Cells = std::array<std::uint8_t, videoBufferSize>;

// A cell is two bytes, the character and then its attribute, so the loop moves on by two.
Cells blankCells()
{
    Cells cells{};
    for (std::size_t offset = 0; offset < cells.size(); offset += 2) {
        cells[offset] = ' ';
        cells[offset + 1] = plainAttribute;
    }
    return cells;
}

// Column and row count from 1: column 5 of row 3 is at 2 * bytesPerRow + 8. The caller keeps the
// text inside the buffer; text past the last column would run on into the next row.
void put(Cells& cells, int column, int row, std::string_view bytes, std::uint8_t attribute)
{
    for (const char c : bytes) {
        const auto offset = static_cast<std::size_t>((row - 1) * bytesPerRow + (column - 1) * 2);
        cells[offset] = static_cast<std::uint8_t>(c);
        cells[offset + 1] = attribute;
        ++column;
    }
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The PC has blue in bit 0 and red in bit 2, ANSI the other way round, so 1 becomes 34 and 4
// becomes 31. The bright colours 8 to 15 use 90 to 97.
TEST(AnsiForegroundCode, MapsThePcColourOrder)
{
    // clang-format off
    const std::array<int, 16> expected{30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
    // clang-format on
    for (int color = 0; color < 16; ++color) {
        SCOPED_TRACE(color);
        EXPECT_EQ(ansiForegroundCode(color), expected[static_cast<std::size_t>(color)]);
    }
}

// Only eight backgrounds exist, because the top attribute bit means blink; the red and blue bits
// swap as above.
TEST(AnsiBackgroundCode, MapsThePcColourOrder)
{
    const std::array<int, 8> expected{40, 44, 42, 46, 41, 45, 43, 47};
    for (int color = 0; color < 8; ++color) {
        SCOPED_TRACE(color);
        EXPECT_EQ(ansiBackgroundCode(color), expected[static_cast<std::size_t>(color)]);
    }
}

TEST(RenderScreenChanges, SmallChangeDrawsOnlyThatCell)
{
    const Cells before = blankCells();
    Cells after = before;
    put(after, 5, 3, "A", 0x1E);  // yellow on blue
    // The call takes column before row, but the escape sequence has row before column: (6, 3) ends
    // as 3;6H. Attribute 1E splits into foreground 14 (93) and background 1 (44). The cursor is
    // hidden while drawing and shown again at the end.
    const std::string out = renderScreenChanges(before, after, 6, 3, TerminalView{});
    EXPECT_EQ(out, "\x1b[?25l\x1b[3;5H\x1b[0;93;44mA\x1b[0m\x1b[3;6H\x1b[?25h");
}

TEST(RenderScreenChanges, NothingChangedGivesNothing)
{
    const Cells cells = blankCells();
    // Not even the cursor position is sent when the buffers are equal.
    EXPECT_EQ(renderScreenChanges(cells, cells, 1, 1, TerminalView{}), "");
}

TEST(RenderScreenChanges, ColourCodesFollowTheAttributes)
{
    struct Case {
        const char* label;
        std::uint8_t attribute;
        std::string sequence;
    };
    // For F0 the blink bit is dropped from the high half, F becoming 7, which gives background 47.
    const std::vector<Case> cases{
        {"white on blue", 0x1F, "\x1b[0;97;44m"}, {"light grey on black", 0x07, "\x1b[0;37;40m"},
        {"red on cyan", 0x34, "\x1b[0;31;46m"},   {"brown on red", 0x46, "\x1b[0;33;41m"},
        {"blink ignored", 0xF0, "\x1b[0;30;47m"}, {"dark grey on magenta", 0x58, "\x1b[0;90;45m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The x always differs from the blank, so the cell is drawn even in the case whose colours
        // are plain.
        const Cells before = blankCells();
        Cells after = before;
        put(after, 1, 1, "x", c.attribute);
        const std::string out = renderScreenChanges(before, after, 1, 1, TerminalView{});
        EXPECT_NE(out.find(c.sequence + "x"), std::string::npos) << out;
    }
}

TEST(RenderScreenChanges, ColourIsSentOnlyWhenItChanges)
{
    const Cells before = blankCells();
    Cells after = before;
    put(after, 1, 1, "abc", 0x1F);
    const std::string out = renderScreenChanges(before, after, 1, 1, TerminalView{});
    EXPECT_EQ(occurrences(out, "\x1b[0;97;44m"), 1U);
}

TEST(RenderScreenChanges, NoColorKeepsTheTextOnly)
{
    const Cells before = blankCells();
    Cells after = before;
    put(after, 2, 1, "Hi", 0x1F);
    put(after, 5, 1, "\xB0", 0x11);  // invisible shade stays invisible without colours
    TerminalView view;
    view.color = ColorUse::none;
    const std::string out = renderScreenChanges(before, after, 1, 2, view);
    // Column 4 did not change, so a second cursor move skips it. The closing reset is still sent
    // without colours; only sequences that set a colour are barred.
    EXPECT_EQ(out, "\x1b[?25l\x1b[1;2HHi\x1b[1;5H \x1b[0m\x1b[2;1H\x1b[?25h");
    EXPECT_EQ(out.find("\x1b[0;"), std::string::npos);
}

TEST(RenderScreenChanges, FirstDrawCoversTheWholeScreen)
{
    const Cells cells = blankCells();
    const std::string out = renderScreenChanges({}, cells, 1, 1, TerminalView{});
    EXPECT_NE(out.find("\x1b[1;1H"), std::string::npos);
    EXPECT_NE(out.find("\x1b[25;1H"), std::string::npos);
    // The escape sequences contain no spaces, so the number of spaces is the number of cells
    // drawn.
    EXPECT_EQ(occurrences(out, " "), videoBufferSize / 2);  // every cell once
}

TEST(RenderScreenChanges, SmallTerminalGetsOnlyWhatFits)
{
    struct Case {
        const char* label;
        int columns;
        int rows;
        std::string cursor;
    };
    const std::vector<Case> cases{
        {"narrow", 40, 25, "\x1b[25;40H"},
        {"short", 80, 10, "\x1b[10;80H"},
        {"both", 20, 5, "\x1b[5;20H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TerminalView view;
        view.columns = c.columns;
        view.rows = c.rows;
        Cells after = blankCells();
        put(after, 1, 1, "L", 0x07);
        // The far corner lies outside each of these views, and the cursor asked for there must be
        // pulled back to the last visible column and row.
        put(after, 80, 25, "R", 0x07);
        const std::string out = renderScreenChanges({}, after, 80, 25, view);
        EXPECT_NE(out.find("\x1b[1;1H\x1b[0;37;40mL"), std::string::npos);
        EXPECT_EQ(out.find('R'), std::string::npos);
        // No move may address the first column or row beyond the edge, such as column 41 of a
        // 40-column view.
        EXPECT_EQ(out.find(";" + std::to_string(c.columns + 1) + "H"), std::string::npos);
        EXPECT_EQ(out.find("\x1b[" + std::to_string(c.rows + 1) + ";"), std::string::npos);
        EXPECT_NE(out.find(c.cursor + "\x1b[?25h"), std::string::npos);  // cursor kept inside
    }
}

TEST(RenderScreenChanges, Big5PairIsDrawnWholeWhenOneHalfChanges)
{
    TerminalView view;
    view.screenEncoding = ScreenEncoding::big5;
    view.color = ColorUse::none;
    Cells before = blankCells();
    put(before, 1, 1, "\xA4\xA4", 0x07);  // 中
    Cells after = before;
    put(after, 2, 1, "\xE5", 0x07);  // 文 (A4 E5)
    // Only column 2 changed, yet drawing starts at column 1, because half a glyph cannot be sent.
    const std::string out = renderScreenChanges(before, after, 3, 1, view);
    EXPECT_EQ(out, "\x1b[?25l\x1b[1;1H\u6587\x1b[0m\x1b[1;3H\x1b[?25h");
}

TEST(RenderScreenChanges, Big5PairBrokenByAChangeRedrawsItsNeighbour)
{
    TerminalView view;
    view.screenEncoding = ScreenEncoding::big5;
    view.color = ColorUse::none;
    Cells before = blankCells();
    // The space matters: it cannot be a Big5 trail byte, so the A4 before it finds no partner once
    // the lead is gone.
    put(before, 1, 1, "\xA4\xA4 ", 0x07);
    Cells after = before;
    put(after, 1, 1, "x", 0x07);  // the old trail byte now stands alone: shown blank, drawn again
    const std::string out = renderScreenChanges(before, after, 1, 1, view);
    EXPECT_EQ(out, "\x1b[?25l\x1b[1;1Hx \x1b[0m\x1b[1;1H\x1b[?25h");
}

// Pairs are found from left to right, so one changed byte can regroup unchanged bytes after it: A4
// A4 | 41 becomes x | A4 41.
TEST(RenderScreenChanges, Big5PairFormedByAChangeRedrawsTheUnchangedTrail)
{
    TerminalView view;
    view.screenEncoding = ScreenEncoding::big5;
    view.color = ColorUse::none;
    Cells before = blankCells();
    // clang-format off
    put(before, 1, 1, "\xA4\xA4" "A", 0x07);
    // clang-format on
    Cells after = before;
    put(after, 1, 1, "x", 0x07);  // A4 now pairs with the unchanged "A" after it: A4 41 is 乙
    const std::string out = renderScreenChanges(before, after, 1, 1, view);
    EXPECT_EQ(out, "\x1b[?25l\x1b[1;1Hx\u4E59\x1b[0m\x1b[1;1H\x1b[?25h");
}

TEST(RenderScreenChanges, Big5GlyphThatDoesNotFitIsLeftOut)
{
    TerminalView view;
    view.screenEncoding = ScreenEncoding::big5;
    view.color = ColorUse::none;
    view.columns = 3;
    Cells after = blankCells();
    // The letter takes column 1 and the first pair columns 2 and 3; the second pair, at 4 and 5,
    // is beyond the edge.
    put(after, 1, 1, "a\xA4\xA4\xA4\xA4", 0x07);
    const std::string out = renderScreenChanges({}, after, 1, 1, view);
    EXPECT_NE(out.find("\x1b[1;1Ha\u4E2D"), std::string::npos);
    EXPECT_EQ(occurrences(out, "\u4E2D"), 1U);
}

}  // namespace
}  // namespace ctlx
