/*
 * Checks how the cells of a PC text screen become terminal text, from the single byte up to the
 * whole screen. The tests start with the helpers that give a glyph, a blank or a width, and go on
 * to rows and transcripts. Most build a screen with blankCells() and put(), then pass one row() to
 * decodeScreenRow or the whole array to renderScreenText. The rule running through them is that a
 * character keeps the column its cells had, whether it comes from code page 437, a Big5 pair or a
 * UTF-8 file name. Blanks at the end of a row and blank rows at the end of the screen are dropped
 * from the transcript only.
 */
#include "platform/screen_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace ctlx {
namespace {

using Cells = std::array<std::uint8_t, videoBufferSize>;

// A cell is two bytes, the character and then its attribute, so the loop steps by two. The spaces
// matter to tests that put text in part of the screen: the rest must count as blank and be trimmed
// away.
Cells blankCells()
{
    Cells cells{};
    for (std::size_t offset = 0; offset < cells.size(); offset += 2) {
        cells[offset] = ' ';
        cells[offset + 1] = plainAttribute;
    }
    return cells;
}

// Column and row count from 1: column 3 of row 2 starts at byte bytesPerRow + 4. Nothing checks
// the bounds, so the caller must keep the text on the screen; a text longer than its row runs on
// into the next one. Both bytes of a cell are replaced, so a later put() also changes the colours
// of what it covers.
void put(Cells& cells, int column, int row, std::string_view bytes, std::uint8_t attribute = plainAttribute)
{
    for (const char c : bytes) {
        const auto offset = static_cast<std::size_t>((row - 1) * bytesPerRow + (column - 1) * 2);
        cells[offset] = static_cast<std::uint8_t>(c);
        cells[offset + 1] = attribute;
        ++column;
    }
}

// The span points into the caller's array and copies nothing, so the cells must outlive it. Rows
// count from 1, as in put().
std::span<const std::uint8_t> row(const Cells& cells, int rowNumber)
{
    return std::span<const std::uint8_t>(cells).subspan(static_cast<std::size_t>((rowNumber - 1) * bytesPerRow),
                                                        bytesPerRow);
}

// Counts the characters (code points) of a UTF-8 text.
std::size_t codePoints(const std::string& utf8)
{
    std::size_t count = 0;
    for (const char c : utf8) {
        // A UTF-8 continuation byte has the top bits 10, so only the byte that starts a character
        // is counted. For U+2550, the bytes E2 95 90, the mask gives C0, 80 and 80: one character.
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return count;
}

// Samples the low control codes, ASCII, 0x7F and the upper half. A control code stands for its
// picture here: 0x0D is a note, not a carriage return. 0xFF gives a no-break space at this level,
// while the screen renderer turns it into an ordinary blank.
TEST(CodePage437Glyph, MapsThePicturesOfThePc)
{
    struct Case {
        std::uint8_t byte;
        char32_t glyph;
    };
    // clang-format off
    const std::vector<Case> cases{
        {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x0D, U'\u266A'}, {0x10, U'\u25BA'}, {0x1A, U'\u2192'},
        {0x1F, U'\u25BC'}, {0x41, U'A'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0xB0, U'\u2591'},
        {0xBA, U'\u2551'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
        {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The cast makes the trace print a number; a std::uint8_t would be streamed as a raw
        // character.
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(codePage437Glyph(c.byte), c.glyph);
    }
}

// A cell is blank by its character (0 or FF) or by its colours, when foreground and background are
// the same. The low four bits of the attribute are the foreground, the next three the background,
// and the top bit is blinking, which takes no part in the comparison.
TEST(CellShowsBlank, ZeroFfAndInvisibleColours)
{
    struct Case {
        const char* label;
        std::uint8_t character;
        std::uint8_t attribute;
        bool blank;
    };
    // Attribute 0x91 has foreground 1, background 1 and the blink bit, so it is blank. 0x19 has
    // foreground 9 on background 1: the bright bit belongs to the foreground, so the two differ
    // and the letter shows.
    const std::vector<Case> cases{
        {"byte 0", 0x00, 0x07, true},
        {"byte FF", 0xFF, 0x1F, true},
        {"blue on blue shade", 0xB0, 0x11, true},
        {"black on black", 'A', 0x00, true},
        {"blink ignored", 'A', 0x91, true},
        {"bright foreground differs", 'A', 0x19, false},
        {"white on blue", 'A', 0x1F, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(cellShowsBlank(c.character, c.attribute), c.blank);
    }
}

// Each text goes into row 1 of an otherwise blank screen, so the result is one line, or an empty
// string without even a newline when the text itself is invisible.
TEST(RenderScreenText, RowsAsThePcShowsThem)
{
    struct Case {
        const char* label;
        std::string bytes;
        std::uint8_t attribute;
        std::string expected;
    };
    // The text with byte 0 needs its length of 5 spelled out, or the string would end at the zero.
    // Its literal is split before the c because c is a hexadecimal digit and would be taken into
    // the \xFF escape.
    const std::vector<Case> cases{
        {"plain text", "Hello", 0x07, "Hello\n"},
        {"trailing blanks removed", "ab   ", 0x07, "ab\n"},
        {"code page 437 frame", "\xC9\xCD\xBB", 0x1F, "\u2554\u2550\u2557\n"},
        {"control bytes as glyphs", "\x01\x02\x7F", 0x07, "\u263A\u263B\u2302\n"},
        // clang-format off
        {"byte 0 and FF blank", std::string("a\0b\xFF" "c", 5), 0x07, "a b c\n"},
        // clang-format on
        {"foreground equal to background blank", "\xB0\xB0", 0x11, ""},
        {"upper half", "\x80\xE1\xFB", 0x07, "\u00C7\u00DF\u221A\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Cells cells = blankCells();
        put(cells, 1, 1, c.bytes, c.attribute);
        EXPECT_EQ(renderScreenText(cells, ScreenEncoding::codePage437, OutputEncoding::utf8), c.expected);
    }
}

// Blank rows above the last row with text still give an empty line, so the rows keep their places;
// those below it give nothing. Rows 1 and 3 are the two empty lines expected here, and row 6 adds
// none.
TEST(RenderScreenText, EndsAtTheLastNonBlankRow)
{
    Cells cells = blankCells();
    put(cells, 3, 2, "two");
    put(cells, 1, 4, "four");
    put(cells, 1, 6, "\xB0", 0x11);  // invisible: the row counts as blank
    EXPECT_EQ(renderScreenText(cells, ScreenEncoding::codePage437, OutputEncoding::utf8), "\n  two\n\nfour\n");
}

TEST(RenderScreenText, BlankScreenGivesNothing)
{
    EXPECT_EQ(renderScreenText(blankCells(), ScreenEncoding::codePage437, OutputEncoding::utf8), "");
}

// Blank cells between visible ones must come out as spaces. If they were dropped, the right edge
// would move from column 4 to column 2.
TEST(RenderScreenText, InvisibleCellsInsideARowKeepTheColumns)
{
    Cells cells = blankCells();
    put(cells, 1, 1, "\xBA\xB0\xB0\xBA", 0x1F);
    // Overwrites columns 2 and 3 together with their attribute, leaving the edges in columns 1 and
    // 4 visible.
    put(cells, 2, 1, "\xB0\xB0", 0x11);
    EXPECT_EQ(renderScreenText(cells, ScreenEncoding::codePage437, OutputEncoding::utf8), "\u2551  \u2551\n");
}

// A row without a single blank must still end in exactly one newline, and text in the last row
// must not be lost.
TEST(RenderScreenText, FullRowOf80Columns)
{
    Cells cells = blankCells();
    put(cells, 1, 1, std::string(80, 'x'));
    put(cells, 1, 25, "end");
    const std::string text = renderScreenText(cells, ScreenEncoding::codePage437, OutputEncoding::utf8);
    EXPECT_EQ(text.substr(0, 81), std::string(80, 'x') + "\n");
    // Row 1 gives 80 characters and a newline, the empty rows 2 to 24 give 23 newlines, and the
    // last row gives "end" and its newline: 108 bytes.
    EXPECT_EQ(text.size(), 81U + 23U + 4U);
}

// The transcript spells a code page 437 row without making its glyphs: it must say exactly what
// the glyphs say, for every byte in every pair of colours, to a UTF-8 and to a Big5 receiver.
TEST(RenderScreenText, SpellsEachRowAsItsGlyphs)
{
    for (const OutputEncoding output : {OutputEncoding::utf8, OutputEncoding::big5}) {
        SCOPED_TRACE(output == OutputEncoding::utf8 ? "utf8" : "big5");
        Cells cells = blankCells();
        std::string expected;
        // The character runs through the byte values while the background goes up by one every 256
        // cells. The foreground is the background plus cell % 3, so each third cell is invisible:
        // cell 256 gets 0x12 and shows, cell 258 gets 0x11 and does not.
        for (int cell = 0; cell < screenRows * screenColumns; ++cell) {
            const auto character = static_cast<std::uint8_t>(cell % 256);
            // Foreground and background both 0 to 7 along the way: some cells invisible.
            const auto attribute = static_cast<std::uint8_t>((cell / 256) * 0x11 + (cell % 3));
            cells[static_cast<std::size_t>(cell) * 2] = character;
            cells[static_cast<std::size_t>(cell) * 2 + 1] = attribute;
        }
        for (int rowNumber = 1; rowNumber <= screenRows; ++rowNumber) {
            std::string line;
            for (const ShownGlyph& glyph :
                 decodeScreenRow(row(cells, rowNumber), ScreenEncoding::codePage437, output)) {
                line += glyph.text;
            }
            // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the
            // whole line is erased as it should be.
            line.erase(line.find_last_not_of(' ') + 1);
            expected += line + "\n";
        }
        // Takes off the blank rows at the end, as the renderer does, and leaves the newline of the
        // last row with text.
        while (expected.size() >= 2 && expected.ends_with("\n\n")) {
            expected.pop_back();
        }
        EXPECT_EQ(renderScreenText(cells, ScreenEncoding::codePage437, output), expected);
    }
}
// A pair fills two cells, so its text must fill two terminal columns. A wide character does so
// alone; a narrow one needs something in the second column, or what follows would move left. What
// that is depends on the shape: a line that goes on to the right, a second block, or a blank.
TEST(DecodeBig5Pair, KeepsTwoColumns)
{
    struct Case {
        const char* label;
        std::uint8_t lead;
        std::uint8_t trail;
        std::string expected;
    };
    // The corner F9 DD opens to the right, so a horizontal line follows it and joins the next
    // pair; F9 DF closes the frame, so a blank follows. Codes without a character give the
    // replacement character and a blank, which keeps the two columns as well.
    const std::vector<Case> cases{
        {"ideograph is wide by itself", 0xA4, 0xA4, "\u4E2D"},               // 中
        {"full-width parenthesis", 0xA1, 0x5D, "\uFF08"},                    // （
        {"horizontal line continues", 0xF9, 0xF9, "\u2550\u2550"},           // ═
        {"top-left corner continues right", 0xF9, 0xDD, "\u2554\u2550"},     // ╔
        {"separator left end continues right", 0xF9, 0xE0, "\u2560\u2550"},  // ╠
        {"top-right corner padded blank", 0xF9, 0xDF, "\u2557 "},            // ╗
        {"separator right end padded blank", 0xF9, 0xE2, "\u2563 "},         // ╣
        {"vertical edge padded blank", 0xF9, 0xF8, "\u2551 "},               // ║
        {"bottom-left corner continues right", 0xF9, 0xE3, "\u255A\u2550"},  // ╚
        {"bottom-right corner padded blank", 0xF9, 0xE5, "\u255D "},         // ╝
        {"full block fills both columns", 0xA2, 0x69, "\u2588\u2588"},       // █
        {"unassigned code shown as a replacement", 0x81, 0x40, "\uFFFD "},
        // ETen's extension rows, as ETen has them rather than as private use.
        {"ETen circled one, narrow, padded", 0xC6, 0xA1, "\u2460 "},         // ①
        {"ETen small hiragana a, wide", 0xC6, 0xE7, "\u3041"},               // ぁ
        {"ETen katakana a, wide", 0xC7, 0x7C, "\u30A2"},                     // ア
        {"ETen Cyrillic Ya, narrow, padded", 0xC8, 0x54, "\u042F "},         // Я
        {"ETen dark shade stays the BIG5 one", 0xF9, 0xFE, "\u2593\u2593"},  // ▓
        {"a gap in the rows is no character", 0xC6, 0xCF, "\uFFFD "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(decodeBig5Pair(c.lead, c.trail), c.expected);
    }
}

// These widths decide whether a Big5 character needs a pad: the circled one is 1 column wide here
// and is padded in the test above, while an ideograph is 2 and is not. A combining mark gives 0
// and a control character -1, so the results cannot be added up blindly.
TEST(TerminalColumns, TheSystemsWidths)
{
    struct Case {
        const char* label;
        char32_t codePoint;
        int columns;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"ASCII letter",                     U'A',      1},
        {"ideograph",                        U'\u4E2D', 2},
        {"ideographic space",                U'\u3000', 2},
        {"small form comma, first of its block", U'\uFE50', 2},
        {"small form ampersand, last of its block", U'\uFE6B', 2},
        {"full-width exclamation mark",      U'\uFF01', 2},
        {"box drawing double line",          U'\u2550', 1},
        {"circled one",                      U'\u2460', 1},
        {"e acute",                          U'\u00E9', 1},
        {"combining acute accent",           U'\u0301', 0},
        {"control character",                U'\x01',   -1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(terminalColumns(c.codePoint), c.columns);
    }
}

// Regression: a table of the program's own missed the small form variants U+FE50..FE6B, and the 23
// Big5 characters that decode to them were padded with a blank, pushing the window's right edge
// one column out.
constexpr std::array<std::uint16_t, 23> smallFormCodes{
    0xA14D, 0xA14F, 0xA151, 0xA152, 0xA153, 0xA154, 0xA17D, 0xA17E, 0xA1A1, 0xA1A2, 0xA1A3, 0xA1A4,
    0xA1CC, 0xA1CD, 0xA1CE, 0xA1DE, 0xA1DF, 0xA1E0, 0xA1E1, 0xA1E2, 0xA24C, 0xA24D, 0xA24E,
};

TEST(DecodeBig5Pair, SmallFormVariantsAreWideAndUnpadded)
{
    for (const std::uint16_t code : smallFormCodes) {
        SCOPED_TRACE(code);
        // The high byte is the lead and the cast keeps the low byte as the trail: 0xA14D becomes
        // A1 and 4D.
        const std::string text = decodeBig5Pair(static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code));
        // One character of U+FE50..FE6B (EF B9 90 .. EF B9 AB), nothing after it.
        ASSERT_EQ(text.size(), 3U);
        // The size was asserted first, so the three indexes exist. The casts are needed because a
        // plain char may be signed, and 0xEF would then compare as a negative number.
        EXPECT_EQ(static_cast<unsigned char>(text[0]), 0xEF);
        EXPECT_EQ(static_cast<unsigned char>(text[1]), 0xB9);
        EXPECT_GE(static_cast<unsigned char>(text[2]), 0x90);
        EXPECT_LE(static_cast<unsigned char>(text[2]), 0xAB);
    }
}

// The text of a row as decodeScreenRow shows it, with the file names given, glyph by glyph checked
// to cover every column once.
std::string shownRow(const Cells& cells, int rowNumber, const std::vector<FileNameRun>& names,
                     ScreenEncoding screenEncoding = ScreenEncoding::codePage437)
{
    std::string text;
    // The first column no glyph has covered yet.
    int next = 1;
    for (const ShownGlyph& glyph :
         decodeScreenRow(row(cells, rowNumber), screenEncoding, OutputEncoding::utf8, names)) {
        // A glyph must start where the one before it ended: after a glyph at column 3 of width 2,
        // the next must be at column 5. EXPECT is used because ASSERT returns without a value and
        // cannot stand in a function that returns a string.
        EXPECT_EQ(glyph.column, next) << "glyphs leave out or repeat a column";
        next = glyph.column + glyph.width;
        text += glyph.text;
    }
    EXPECT_EQ(next, screenColumns + 1);
    return text;
}

// A name takes one cell a byte, but its characters may need fewer columns. The columns left over
// become blanks right after the name, so whatever follows stays put. In the first case 13 bytes
// show as 10 columns, and 3 blanks join the 6 already there before the frame. A name that is not
// valid UTF-8, or no longer matches the cells, is ignored and the bytes are shown one by one.
TEST(DecodeScreenRow, Utf8FileNameShowsAsItsCharactersAndKeepsTheColumnsAfterIt)
{
    struct Case {
        const char* label;
        std::string row;  // written from column 1
        int nameColumn;
        std::string name;
        std::string expected;  // the row's first columns as shown (the rest blank)
    };
    // clang-format off
    const std::vector<Case> cases{
        {"wide characters, blanks after the name",
         "\xBA Name : \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.SMC      \xBA", 10,
         "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.SMC",
         "\u2551 Name : \u30B2\u30FC\u30E0.SMC         \u2551"},
        {"an accented letter, text right after the name stays next to it",
         "\xBA CAF\xC3\xA9.SMC to OUT \xBA", 3, "CAF\xC3\xA9.SMC",
         "\u2551 CAF\u00E9.SMC  to OUT \u2551"},
        {"no blank before the frame: padded right after the name",
         "\xBA" "CAF\xC3\xA9\xBA", 2, "CAF\xC3\xA9", "\u2551" "CAF\u00E9 \u2551"},
        {"not UTF-8: one glyph a byte, as ever",
         "\xBA CAF\xE9.SMC \xBA", 3, "CAF\xE9.SMC", "\u2551 CAF\u0398.SMC \u2551"},
        {"cells written over since: as the cells say",
         "\xBA CAFE.SMC \xBA", 3, "CAF\xC3\xA9.SM", "\u2551 CAFE.SMC \u2551"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Cells cells = blankCells();
        put(cells, 1, 5, c.row);
        // The run gives the row, the column where the name starts, counted from 1, and its bytes.
        const std::string shown = shownRow(cells, 5, {{5, c.nameColumn, c.name}});
        // shownRow covers the full width of the screen, so the blanks at the end are cut before
        // comparing.
        EXPECT_EQ(shown.substr(0, shown.find_last_not_of(' ') + 1), c.expected);
    }
}

// The name must be recognised before bytes are paired: 0xE3 lies in the range of Big5 lead bytes,
// and pairing would cut the UTF-8 characters apart. Its 13 cells from column 5 show as 10 columns,
// so 3 blanks join the 5 before the right edge, which stays in column 23.
TEST(DecodeScreenRow, Utf8FileNameOnABig5Screen)
{
    Cells cells = blankCells();
    const std::string name = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.SMC";  // ゲーム.SMC
    put(cells, 1, 5, "\xF9\xF8: " + name + "     \xF9\xF8");
    const std::string shown = shownRow(cells, 5, {{5, 5, name}}, ScreenEncoding::big5);
    EXPECT_EQ(shown.substr(0, shown.find_last_not_of(' ') + 1), "\u2551 : \u30B2\u30FC\u30E0.SMC        \u2551");
}

TEST(RenderScreenText, Utf8FileNameInTheTranscript)
{
    Cells cells = blankCells();
    const std::string name = "CAF\xC3\xA9.SMC";
    // The name has 9 bytes and 8 characters, so with its place known one blank is added to the
    // three before the frame. Without it C3 and A9 are two code page 437 glyphs, and the three
    // blanks remain.
    put(cells, 1, 2, "\xBA " + name + "   \xBA");
    EXPECT_EQ(renderScreenText(cells, ScreenEncoding::codePage437, OutputEncoding::utf8,
                               std::vector<FileNameRun>{{2, 3, name}}),
              "\n\u2551 CAF\u00E9.SMC    \u2551\n");
    // Without the name's place, or for a Big5 terminal, the bytes as ever.
    EXPECT_EQ(renderScreenText(cells, ScreenEncoding::codePage437, OutputEncoding::utf8),
              "\n\u2551 CAF\u251C\u2310.SMC   \u2551\n");
}

// The single A puts the second pair at column 4. Pairs are therefore found by reading the row from
// its left end, not by assuming that they start in odd columns.
TEST(DecodeScreenRow, Big5PairsCoverTwoColumns)
{
    Cells cells = blankCells();
    // clang-format off
    put(cells, 1, 1, "\xA4\xA4" "A" "\xA4\xE5", 0x1F);  // 中A文
    // clang-format on
    const std::vector<ShownGlyph> glyphs = decodeScreenRow(row(cells, 1), ScreenEncoding::big5, OutputEncoding::utf8);
    ASSERT_GE(glyphs.size(), 3U);
    EXPECT_EQ(glyphs[0].column, 1);
    EXPECT_EQ(glyphs[0].width, 2);
    EXPECT_EQ(glyphs[0].text, "\u4E2D");
    EXPECT_EQ(glyphs[1].column, 3);
    EXPECT_EQ(glyphs[1].text, "A");
    EXPECT_EQ(glyphs[2].column, 4);
    EXPECT_EQ(glyphs[2].text, "\u6587");
    int columns = 0;
    for (const ShownGlyph& glyph : glyphs) {
        // Adds up the widths so far: each glyph must start in the column after them, and the sum
        // must come to the full row.
        EXPECT_EQ(glyph.column, columns + 1);
        columns += glyph.width;
    }
    EXPECT_EQ(columns, screenColumns);
}

// A lead byte without a valid trail becomes one blank, and the byte after it is read on its own,
// so no column is lost. In the last column there is no next byte, and the first cell of the
// following row must not be taken for one.
TEST(DecodeScreenRow, LoneLeadByteIsBlankAndKeepsTheRow)
{
    struct Case {
        const char* label;
        std::string bytes;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"lead before a space", "\xA4 B", "  B"},
        // clang-format off
        {"lead before a byte that is no trail", "\xA4\x7F" "B", " \u2302B"},
        // clang-format on
        {"lead in the last column", std::string(79, 'x') + "\xA4", std::string(79, 'x')},
        {"lead after a pair", "\xA4\xA4\xA4", "\u4E2D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Cells cells = blankCells();
        put(cells, 1, 1, c.bytes);
        EXPECT_EQ(renderScreenText(cells, ScreenEncoding::big5, OutputEncoding::utf8), c.expected + "\n");
    }
}

// The separator is 33 pairs: the left end, 31 lines and the right end, 66 cells in all.
TEST(RenderScreenText, Big5SeparatorRowIs66ColumnsWide)
{
    Cells cells = blankCells();
    std::string separator = "\xF9\xE0";
    for (int i = 0; i < 31; ++i) {
        separator += "\xF9\xF9";
    }
    separator += "\xF9\xE2";
    put(cells, 1, 1, separator, 0x1F);
    put(cells, 1, 2, "x");

    const std::vector<ShownGlyph> glyphs = decodeScreenRow(row(cells, 1), ScreenEncoding::big5, OutputEncoding::utf8);
    // The 33 pairs give one glyph each, and the 14 blank cells after them one each too. The last
    // pair has index 32 and so starts at column 1 + 32 * 2 = 65.
    ASSERT_EQ(glyphs.size(), 33U + 14U);
    EXPECT_EQ(glyphs[32].column, 65);
    EXPECT_EQ(glyphs[32].width, 2);
    std::string line;
    for (std::size_t i = 0; i < 33; ++i) {
        line += glyphs[i].text;
    }
    EXPECT_EQ(codePoints(line), 66U);  // one terminal column per code point: the frame keeps its width

    // The line runs unbroken from the left end to the right end; the pad of the right end is blank.
    std::string expected = "\u2560";
    // One line comes from the left end running on, and 62 from the 31 pairs between the ends: 63.
    for (int i = 0; i < 63; ++i) {
        expected += "\u2550";
    }
    expected += "\u2563";
    EXPECT_EQ(renderScreenText(cells, ScreenEncoding::big5, OutputEncoding::utf8), expected + "\nx\n");
}

// The top and side rows are built from different pairs, and the side holds a wide character, yet
// their right edges must meet. That edge is the 33rd pair, at column 65, and its blank pad is
// trimmed.
TEST(RenderScreenText, Big5WindowEdgesStayInTheirColumns)
{
    Cells cells = blankCells();
    std::string top = "\xF9\xDD";
    std::string side = "\xF9\xF8";
    for (int i = 0; i < 31; ++i) {
        top += "\xF9\xF9";
        side += "  ";
    }
    top += "\xF9\xDF";
    side += "\xF9\xF8";
    put(cells, 1, 1, top, 0x1F);
    put(cells, 1, 2, side, 0x1F);
    put(cells, 3, 2, "\xA4\xA4", 0x1F);
    const std::string text = renderScreenText(cells, ScreenEncoding::big5, OutputEncoding::utf8);
    const std::size_t newline = text.find('\n');
    const std::string topLine = text.substr(0, newline);
    // Leaves out the newline between the rows and the one at the end, hence the 2.
    const std::string sideLine = text.substr(newline + 1, text.size() - newline - 2);
    // Both end at column 65: the corner and the edge of the right side line up.
    EXPECT_EQ(codePoints(topLine), 65U);
    EXPECT_EQ(codePoints(sideLine) + 1, 65U);  // 中 takes two columns as one code point
    // A frame character is three bytes in UTF-8, so the last three bytes are the last character of
    // the line.
    EXPECT_EQ(sideLine.substr(sideLine.size() - 3), "\u2551");
    EXPECT_EQ(topLine.substr(topLine.size() - 3), "\u2557");
}

// For a Big5 receiver pairs pass through byte for byte. The control byte 0x01 becomes a blank
// instead of a picture, and the invisible cell in column 10 is trimmed with the end of the row.
TEST(RenderScreenText, Big5OutputKeepsTheBytes)
{
    Cells cells = blankCells();
    // clang-format off
    put(cells, 1, 1, "\xA4\xA4" "A\x01\xF9\xF9", 0x1F);
    // clang-format on
    put(cells, 10, 1, "\xB0", 0x11);
    // clang-format off
    EXPECT_EQ(renderScreenText(cells, ScreenEncoding::big5, OutputEncoding::big5), "\xA4\xA4" "A \xF9\xF9\n");
    // clang-format on
}

// A2 69 is the full block, which would fill both columns. Hidden, it must still leave two blanks,
// or the x would not stay in column 3.
TEST(RenderScreenText, Big5PairInInvisibleColoursIsTwoBlanks)
{
    Cells cells = blankCells();
    put(cells, 1, 1, "\xA2\x69", 0x11);
    put(cells, 3, 1, "x");
    EXPECT_EQ(renderScreenText(cells, ScreenEncoding::big5, OutputEncoding::utf8), "  x\n");
}

}  // namespace
}  // namespace ctlx
