/*
 * Checks how the name of a multi-part image's next part is formed and what happens when it cannot
 * be, or when its disk must be changed. The pure functions are tested with tables of cases: one
 * piece of a name is stepped by a byte, four pieces are joined into a path, a drive is classed as
 * floppy or not, and a refused step is put into words. The disk prompt is tested against a
 * simulated screen, keyboard and clock, which must be reset before each prompt because they are
 * shared state.
 */
#include <gtest/gtest.h>

#include <string>

#include "joinsplit/joinsplit.h"
#include "joinsplit_test_support.h"
#include "platform/failure.h"
#include "platform/path_pieces.h"
#include "support/scripted_keys.h"

namespace ctlx {
namespace {

using testing::resetRunEnvironment;
using testing::rowSlice;

// The row where resetRunEnvironment leaves the cursor. It is also passed as progressRow, so the
// prompt is drawn and cleared on the row that the assertions read.
constexpr int row = testing::startRow;

// The step adds or subtracts one on the last byte's raw value, and the result decides whether it
// is allowed. 9 (39 hex) forward gives a colon (3A hex) and is refused, yet a colon forward gives
// a semicolon and is accepted. Results of colon, slash, backslash or zero are refused, as is an
// empty piece.
TEST(StepPiece, StepsTheLastByteAloneWithoutCarry)
{
    // Where stepped is false, expected repeats piece, because a refused step must leave the text
    // unchanged.
    struct Case {
        const char* label;
        std::string piece;
        StepDirection direction;
        bool stepped;
        std::string expected;
    };
    // clang-format off
    const Case cases[] = {
        {"digit forward",             ".1",             StepDirection::forward, true,  ".2"},
        {"digit back",                ".2",             StepDirection::back,    true,  ".1"},
        {"eight becomes nine",        ".SW8",           StepDirection::forward, true,  ".SW9"},
        {"Z becomes a bracket",       "SFXZ",           StepDirection::forward, true,  "SFX["},
        {"dash becomes a dot",        "SF-",            StepDirection::forward, true,  "SF."},
        {"colon becomes semicolon",   ".SW:",           StepDirection::forward, true,  ".SW;"},
        {"slash becomes zero",        "SF/",            StepDirection::forward, true,  "SF0"},
        {"MGD name letter",           "SFXA",           StepDirection::forward, true,  "SFXB"},
        {"dot and space",             ". ",             StepDirection::forward, true,  ".!"},
        {"dot and A8 hex",            "\x2E\xA8",       StepDirection::forward, true,  "\x2E\xA9"},
        {"7F to 80 hex",              ".\x7F",          StepDirection::forward, true,  ".\x80"},
        {"FE to FF hex",              ".\xFE",          StepDirection::forward, true,  ".\xFF"},
        {"long name",                 "AVERYLONGNAME8", StepDirection::forward, true,  "AVERYLONGNAME9"},
        {"FF would become zero",      ".\xFF",          StepDirection::forward, false, ".\xFF"},
        {"SWC: nine would be a drive colon",       ".SW9", StepDirection::forward, false, ".SW9"},
        {"SWC: bracket would be a backslash",      ".SW[", StepDirection::forward, false, ".SW["},
        {"SWC: a lone dot would be a slash",       ".",    StepDirection::forward, false, "."},
        {"MGD: nine would be a drive colon",       "SF9",  StepDirection::forward, false, "SF9"},
        {"MGD: bracket would be a backslash",      "SF[",  StepDirection::forward, false, "SF["},
        {"MGD: dot would be a slash",              "SF.",  StepDirection::forward, false, "SF."},
        {"back from semicolon would be a colon",   ".SW;", StepDirection::back,    false, ".SW;"},
        {"back from bracket would be a backslash", "SF]",  StepDirection::back,    false, "SF]"},
        {"back from zero would be a slash",        ".0",   StepDirection::back,    false, ".0"},
        {"01 back would become zero", ".\x01",          StepDirection::back,    false, ".\x01"},
        {"empty piece",               "",               StepDirection::forward, false, ""},
        {"empty piece back",          "",               StepDirection::back,    false, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // stepPiece changes its argument in place, so it works on a copy of the const table entry.
        std::string piece = c.piece;
        EXPECT_EQ(stepPiece(piece, c.direction), c.stepped);
        EXPECT_EQ(piece, c.expected);
    }
}

// A part's name is its four pieces joined, nothing added between them.
TEST(JoinPath, ConcatenatesThePiecesOfAPartNameAsTheyStand)
{
    struct Case {
        const char* label;
        PathPieces pieces;
        std::string expected;
    };
    // The separators are already inside the pieces: the directory brings its own slashes and the
    // extension its own dot. An empty piece adds nothing, and a trailing blank must survive.
    const Case cases[] = {
        {"drive and directory", {"C:", "\\IMG\\", "GAME", ".1"}, "C:\\IMG\\GAME.1"},
        {"bare name", {"", "", "SFXA", ""}, "SFXA"},
        {"blank extension", {"", "", "GAME", ". "}, "GAME. "},
        {"host path", {"", "/tmp/x/", "OUT", ".\xA8"}, "/tmp/x/OUT.\xA8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(joinPath(c.pieces), c.expected);
    }
}

// The drive piece is compared as it stands, so lower-case "a:" does not arm the wait, and neither
// does a name without a drive.
TEST(DetectFloppy, ArmsOnlyForDrivesAAndB)
{
    struct Case {
        const char* drive;
        DiskWaitState expected;
    };
    const Case cases[] = {
        {"A:", DiskWaitState::armed}, {"B:", DiskWaitState::armed}, {"C:", DiskWaitState::off},
        {"", DiskWaitState::off},     {"a:", DiskWaitState::off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive);
        // Only the drive is filled in; the other pieces keep their defaults, since the drive alone
        // should decide the answer.
        PathPieces pieces;
        pieces.drive = c.drive;
        EXPECT_EQ(detectFloppy(pieces), c.expected);
    }
}

// The message quotes the whole current name but takes its reason from the stepped piece. That
// matters for SF[.BIN, where the piece is SF[ and the name's own last character is N.
TEST(UnsteppableNameMessage, NamesThePartItCannotFollowAndWhy)
{
    EXPECT_EQ(describe(unsteppableName("C:\\GAME.\xFF", ".\xFF")),
              "Cannot name the part after C:\\GAME.\xFF: its last character is byte FF hex, which has no next value");
    EXPECT_EQ(describe(unsteppableName("C:\\.BIN", "")),
              "Cannot name the part after C:\\.BIN: the part of the name that numbers the parts is empty");
    struct Case {
        std::string current;
        std::string piece;
        std::string expected;
    };
    // Each piece ends just below a forbidden character: [ is 5B hex and steps to 5C, the
    // backslash; the dot is 2E and steps to 2F, the slash; 9 is 39 and steps to 3A, the colon.
    const Case cases[] = {
        {"SF[.BIN", "SF[",
         "Cannot name the part after SF[.BIN: its last character would step to \"\\\", which a part's name cannot hold"},
        {"DISK.", ".",
         "Cannot name the part after DISK.: its last character would step to \"/\", which a part's name cannot hold"},
        {"GAME.SW9", ".SW9",
         "Cannot name the part after GAME.SW9: its last character would step to \":\", which a part's name cannot hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        EXPECT_EQ(describe(unsteppableName(c.current, c.piece)), c.expected);
    }
}

// An armed state on entry starts the count afresh at 0, whatever an earlier name left there, while
// a retrying state adds one. Counts 0, 1 and 2 mean try again and 3 means give up, so the limit is
// met on the fourth prompt in a row.
TEST(PromptForDisk, CountsPromptsAndGivesUpAtThree)
{
    struct Case {
        const char* label;
        DiskWaitState state;
        std::int16_t countBefore;
        std::int16_t countAfter;
        PromptOutcome outcome;
    };
    // clang-format off
    const Case cases[] = {
        {"first prompt of a fresh name",  DiskWaitState::armed,    2, 0, PromptOutcome::tryAgain},
        {"second prompt",                 DiskWaitState::retrying, 0, 1, PromptOutcome::tryAgain},
        {"third prompt",                  DiskWaitState::retrying, 1, 2, PromptOutcome::tryAgain},
        {"fourth prompt gives up",        DiskWaitState::retrying, 2, 3, PromptOutcome::giveUp},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetRunEnvironment();
        // Two keys are queued although one is needed, so that reading too many shows up as well as
        // reading none.
        keyScript().keys = {'x', 'y'};
        DiskWaitState state = c.state;
        std::int16_t count = c.countBefore;
        OperationWindow window{.progressRow = row};
        EXPECT_EQ(promptForDisk(window, "A:\\GAME.3", state, count), c.outcome);
        EXPECT_EQ(count, c.countAfter);
        // The state comes back armed even from retrying, so a caller has to set retrying again
        // before the next prompt if the count is to go on.
        EXPECT_EQ(state, DiskWaitState::armed);
        // One key must be left in every case, the one that gives up included, so that prompt waits
        // for a key too.
        EXPECT_EQ(keyScript().keys.size(), 1u) << "one key read per prompt";
    }
}

TEST(PromptForDisk, AsksAtColumn3AndBlanksTheRowAfterTheKey)
{
    resetRunEnvironment();
    // Puts text on the row first, so that the blank check below proves the row was cleared and was
    // not merely empty from the start.
    writeText("Append A:\\GAME.1+A:\\GAME.2");
    // A name of 30 characters, too long for the prompt's row, is shortened in the middle so that the
    // prompt ends inside the frame.
    const std::string name = "A:\\" + std::string(23, 'G') + ".3\\X";
    // Guards the arithmetic of the name: 3 characters of drive and root, 23 letters and 4 at the
    // end make 30.
    ASSERT_EQ(name.size(), 30u);
    DiskWaitState state = DiskWaitState::armed;
    std::int16_t count = 0;
    OperationWindow window{.progressRow = row};
    keyScript().keys = {'x'};
    promptForDisk(window, name, state, count);
    // The row is read after the prompt has been blanked, so an overlong prompt would show as
    // leftovers beyond the frame, where the blanking does not reach.
    EXPECT_EQ(rowSlice(row, 66, 80), std::string(15, ' ')) << "nothing past the frame";
    // Blanking must spare the frame: the border in column 1 stays while columns 2 to 64 become
    // spaces.
    EXPECT_EQ(cellCharacter(1, row), 0xBA);
    EXPECT_EQ(rowSlice(row, 2, 64), std::string(63, ' '));
    // The cursor returns to column 3, the column where resetRunEnvironment put it, so later text
    // starts at the same place.
    EXPECT_EQ(cursorColumn(), 3);
    EXPECT_EQ(cursorRow(), row);
}

TEST(PromptForDisk, PausesAfterTheBig5PromptAndTheBlankRow)
{
    resetRunEnvironment();
    DiskWaitState state = DiskWaitState::retrying;
    std::int16_t count = 0;
    OperationWindow window{.language = Language::chinese, .progressRow = row};
    EXPECT_EQ(promptForDisk(window, "A:\\G.2", state, count), PromptOutcome::tryAgain);
    // The whole list is compared, so the order counts and no further pause is allowed: 50 ms for
    // the prompt, then 80 ms for the blank row.
    EXPECT_EQ(clockState().pausesMs, (std::vector<int>{50, 80}));
    // The Chinese blank row: a double-width border at each end.
    EXPECT_EQ(rowSlice(row, 1, 2), "\xF9\xF8");
    // The closing border takes columns 65 and 66, one column further than the other test allows,
    // because each border character here is two bytes wide.
    EXPECT_EQ(rowSlice(row, 65, 66), "\xF9\xF8");
    EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace ctlx
