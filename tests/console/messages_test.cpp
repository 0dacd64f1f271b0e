/*
 * Checks how console text is formatted, written in one of two languages and cut to fit a row. The
 * message tests start from a clean console, write through showMessage, then read back the screen
 * cells, the cursor and the list of pauses. Screen, cursor and pauses are shared state, so each
 * scenario resets the console first and would otherwise see what the one before it left. The
 * formatting and shortening tests compare returned strings only and need no console.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console_test_support.h"

namespace ctlx {
namespace {

using testing::rowText;
using testing::startCleanConsole;

TEST(FormatText, FormatsLikePrintf)
{
    EXPECT_EQ(formatText("%s has %d Mbit (%02X)", "GAME", 8, 0x2A), "GAME has 8 Mbit (2A)");
    EXPECT_EQ(formatText("%3d%%", 50), " 50%");
    // A 300-character result must come back whole, so formatting may not cut at a short fixed
    // length.
    EXPECT_EQ(formatText("%s", std::string(300, 'x').c_str()), std::string(300, 'x'));
    EXPECT_EQ(formatText("plain"), "plain");
}

TEST(ShowMessage, WritesTheTextOfTheLanguageAndPausesOnlyInChinese)
{
    // "檔案" in Big5: C0 C9 AE D7.
    const MessagePair message{"File %s", "\xC0\xC9\xAE\xD7 %s", 50};
    struct Case {
        const char* label;
        Language language;
        std::string text;
        std::vector<int> pauses;
    };
    const Case cases[] = {
        {"english", Language::english, "File GAME.SMC", {}},
        {"chinese", Language::chinese, "\xC0\xC9\xAE\xD7 GAME.SMC", {50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        startCleanConsole();
        moveCursor(3, 5);
        showMessage(c.language, message, "GAME.SMC");
        // Both column bounds are inclusive: the 13 bytes of "File GAME.SMC" fill columns 3 to 15
        // and leave the cursor on 16.
        EXPECT_EQ(rowText(5, 3, 2 + static_cast<int>(c.text.size())), c.text);
        EXPECT_EQ(cursorColumn(), 3 + static_cast<int>(c.text.size()));
        EXPECT_EQ(clockState().pausesMs, c.pauses);
    }
}

TEST(ShowMessage, WritesATextWithoutArgumentsAsItIs)
{
    startCleanConsole();
    // As a printf format, "%)" would be an invalid conversion, so a message without arguments has
    // to bypass formatting.
    const MessagePair message{"(100%)", "(100%)", 0};
    showMessage(Language::chinese, message);
    EXPECT_EQ(rowText(1, 1, 6), "(100%)");
    // A pause of 0 is no pause.
    EXPECT_TRUE(clockState().pausesMs.empty());
}

// A name too long for its row is shortened in the middle, its extension kept; a valid UTF-8 name
// between its characters (so that it still shows as them), another between Big5 pairs.
TEST(FitFileName, ShortensInTheMiddleKeepingTheExtension)
{
    struct Case {
        const char* label;
        std::string name;
        std::size_t cells;
        std::string expected;
    };
    const std::string wide = "\xE5\xAD\x97";  // 字, three bytes
    std::string wideName;
    // 25 characters of three bytes give 75 bytes, far more than the 20 cells offered for the name.
    for (int i = 0; i < 25; ++i) {
        wideName += wide;
    }
    // clang-format off
    const Case cases[] = {
        {"a name that fits",           "GAME.SMC",                         47, "GAME.SMC"},
        {"exactly the room",           std::string(47, 'A'),               47, std::string(47, 'A')},
        {"the extension kept",         std::string(70, 'A') + ".SMC",      20, "AAAAAAA...AAAAAA.SMC"},
        {"no extension",               std::string(30, 'B'),               10, "BBBB...BBB"},
        {"a dot in a folder only",     "DIR.X/" + std::string(20, 'C'),    10, "DIR....CCC"},
        {"a leading dot is no extension", "." + std::string(20, 'D'),      10, ".DDD...DDD"},
        {"an extension too long",      "A." + std::string(20, 'E'),        10, "A.EE...EEE"},
        {"UTF-8 cut between characters", wideName + ".SFC",                20, wide + wide + "..." + wide + wide + ".SFC"},
        {"Big5 cut between pairs",     std::string(14, '\xA4') + ".SMC", 12, "\xA4\xA4...\xA4\xA4.SMC"},
        {"an odd Big5 byte alone",     std::string(13, '\xA4') + ".SMC", 13, "\xA4\xA4...\xA4\xA4\xA4.SMC"},
        {"a row too narrow",           "GAME.SMC",                         2,  ".."},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // With 20 cells, ".SMC" takes 4 and the dots 3; the other 13 split into 7 before the gap
        // and 6 after it, the odd cell going to the front.
        const std::string fitted = fitFileName(c.name, c.cells);
        EXPECT_EQ(fitted, c.expected);
        // The result may be shorter than the room: in the UTF-8 case the front's 7 bytes hold only
        // two whole characters, so 19 of 20 cells are used.
        EXPECT_LE(fitted.size(), c.cells);
    }
}

}  // namespace
}  // namespace ctlx
