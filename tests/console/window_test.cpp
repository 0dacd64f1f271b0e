/*
 * Checks the progress area of an operation's window: the 50-cell bar, the joined list of file
 * names and the notice for a skipped file. For the bar, planBar turns a kind of step and a count
 * into a rule; drawBarPrefill draws the cells that the steps won't cover, and drawBarStep then
 * adds at most one cell a step, as cellOfStep decides. The list and notice tests set up a progress
 * row, write at the cursor and read the row back. Screen, cursor, keyboard and pauses are shared,
 * so they are reset before each case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/window.h"
#include "console_test_support.h"
#include "platform/keyboard.h"
#include "support/scripted_keys.h"

namespace ctlx {
namespace {

using testing::repeat;
using testing::startCleanConsole;

// The row on which the tests start a progress line, as if the report stood above it.
constexpr int row = 10;

// Gives a list or notice test a clean console and keyboard, with the cursor on column 3 of the
// progress row. The cursor is placed last because a clean console starts at the top left corner.
void resetRunEnvironment()
{
    startCleanConsole();
    keyboardState() = KeyboardState{};
    restoreKeyboardCalls();
    useScriptedKeys();
    moveCursor(3, row);
}

// The 80 character bytes of a screen row, trailing blanks removed.
std::string rowText(int line)
{
    // Qualified because the plain name would find this one-argument function itself.
    std::string text = testing::rowText(line, 1, screenColumns);
    // For a blank row the search returns npos, and npos + 1 wraps to 0, so the whole text is
    // erased and the result is empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string rowSlice(int line, int first, int last)
{
    return testing::rowText(line, first, last);
}

int countPauses(int milliseconds)
{
    const auto& pauses = clockState().pausesMs;
    return static_cast<int>(std::count(pauses.begin(), pauses.end(), milliseconds));
}

// The cells a bar of the rule draws for steps 0 .. steps - 1, from column 5 of the row on.
std::string cellsDrawn(const BarRule& rule, int steps, Language language)
{
    // Only the language matters to these cells; the other members keep their defaults.
    const OperationWindow window{.language = language};
    moveCursor(5, row);
    for (int step = 0; step < steps; ++step) {
        drawBarStep(window, rule, step);
    }
    // The cells are read up to the cursor, so the text shows how many steps drew. If none did, the
    // range is columns 5 to 4 and the text is empty.
    return testing::rowText(row, 5, cursorColumn() - 1);
}

struct BarCase {
    const char* label;
    BarSteps steps;
    int stepCount;
    Language language;
    std::string prefill;  // cells before the first step
    std::vector<int> prefillPauses;
    // The steps are drawn again from column 5 and not behind the pre-fill, so this holds their
    // cells alone.
    std::string stepCells;  // what the steps draw after it
    std::vector<int> stepPauses;
};

// The conversions' bars as they have always been drawn: a pre-fill of 50 - k cells for k steps,
// the last 50 blocks of a long linear copy, the LOCK ROM steps, and the copies that draw nothing.
TEST(PlanBar, DrawsTheCellsAndPausesOfEveryKindOfBar)
{
    const std::string block = "\xDB";
    // One Chinese glyph takes two cells: an even cell index draws its first byte, an odd one its
    // second. With 3 blocks the pre-fill of 47 cells ends on a first byte, and the blocks, indexed
    // 0 to 2, start with a first byte again.
    const std::string glyph = "\xA2\x69";
    // clang-format off
    const std::vector<BarCase> cases{
        {"8 blocks: 42 pre-filled, then one cell a block",       BarSteps::blocksInOrder, 8,  Language::english,
         repeat(block, 42), {}, repeat(block, 8), {}},
        {"8 blocks in Chinese: 30 ms a pre-fill cell, 50 a block", BarSteps::blocksInOrder, 8,  Language::chinese,
         repeat(glyph, 21), std::vector<int>(42, 30), repeat(glyph, 4), std::vector<int>(8, 50)},
        {"3 blocks in Chinese: a block's cell goes by its own index", BarSteps::blocksInOrder, 3, Language::chinese,
         repeat(glyph, 23) + "\xA2", std::vector<int>(47, 30), "\xA2\x69\xA2", std::vector<int>(3, 50)},
        {"49 blocks: one pre-filled",                             BarSteps::blocksInOrder, 49, Language::english,
         block, {}, repeat(block, 49), {}},
        {"exactly 50 blocks: the first only arms the bar",        BarSteps::blocksInOrder, 50, Language::english,
         "", {}, repeat(block, 49), {}},
        {"52 blocks: the last 50 draw",                           BarSteps::blocksInOrder, 52, Language::english,
         "", {}, repeat(block, 50), {}},
        {"60 blocks in Chinese: blocks 10 on, 50 ms each",        BarSteps::blocksInOrder, 60, Language::chinese,
         "", {}, repeat(glyph, 25), std::vector<int>(50, 50)},
        {"no blocks: the whole bar pre-filled",                   BarSteps::blocksInOrder, 0,  Language::english,
         repeat(block, 50), {}, "", {}},
        {"a count that wrapped negative: as no blocks",           BarSteps::blocksInOrder, -4, Language::english,
         repeat(block, 50), {}, "", {}},
        {"4 LOCK ROM steps: 46 pre-filled, then cells 46 to 49",   BarSteps::lockRomSteps, 4,  Language::chinese,
         repeat(glyph, 23), std::vector<int>(46, 30), repeat(glyph, 2), std::vector<int>(4, 30)},
        {"50 LOCK ROM steps: cell 0 goes out without a pause",     BarSteps::lockRomSteps, 50, Language::chinese,
         "", {}, repeat(glyph, 25), std::vector<int>(49, 30)},
        {"64 LOCK ROM steps: the last 50 draw, the first unpaused", BarSteps::lockRomSteps, 64, Language::chinese,
         "", {}, repeat(glyph, 25), std::vector<int>(49, 30)},
        {"64 LOCK ROM steps in English",                          BarSteps::lockRomSteps, 64, Language::english,
         "", {}, repeat(block, 50), {}},
        {"silent: the join's, the split's and the tail's copies", BarSteps::silent,       396, Language::chinese,
         "", {}, "", {}},
    };
    // clang-format on
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.label);
        startCleanConsole();
        // For 8 blocks the rule pre-fills 50 - 8 = 42 cells. For 60 nothing is pre-filled and
        // steps 10 to 59 draw. At exactly 50, block 0 draws nothing, so blocks 1 to 49 give only
        // 49 cells, while LOCK ROM steps give all 50.
        const BarRule rule = planBar(c.steps, c.stepCount);
        const OperationWindow window{.language = c.language};
        moveCursor(5, row);
        drawBarPrefill(window, rule);
        EXPECT_EQ(testing::rowText(row, 5, cursorColumn() - 1), c.prefill);
        EXPECT_EQ(clockState().pausesMs, c.prefillPauses);
        // Drops the pre-fill's pauses so that the last check sees only those of the steps.
        clockState().pausesMs.clear();
        // A negative count is taken as no steps; the pre-fill has already drawn the full 50 cells.
        EXPECT_EQ(cellsDrawn(rule, std::max(c.stepCount, 0), c.language), c.stepCells);
        EXPECT_EQ(clockState().pausesMs, c.stepPauses);
    }
}

TEST(CellOfStep, GivesTheCellIndexAndPauseOfAStep)
{
    struct Case {
        const char* label;
        BarSteps steps;
        int stepCount;
        int step;
        bool drawn;
        // Blocks keep their own number, while LOCK ROM steps count along the bar: with 4 steps,
        // step 0 is cell 46, and with 60, step 10 is cell 0. In Chinese the index picks which half
        // of the glyph is drawn.
        int index;
        // The rule gives this pause whatever the language; the drawing test shows that English
        // bars don't make it.
        int pauseMs;
    };
    // clang-format off
    const Case cases[] = {
        {"pre-filled bar, first block",            BarSteps::blocksInOrder, 8,  0,  true,  0,  50},
        {"pre-filled bar, last block",             BarSteps::blocksInOrder, 8,  7,  true,  7,  50},
        {"bar of 50: block 0 arms",                BarSteps::blocksInOrder, 50, 0,  false, 0,  0},
        {"bar of 50: block 1",                     BarSteps::blocksInOrder, 50, 1,  true,  1,  50},
        {"bar of 60: block 9 silent",              BarSteps::blocksInOrder, 60, 9,  false, 0,  0},
        {"bar of 60: block 10, by its own index",  BarSteps::blocksInOrder, 60, 10, true,  10, 50},
        {"LOCK ROM 4: step 0 after the pre-fill",   BarSteps::lockRomSteps, 4,  0,  true,  46, 30},
        {"LOCK ROM 60: step 9 off the bar",         BarSteps::lockRomSteps, 60, 9,  false, 0,  0},
        {"LOCK ROM 60: step 10 is cell 0, unpaused", BarSteps::lockRomSteps, 60, 10, true,  0,  0},
        {"LOCK ROM 60: step 11 is cell 1",          BarSteps::lockRomSteps, 60, 11, true,  1,  30},
        {"silent",                                 BarSteps::silent,        8,  3,  false, 0,  0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const StepCell cell = cellOfStep(planBar(c.steps, c.stepCount), c.step);
        EXPECT_EQ(cell.drawn, c.drawn);
        // Index and pause count only for a drawn cell; the zeros in the other rows of the table
        // are placeholders and aren't compared.
        if (c.drawn) {
            EXPECT_EQ(cell.index, c.index);
            EXPECT_EQ(cell.pauseMs, c.pauseMs);
        }
    }
}

TEST(FitJoinedList, ShortensTheListToTheColumnsGiven)
{
    const std::vector<std::string> names{"C:\\GAME.1", "C:\\GAME.2", "C:\\GAME.3", "C:\\GAME.4"};
    struct Case {
        const char* label;
        std::size_t columns;
        std::string expected;
    };
    // Each name has 9 characters, so all four with three plus signs need 39. One column less drops
    // a middle name: two names, the dots and the last take 33. The first and last need 23, the
    // last alone 13. With 12 columns, "...+" leaves 8 for the last name, which is then cut in its
    // own middle but keeps ".4".
    const Case cases[] = {
        {"all of them", 39, "C:\\GAME.1+C:\\GAME.2+C:\\GAME.3+C:\\GAME.4"},
        {"the first two and the last", 38, "C:\\GAME.1+C:\\GAME.2+...+C:\\GAME.4"},
        {"the first and the last", 29, "C:\\GAME.1+...+C:\\GAME.4"},
        {"the last alone", 20, "...+C:\\GAME.4"},
        {"the last shortened in the middle", 12, "...+C:...E.4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(fitJoinedList(names, c.columns), c.expected);
    }
    // A single name gets no "...+" in front. Five columns can't hold the extension, the dots and a
    // letter of the name, so the extension isn't kept and one character stays on each side.
    EXPECT_EQ(fitJoinedList({"C:\\GAME.1"}, 5), "C...1");
}

TEST(ShowListItem, AppendsPlusAndNameThenPausesForTheCaller)
{
    resetRunEnvironment();
    writeText("Append C:\\GAME.1+C:\\GAME.2");
    OperationWindow window{.progressRow = row};
    showListItem(window, "C:\\GAME.3", joinListPauseMs);
    // The first item is shown in English and the second in Chinese, yet both pause: the caller's
    // value applies in either language.
    window.language = Language::chinese;
    showListItem(window, "C:\\GAME.4", splitListPauseMs);
    EXPECT_EQ(rowText(row), "  Append C:\\GAME.1+C:\\GAME.2+C:\\GAME.3+C:\\GAME.4");
    EXPECT_EQ(clockState().pausesMs, (std::vector<int>{256, 200}));
}

TEST(ShowListItem, StartsTheRowAgainWhenTheNameWouldPassColumn64)
{
    struct Case {
        const char* label;
        int startColumn;
        int nameLength;
        bool reset;
    };
    // The plus sign goes on the start column and the name after it, so the name ends on start
    // column + name length. 40 + 24 = 64 still fits, while 40 + 25 = 65 would reach the frame's
    // right edge.
    const Case cases[] = {
        {"ends exactly at 64", 40, 24, false},
        {"one past 64", 40, 25, true},
        {"long name at the start", 3, 61, false},
        {"long name in mid-row", 30, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetRunEnvironment();
        moveCursor(3, row);
        // Stands for names already listed and brings the cursor to the start column; at column 3
        // the string is empty.
        writeText(std::string(static_cast<std::size_t>(c.startColumn - 3), 'x'));
        const std::string name(static_cast<std::size_t>(c.nameLength), 'N');
        OperationWindow window{.progressRow = row};
        showListItem(window, name, joinListPauseMs);
        if (c.reset) {
            // Starting again rewrites the whole row, so the frame's edges on columns 1 and 65 must
            // be there afterwards.
            EXPECT_EQ(cellCharacter(1, row), 0xBA);
            EXPECT_EQ(cellCharacter(65, row), 0xBA);
            EXPECT_EQ(rowSlice(row, 3, 3 + c.nameLength), "+" + name);
            // With a name of 25, the plus sign and name fill columns 3 to 28, and the 61 - 25 = 36
            // columns up to 64 must be blank.
            EXPECT_EQ(rowSlice(row, 4 + c.nameLength, 64),
                      std::string(static_cast<std::size_t>(61 - c.nameLength), ' '))
                << "what was listed before is gone";
            EXPECT_EQ(cursorColumn(), 4 + c.nameLength);
        } else {
            EXPECT_EQ(rowSlice(row, c.startColumn, c.startColumn + c.nameLength), "+" + name);
            EXPECT_EQ(cursorColumn(), c.startColumn + 1 + c.nameLength);
        }
        EXPECT_EQ(cursorRow(), row);
    }
}

// A name too long for the row is shortened in the middle, so that the notice ends where the outcome
// line that follows covers it, in both languages.
TEST(ShowSkipNotice, ALongNameIsShortenedWithinTheOutcomeLine)
{
    for (const Language language : {Language::english, Language::chinese}) {
        resetRunEnvironment();
        moveCursor(3, row);
        OperationWindow window{.language = language, .progressRow = row};
        showSkipNotice(window, std::string(40, 'L') + ".3");
        // The notice may stand on the progress row or on the one below, so the test takes
        // whichever holds it.
        const std::string shown = rowText(row + 1).empty() ? rowText(row) : rowText(row + 1);
        // Letters right after the dots show that the cut is in the middle, and ".3]" that the
        // extension still ends the name.
        EXPECT_NE(shown.find("...L"), std::string::npos) << shown;
        EXPECT_NE(shown.find(".3]"), std::string::npos) << shown;
        // Two blank columns before the notice and at most 55 for it. The English wording takes 33
        // of those, which leaves 22 for the name.
        EXPECT_LE(shown.size(), 2u + 55u) << shown;
    }
}

TEST(ShowSkipNotice, StaysOnTheRowUnlessTheNameRunsPastColumn30)
{
    struct Case {
        const char* label;
        int nameLength;
        bool belowRow;
    };
    // The column of the cursor plus the length of the name decides: 9 + 21 = 30 stays on the row,
    // 9 + 22 = 31 goes to the row below.
    const Case cases[] = {
        {"21 characters at column 9", 21, false},
        {"22 characters at column 9", 22, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetRunEnvironment();
        moveCursor(9, row);
        const std::string name(static_cast<std::size_t>(c.nameLength), 'S');
        OperationWindow window{.progressRow = row};
        showSkipNotice(window, name);
        const std::string notice = "--->Skipping [" + name + "] File not Found !!";
        // On the row below, the notice starts at column 3, after two blanks; on the progress row
        // it starts at the cursor's column 9, after eight.
        EXPECT_EQ(rowText(c.belowRow ? row + 1 : row), std::string(c.belowRow ? 2 : 8, ' ') + notice);
        EXPECT_EQ(rowText(c.belowRow ? row : row + 1), "");
        if (c.belowRow) {
            // After a notice on the lower row, the cursor must be back at the start of the
            // progress row, where the next output goes.
            EXPECT_EQ(cursorColumn(), 3);
            EXPECT_EQ(cursorRow(), row);
        }
        EXPECT_EQ(clockState().pausesMs, (std::vector<int>{3000}));
    }
}

TEST(ShowSkipNotice, WritesBig5AndPausesBeforeTheThreeSeconds)
{
    resetRunEnvironment();
    OperationWindow window{.language = Language::chinese, .progressRow = row};
    showSkipNotice(window, "B.2");
    // --->跳過 [%s] 檔案找不到 !!
    EXPECT_EQ(rowText(row), "  --->\xB8\xF5\xB9L [B.2] \xC0\xC9\xAE\xD7\xA7\xE4\xA4\xA3\xA8\xEC !!");
    // The order matters: the short pause of the Chinese text comes first, then the three seconds
    // that both languages get.
    EXPECT_EQ(clockState().pausesMs, (std::vector<int>{50, 3000}));
    EXPECT_EQ(countPauses(3000), 1);
}

}  // namespace
}  // namespace ctlx
