#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console_test_support.h"
#include "driver/driver.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace ctlx {
namespace {

using testing::attributeRun;
using testing::rowAttributes;
using testing::rowText;

constexpr int promptRow = 4;
constexpr int fieldRow = 5;
constexpr int magentaOnBlack = 0x0D;
constexpr int whiteOnBlue = 0x1F;
const std::string promptText = "Input The Name You Want to Modify (Max=21 Words)!!";

// The user's screen with a command line on row 3 and the cursor below it, as the run leaves it
// when it asks for the name; the keys come from the script.
void startEditor(const std::string& keys)
{
    testing::startCleanConsole();
    moveCursor(1, 3);
    writeText("C:\\>CTLX /N GAME.SMC\r");
    KeyboardState& keyboard = keyboardState();
    keyboard.scripted = true;
    keyboard.keys.assign(keys.begin(), keys.end());
}

std::string nameText(const std::array<std::uint8_t, 22>& name)
{
    return std::string(name.begin(), name.begin() + 21);
}

// Field cells not yet typed over, and the cell after the field.
std::string blankField(int cells)
{
    return std::string(static_cast<std::size_t>(cells), '\xFF') + " ";
}

std::string padded(const std::string& accepted)
{
    return accepted + std::string(21 - accepted.size(), ' ');
}

TEST(ReadNewCardName, TakesTheKeysThatItsCommandAccepts)
{
    struct Case {
        const char* label;
        NameKeys keys;
        std::string typed;
        std::string name;  // the accepted bytes, padded to 21 with spaces
        std::size_t keysLeft;
    };
    const std::string letters21 = "ABCDEFGHIJKLMNOPQRSTU";
    const std::string escapeAndHigh = "A\x1B" "B\x80\xE9\x7F\x01" "C";  // Escape, accented, DEL, ^A
    const std::string cursorUp = std::string("A\0\x48\r", 4);         // a zero, then scan code 48h
    const std::string highScanCode = std::string("\0\x85\r", 3);      // F11: a zero, then 85h
    // clang-format off
    const Case cases[] = {
        {"Enter at once",                    NameKeys::printable, "\r",                      "",            0},
        {"Enter at once under /M",           NameKeys::anyByte,   "\r",                      "",            0},
        {"five letters then Enter",          NameKeys::printable, "HELLO\r",                 "HELLO",       0},
        {"Enter ends the name, keys remain", NameKeys::printable, "AB\rCD",                  "AB",          2},
        {"21 letters end without Enter",     NameKeys::printable, letters21 + "V",           letters21,     1},
        {"21 bytes under /M, no Enter",      NameKeys::anyByte,   letters21 + "\r",          letters21,     1},
        {"the end of the keys is Enter",     NameKeys::printable, "XY",                      "XY",          0},
        {"/N ignores control, high bytes",   NameKeys::printable, escapeAndHigh + "\r",      "ABC",         0},
        {"/M takes control, high bytes",     NameKeys::anyByte,   escapeAndHigh + "\r",      escapeAndHigh, 0},
        {"/N ignores Backspace",             NameKeys::printable, "AB\x08" "C\r",            "ABC",         0},
        {"/M stores Backspace",              NameKeys::anyByte,   "AB\x08" "C\r",            "AB\x08" "C",  0},
        {"cursor up under /N: 48h is H",     NameKeys::printable, cursorUp,                  "AH",          0},
        {"cursor up under /M: zero refused", NameKeys::anyByte,   cursorUp,                  "AH",          0},
        {"high scan code under /N",          NameKeys::printable, highScanCode,              "",            0},
        {"high scan code under /M",          NameKeys::anyByte,   highScanCode,              "\x85",        0},
        {"zeros never count toward 21",      NameKeys::anyByte,   std::string(3, '\0') + letters21, letters21, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        startEditor(c.typed);
        const std::array<std::uint8_t, 22> name = readNewCardName(c.keys);
        EXPECT_EQ(nameText(name), padded(c.name));
        EXPECT_EQ(name[21], 0);
        EXPECT_EQ(keyboardState().keys.size(), c.keysLeft);
    }
}

TEST(ReadNewCardName, LeavesTheTwentySecondKeyUnread)
{
    startEditor("ABCDEFGHIJKLMNOPQRSTUV");
    readNewCardName(NameKeys::printable);
    ASSERT_EQ(keyboardState().keys.size(), 1u);
    EXPECT_EQ(keyboardState().keys.front(), 'V');
}

TEST(ReadNewCardName, AsksInMagentaAndShowsABlueFieldBelowTheCommandLine)
{
    startEditor("\r");
    readNewCardName(NameKeys::printable);

    EXPECT_EQ(rowText(3, 1, 20), "C:\\>CTLX /N GAME.SMC");
    EXPECT_EQ(rowText(promptRow, 1, 51), promptText + " ");
    EXPECT_EQ(rowAttributes(promptRow, 1, 51), attributeRun(magentaOnBlack, 50) + "\x07");
    EXPECT_EQ(rowText(fieldRow, 1, 22), std::string(21, '\xFF') + " ");
    EXPECT_EQ(rowAttributes(fieldRow, 1, 22), attributeRun(whiteOnBlue, 21) + "\x07");
    // Enter leaves the cursor on the field's first cell; white stays, the background goes black.
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), fieldRow);
    EXPECT_EQ(virtualScreen().attribute, 0x0F);
    EXPECT_TRUE(clockState().pausesMs.empty());
}

TEST(ReadNewCardName, EchoesAcceptedKeysInWhiteOnBlue)
{
    struct Case {
        const char* label;
        NameKeys keys;
        std::string typed;
        std::string field;  // columns 1 to 22 of the field's row
        int cursorColumn;
    };
    const std::string letters21 = "ABCDEFGHIJKLMNOPQRSTU";
    // clang-format off
    const Case cases[] = {
        {"five letters",               NameKeys::printable, "HELLO\r",      "HELLO" + blankField(16),   6},
        {"ignored keys echo nothing",  NameKeys::printable, "H\x1B\xE9I\r", "HI" + blankField(19),      3},
        {"21 letters fill the field",  NameKeys::printable, letters21,      letters21 + " ",           22},
        // The Backspace byte moves the cursor back, so C lands over B.
        {"Backspace echoed under /M",  NameKeys::anyByte,   "AB\x08" "C\r", "AC" + blankField(19),      3},
        {"high bytes echoed under /M", NameKeys::anyByte,   "\xA4\xA4\r",   "\xA4\xA4" + blankField(19), 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        startEditor(c.typed);
        readNewCardName(c.keys);
        EXPECT_EQ(rowText(fieldRow, 1, 22), c.field);
        EXPECT_EQ(rowAttributes(fieldRow, 1, 22), attributeRun(whiteOnBlue, 21) + "\x07");
        EXPECT_EQ(cursorColumn(), c.cursorColumn);
        EXPECT_EQ(cursorRow(), fieldRow);
    }
}

}  // namespace
}  // namespace ctlx
