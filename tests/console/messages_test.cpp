/*
 * Checks that printf-style formatting gives the whole text and that a message pair is shown at the
 * cursor in the language asked for. The shown text is read back from the screen cells and the
 * pauses from the clock's record, so each case starts from a clean console.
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
    // 300 characters must come out whole, with no smaller fixed buffer cutting them.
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
        // Each byte takes one cell: both texts have 13 bytes, fill columns 3 to 15 and leave the
        // cursor at 16.
        EXPECT_EQ(rowText(5, 3, 2 + static_cast<int>(c.text.size())), c.text);
        EXPECT_EQ(cursorColumn(), 3 + static_cast<int>(c.text.size()));
        EXPECT_EQ(clockState().pausesMs, c.pauses);
    }
}

TEST(ShowMessage, WritesATextWithoutArgumentsAsItIs)
{
    startCleanConsole();
    // With no arguments the text is not treated as a format, so the lone % survives.
    const MessagePair message{"(100%)", "(100%)", 0};
    showMessage(Language::chinese, message);
    EXPECT_EQ(rowText(1, 1, 6), "(100%)");
    // A pause of 0 is no pause.
    EXPECT_TRUE(clockState().pausesMs.empty());
}

}  // namespace
}  // namespace ctlx
