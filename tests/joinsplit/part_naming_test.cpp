#include <gtest/gtest.h>

#include <string>

#include "joinsplit/joinsplit.h"
#include "joinsplit_test_support.h"

namespace ctlx {
namespace {

using testing::countPauses;
using testing::resetRunEnvironment;
using testing::rowSlice;
using testing::rowText;

constexpr int row = testing::startRow;

TEST(StepPiece, StepsTheLastByteAloneWithoutCarry)
{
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
        std::string piece = c.piece;
        EXPECT_EQ(stepPiece(piece, c.direction), c.stepped);
        EXPECT_EQ(piece, c.expected);
    }
}

TEST(BuildPartName, ConcatenatesTheFourPiecesAsTheyStand)
{
    struct Case {
        const char* label;
        PathPieces pieces;
        std::string expected;
    };
    const Case cases[] = {
        {"drive and directory", {"C:", "\\IMG\\", "GAME", ".1"}, "C:\\IMG\\GAME.1"},
        {"bare name", {"", "", "SFXA", ""}, "SFXA"},
        {"blank extension", {"", "", "GAME", ". "}, "GAME. "},
        {"host path", {"", "/tmp/x/", "OUT", ".\xA8"}, "/tmp/x/OUT.\xA8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(buildPartName(c.pieces), c.expected);
    }
}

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
        PathPieces pieces;
        pieces.drive = c.drive;
        EXPECT_EQ(detectFloppy(pieces), c.expected);
    }
}

TEST(UnsteppableNameMessage, NamesThePartItCannotFollowAndWhy)
{
    EXPECT_EQ(unsteppableNameMessage("C:\\GAME.\xFF", ".\xFF"),
              "Cannot name the part after C:\\GAME.\xFF: its last character is byte FF hex, which has no next value");
    EXPECT_EQ(unsteppableNameMessage("C:\\.BIN", ""),
              "Cannot name the part after C:\\.BIN: the part of the name that numbers the parts is empty");
    struct Case {
        std::string current;
        std::string piece;
        std::string expected;
    };
    const Case cases[] = {
        {"SF[.BIN", "SF[", "Cannot name the part after SF[.BIN: its last character would step to \"\\\", which a part's name cannot hold"},
        {"DISK.", ".", "Cannot name the part after DISK.: its last character would step to \"/\", which a part's name cannot hold"},
        {"GAME.SW9", ".SW9", "Cannot name the part after GAME.SW9: its last character would step to \":\", which a part's name cannot hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        EXPECT_EQ(unsteppableNameMessage(c.current, c.piece), c.expected);
    }
}

TEST(ShowListItem, AppendsPlusAndNameThenPausesForTheCaller)
{
    resetRunEnvironment();
    writeText("Append C:\\GAME.1+C:\\GAME.2");
    showListItem("C:\\GAME.3", row, joinListPauseMs, Language::english);
    showListItem("C:\\GAME.4", row, splitListPauseMs, Language::chinese);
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
        writeText(std::string(static_cast<std::size_t>(c.startColumn - 3), 'x'));
        const std::string name(static_cast<std::size_t>(c.nameLength), 'N');
        showListItem(name, row, joinListPauseMs, Language::english);
        if (c.reset) {
            EXPECT_EQ(cellCharacter(1, row), 0xBA);
            EXPECT_EQ(cellCharacter(65, row), 0xBA);
            EXPECT_EQ(rowSlice(row, 3, 3 + c.nameLength), "+" + name);
            EXPECT_EQ(rowSlice(row, 4 + c.nameLength, 64), std::string(static_cast<std::size_t>(61 - c.nameLength), ' '))
                << "what was listed before is gone";
            EXPECT_EQ(cursorColumn(), 4 + c.nameLength);
        } else {
            EXPECT_EQ(rowSlice(row, c.startColumn, c.startColumn + c.nameLength), "+" + name);
            EXPECT_EQ(cursorColumn(), c.startColumn + 1 + c.nameLength);
        }
        EXPECT_EQ(cursorRow(), row);
    }
}

TEST(ShowDiskPrompt, CountsPromptsAndGivesUpAtThree)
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
        keyboardState().keys = {'x', 'y'};
        DiskWaitState state = c.state;
        std::int16_t count = c.countBefore;
        EXPECT_EQ(showDiskPrompt("A:\\GAME.3", row, state, count, Language::english), c.outcome);
        EXPECT_EQ(count, c.countAfter);
        EXPECT_EQ(state, DiskWaitState::armed);
        EXPECT_EQ(keyboardState().keys.size(), 1u) << "one key read per prompt";
    }
}

TEST(ShowDiskPrompt, AsksAtColumn3AndBlanksTheRowAfterTheKey)
{
    resetRunEnvironment();
    writeText("Append A:\\GAME.1+A:\\GAME.2");
    // A name of 30 characters pushes the prompt past the frame, where the blank row leaves its tail.
    const std::string name = "A:\\" + std::string(23, 'G') + ".3\\X";
    ASSERT_EQ(name.size(), 30u);
    DiskWaitState state = DiskWaitState::armed;
    std::int16_t count = 0;
    showDiskPrompt(name, row, state, count, Language::english);
    const std::string prompt = "File [" + name + "] Not Found ! Change Disk !! Hit a Key !";
    EXPECT_EQ(rowSlice(row, 66, 2 + static_cast<int>(prompt.size())), prompt.substr(63));
    EXPECT_EQ(cellCharacter(1, row), 0xBA);
    EXPECT_EQ(rowSlice(row, 2, 64), std::string(63, ' '));
    EXPECT_EQ(cursorColumn(), 3);
    EXPECT_EQ(cursorRow(), row);
}

TEST(ShowDiskPrompt, PausesAfterTheBig5PromptAndTheBlankRow)
{
    resetRunEnvironment();
    DiskWaitState state = DiskWaitState::retrying;
    std::int16_t count = 0;
    EXPECT_EQ(showDiskPrompt("A:\\G.2", row, state, count, Language::chinese), PromptOutcome::tryAgain);
    EXPECT_EQ(clockState().pausesMs, (std::vector<int>{50, 80}));
    // The Chinese blank row: a double-width border at each end.
    EXPECT_EQ(rowSlice(row, 1, 2), "\xF9\xF8");
    EXPECT_EQ(rowSlice(row, 65, 66), "\xF9\xF8");
    EXPECT_EQ(count, 1);
}

TEST(ShowSkipNotice, StaysOnTheRowUnlessTheNameRunsPastColumn30)
{
    struct Case {
        const char* label;
        int nameLength;
        bool belowRow;
    };
    const Case cases[] = {
        {"27 characters at column 3", 27, false},
        {"28 characters at column 3", 28, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetRunEnvironment();
        moveCursor(3, row);
        const std::string name(static_cast<std::size_t>(c.nameLength), 'S');
        showSkipNotice(name, row, Language::english);
        const std::string notice = "--->Skipping [" + name + "] File not Found !!";
        EXPECT_EQ(rowText(c.belowRow ? row + 1 : row), "  " + notice);
        EXPECT_EQ(rowText(c.belowRow ? row : row + 1), "");
        if (c.belowRow) {
            EXPECT_EQ(cursorColumn(), 3);
            EXPECT_EQ(cursorRow(), row);
        }
        EXPECT_EQ(clockState().pausesMs, (std::vector<int>{3000}));
    }
}

TEST(ShowSkipNotice, WritesBig5AndPausesBeforeTheThreeSeconds)
{
    resetRunEnvironment();
    showSkipNotice("B.2", row, Language::chinese);
    // --->跳過 [%s] 檔案找不到 !!
    EXPECT_EQ(rowText(row), "  --->\xB8\xF5\xB9L [B.2] \xC0\xC9\xAE\xD7\xA7\xE4\xA4\xA3\xA8\xEC !!");
    EXPECT_EQ(clockState().pausesMs, (std::vector<int>{50, 3000}));
    EXPECT_EQ(countPauses(3000), 1);
}

}  // namespace
}  // namespace ctlx
