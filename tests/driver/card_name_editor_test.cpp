/*
 * Runs readNewCardName against a virtual screen and checks the 21 name bytes, the status, the
 * cells and colours drawn, the cursor, and the input left unread. Keys come from one of two
 * sources: a script filled by startEditor, or a real pipe or directory put in place of standard
 * input after startPipedEditor. Either start function must run first in a case, because it resets
 * the screen and keyboard and turns the UTF-8 pretence off; settings such as a UTF-8 terminal or
 * the way the script ends follow it. The screen, the script and the display pretence are shared by
 * the tests, so each case sets up its own start. Most tests are tables whose rows run one by one
 * under their label.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console_test_support.h"
#include "driver/driver.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/locale.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "support/display_presence.h"
#include "support/process_calls.h"
#include "support/scripted_keys.h"

namespace ctlx {
namespace {

using testing::attributeRun;
using testing::rowAttributes;
using testing::rowText;

// The rows follow from startEditor, which puts the command line on row 3: the prompt goes on the
// next row and the field on the one after.
constexpr int promptRow = 4;
constexpr int fieldRow = 5;
// Text-mode attributes hold the background in the high four bits and the foreground in the low
// four: 0x0D is light magenta (13) on black (0).
constexpr int magentaOnBlack = 0x0D;
// High half 1 is blue, low half 15 is white.
constexpr int whiteOnBlue = 0x1F;
// 50 characters long; the colour check of the prompt row counts on that length.
const std::string promptText = "Input The Name You Want to Modify (Max=21 Words)!!";

// The user's screen with a command line on row 3 and the cursor below it, as the run leaves it
// when it asks for the name; the keys come from the script.
void startEditor(const std::string& keys)
{
    // The screen is cleaned before the command line is written, so cells from an earlier case
    // cannot satisfy or upset the checks of this one.
    testing::startCleanConsole();
    moveCursor(1, 3);
    writeText("C:\\>CTLX /N GAME.SMC\r");
    // A fresh state keeps anything the keyboard code remembered in one case from reaching the
    // next.
    keyboardState() = KeyboardState{};
    restoreKeyboardCalls();
    restoreKeyboardCalls();
    useScriptedKeys();
    pretendUtf8Terminal(false);  // whatever the test's own standard input is
    // Replaces the whole script, so keys that the previous case left unread are gone. Unless a
    // test sets afterLastKey, running out of keys counts as Enter: "XY" alone gives the name XY.
    keyScript().keys.assign(keys.begin(), keys.end());
}

// The text is built from a range and not from a C string, so a zero byte among the 21 stays in the
// result and makes the comparison fail. The 22nd byte is left out; tests check separately that it
// is zero.
std::string nameText(const std::array<std::uint8_t, 22>& name)
{
    return std::string(name.begin(), name.begin() + 21);
}

// Field cells not yet typed over, and the cell after the field.
std::string blankField(int cells)
{
    // The trailing space stands for column 22, so a text of n cells needs blankField(21 - n) to
    // make the 22 columns compared: HELLO takes 5, then 16 blank cells and the space.
    return std::string(static_cast<std::size_t>(cells), '\xFF') + " ";
}

// Needs at most 21 bytes. With more, the unsigned subtraction would wrap to a huge count and the
// string constructor would throw.
std::string padded(const std::string& accepted)
{
    return accepted + std::string(21 - accepted.size(), ' ');
}

// Covers both key rules, printable for /N and anyByte for /M, with the terminal not in UTF-8, so
// high bytes reach the editor one by one and are stored or ignored singly.
TEST(ReadNewCardName, TakesTheKeysThatItsCommandAccepts)
{
    struct Case {
        const char* label;
        NameKeys keys;
        std::string typed;
        std::string name;  // the accepted bytes, padded to 21 with spaces
        // Shows where reading stopped. For 20 letters, a Backspace and XYZ, the name shrinks to 19
        // bytes, X and Y fill it to 21, and Z stays in the script, so 1 key is left.
        std::size_t keysLeft;
    };
    const std::string letters20 = "ABCDEFGHIJKLMNOPQRST";
    const std::string letters21 = letters20 + "U";
    // clang-format off
    const std::string escapeAndHigh = "A\x1B" "B\x80\xE9\x01" "C";  // Escape, high bytes, ^A
    // clang-format on
    const std::string cursorUp = std::string("A\0\x48\r", 4);  // a zero, then scan code 48h
    // The length is given because the text starts with a zero, at which the constructor taking
    // only a pointer would stop and give an empty string.
    const std::string f11 = std::string("\0\x85", 2);          // a zero, then 85h
    // Six pairs of a zero and a scan code, 12 bytes. The scan codes are also the ASCII codes of H,
    // P, K, M, semicolon and S, so an editor that skipped only the zero would put those characters
    // in the name.
    const std::string keysOfCursorAndFunction = std::string("\0\x48\0\x50\0\x4B\0\x4D\0\x3B\0\x53", 12);
    // clang-format off
    const Case cases[] = {
        {"Enter at once",                      NameKeys::printable, "\r",                     "",            0},
        {"Enter at once under /M",             NameKeys::anyByte,   "\r",                     "",            0},
        {"five letters then Enter",            NameKeys::printable, "HELLO\r",                "HELLO",       0},
        {"Enter ends the name, keys remain",   NameKeys::printable, "AB\rCD",                 "AB",          2},
        {"21 letters end without Enter",       NameKeys::printable, letters21 + "V",          letters21,     1},
        {"21 bytes under /M, no Enter",        NameKeys::anyByte,   letters21 + "\r",         letters21,     1},
        {"the end of the keys is Enter",       NameKeys::printable, "XY",                     "XY",          0},
        {"/N ignores control and high bytes",  NameKeys::printable, escapeAndHigh + "\r",     "ABC",         0},
        {"/M takes control and high bytes",    NameKeys::anyByte,   escapeAndHigh + "\r",     escapeAndHigh, 0},
        {"cursor up is ignored whole under /N", NameKeys::printable, cursorUp,                "A",           0},
        {"cursor up is ignored whole under /M", NameKeys::anyByte,  cursorUp,                 "A",           0},
        {"F11 is ignored whole under /N",      NameKeys::printable, f11 + "B\r",              "B",           0},
        {"F11 is ignored whole under /M",      NameKeys::anyByte,   f11 + "B\r",              "B",           0},
        {"cursor and function keys type nothing", NameKeys::printable, "A" + keysOfCursorAndFunction + "B\r", "AB", 0},
        {"extended keys never count toward 21", NameKeys::anyByte,  keysOfCursorAndFunction + letters21, letters21, 0},
        {"Backspace at the start erases nothing", NameKeys::printable, "\x08\x7F" "AB\r",     "AB",          0},
        {"Backspace in the middle under /N",   NameKeys::printable, "AB\x08" "C\r",           "AC",          0},
        {"Backspace in the middle under /M",   NameKeys::anyByte,   "AB\x08" "C\r",           "AC",          0},
        {"DEL is Backspace too",               NameKeys::anyByte,   "ABC\x7F\x7F" "D\r",      "AD",          0},
        {"Backspace past the start",           NameKeys::printable, "AB\x08\x08\x08" "C\r",   "C",           0},
        {"Backspace makes room for 21",        NameKeys::printable, letters20 + "\x08" "XYZ", letters20.substr(0, 19) + "XY", 1},
        {"Big5 bytes of a pipe are bytes",     NameKeys::anyByte,   "\xA4\xA4\xA4\xE5\r",     "\xA4\xA4\xA4\xE5", 0},
        {"UTF-8 of a pipe stays bytes",        NameKeys::anyByte,   "\xE4\xB8\xAD\r",         "\xE4\xB8\xAD", 0},
        {"Backspace erases one byte in English", NameKeys::anyByte, "\xA4\xA4\x08\r",         "\xA4",        0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        startEditor(c.typed);
        const std::array<std::uint8_t, 22> name = readNewCardName(c.keys).name;
        // Both sides are 21 bytes, so this also proves the padding: Enter at once must give 21
        // spaces, not zeros.
        EXPECT_EQ(nameText(name), padded(c.name));
        EXPECT_EQ(name[21], 0);
        EXPECT_EQ(keyScript().keys.size(), c.keysLeft);
    }
}

// Typed on a terminal whose locale is UTF-8: under /M a character goes in as its Big5 bytes, with
// ETen's extension rows for kana, circled numbers and Cyrillic.
TEST(ReadNewCardName, TakesUtf8CharactersAsBig5OnAUtf8Terminal)
{
    struct Case {
        const char* label;
        NameKeys keys;
        // Decides how much a Backspace erases: with a Chinese display a Big5 pair goes whole.
        // Conversion of common characters does not hang on it, as the rows for omega and 中文 run
        // with false.
        bool chineseDisplay;
        std::string typed;
        std::string name;
    };
    // Twenty letters leave one free byte. A character of two bytes is then skipped, and the B
    // after it still takes byte 21; after 19 letters the pair fits exactly and ends the name
    // without Enter.
    const std::string letters20 = "ABCDEFGHIJKLMNOPQRST";
    // clang-format off
    const Case cases[] = {
        {"one byte: ASCII as it is",            NameKeys::anyByte,   false, "Az\r",                        "Az"},
        {"two bytes: Greek omega",              NameKeys::anyByte,   false, "\xCE\xA9\r",                  "\xA3\x5B"},
        {"two bytes outside Big5: e acute",     NameKeys::anyByte,   false, "A\xC3\xA9" "B\r",             "AB"},
        {"three bytes: 中文",                    NameKeys::anyByte,   false, "\xE4\xB8\xAD\xE6\x96\x87\r",  "\xA4\xA4\xA4\xE5"},
        {"ETen kana, circled one, Cyrillic",    NameKeys::anyByte,   true,  "\xE3\x81\x81\xE2\x91\xA0\xD0\xAF\r", "\xC6\xE7\xC6\xA1\xC8\x54"},
        {"ETen's dark shade is F9FE",           NameKeys::anyByte,   true,  "\xE2\x96\x93\r",              "\xF9\xFE"},
        {"four bytes outside Big5",             NameKeys::anyByte,   false, "\xF0\xA0\x80\x80" "A\r",      "A"},
        {"an emoji is left out",                NameKeys::anyByte,   false, "\xF0\x9F\x98\x80" "A\r",      "A"},
        {"a broken sequence, the next key kept", NameKeys::anyByte,  false, "\xE4\xB8" "A\r",              "A"},
        {"a lone continuation byte",            NameKeys::anyByte,   false, "\x80\xBF" "A\r",              "A"},
        {"a pair at byte 21 is left out",       NameKeys::anyByte,   false, letters20 + "\xE4\xB8\xAD" "B", letters20 + "B"},
        {"a pair at bytes 20 and 21 fits",      NameKeys::anyByte,   false, letters20.substr(0, 19) + "\xE4\xB8\xAD", letters20.substr(0, 19) + "\xA4\xA4"},
        {"Backspace takes a pair back whole in Chinese", NameKeys::anyByte, true, "\xE4\xB8\xAD\xE6\x96\x87\x08\r", "\xA4\xA4"},
        {"Backspace after ASCII and a pair",    NameKeys::anyByte,   true,  "A\xE4\xB8\xAD" "B\x08\x08\r",  "A"},
        {"/N ignores what is not ASCII",        NameKeys::printable, false, "A\xE4\xB8\xAD\xC3\xA9" "B\r", "AB"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        startEditor(c.typed);
        // Comes after startEditor, which has just set this to false.
        pretendUtf8Terminal(true);
        pretendChineseDisplay(c.chineseDisplay);
        const std::array<std::uint8_t, 22> name = readNewCardName(c.keys).name;
        // The pretence would last beyond this case, so it is withdrawn as soon as the name is
        // read, before the checks.
        pretendChineseDisplay(std::nullopt);
        EXPECT_EQ(nameText(name), padded(c.name));
        EXPECT_EQ(name[21], 0);
    }
}

TEST(ReadNewCardName, LeavesTheTwentySecondKeyUnread)
{
    startEditor("ABCDEFGHIJKLMNOPQRSTUV");
    readNewCardName(NameKeys::printable);
    // An ASSERT, since front() on an empty script in the next line would be undefined.
    ASSERT_EQ(keyScript().keys.size(), 1u);
    EXPECT_EQ(keyScript().keys.front(), 'V');
}

TEST(ReadNewCardName, AsksInMagentaAndShowsABlueFieldBelowTheCommandLine)
{
    startEditor("\r");
    readNewCardName(NameKeys::printable);

    EXPECT_EQ(rowText(3, 1, 20), "C:\\>CTLX /N GAME.SMC");
    // One column more than the prompt is compared, here and for the colours, to show that neither
    // text nor magenta runs past its 50 characters.
    EXPECT_EQ(rowText(promptRow, 1, 51), promptText + " ");
    EXPECT_EQ(rowAttributes(promptRow, 1, 51), attributeRun(magentaOnBlack, 50) + "\x07");
    // The empty field is drawn with byte FFh, not with spaces, which tells untouched cells from
    // typed ones; column 22 is outside it and keeps the normal attribute 07h.
    EXPECT_EQ(rowText(fieldRow, 1, 22), std::string(21, '\xFF') + " ");
    EXPECT_EQ(rowAttributes(fieldRow, 1, 22), attributeRun(whiteOnBlue, 21) + "\x07");
    // Enter leaves the cursor on the field's first cell; white stays, the background goes black.
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), fieldRow);
    EXPECT_EQ(virtualScreen().attribute, 0x0F);
    // No pause was recorded: the editor goes straight from the prompt to reading keys.
    EXPECT_TRUE(clockState().pausesMs.empty());
}

TEST(ReadNewCardName, EchoesWhatWasStoredInWhiteOnBlue)
{
    struct Case {
        const char* label;
        NameKeys keys;
        bool utf8Terminal;
        std::string typed;
        std::string field;  // columns 1 to 22 of the field's row
        // One more than the number of cells filled, so 21 letters leave the cursor in column 22,
        // just past the field.
        int cursorColumn;
    };
    const std::string letters21 = "ABCDEFGHIJKLMNOPQRSTU";
    // clang-format off
    const Case cases[] = {
        {"five letters",                NameKeys::printable, false, "HELLO\r",          "HELLO" + blankField(16),   6},
        {"ignored keys echo nothing",   NameKeys::printable, false, "H\x1B\xE9I\r",     "HI" + blankField(19),      3},
        {"21 letters fill the field",   NameKeys::printable, false, letters21,          letters21 + " ",           22},
        {"Backspace blanks the cell",   NameKeys::printable, false, "ABC\x08\r",        "AB" + blankField(19),      3},
        {"Backspace blanks under /M",   NameKeys::anyByte,   false, "AB\x08" "C\r",     "AC" + blankField(19),      3},
        {"control bytes are one cell each", NameKeys::anyByte, false, "A\x0A\x07\x1B" "B\r", "A\x0A\x07\x1B" "B" + blankField(16), 6},
        {"high bytes echoed under /M",  NameKeys::anyByte,   false, "\xA4\xA4\r",       "\xA4\xA4" + blankField(19), 3},
        {"UTF-8 typed echoes its Big5", NameKeys::anyByte,   true,  "\xE4\xB8\xAD\r",   "\xA4\xA4" + blankField(19), 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        startEditor(c.typed);
        pretendUtf8Terminal(c.utf8Terminal);
        readNewCardName(c.keys);
        // The echo shows the stored bytes, not the typed ones: the three UTF-8 bytes of 中 fill two
        // cells with A4h A4h. Line feed, bell and Escape under /M take a cell each and do not act
        // as controls.
        EXPECT_EQ(rowText(fieldRow, 1, 22), c.field);
        // The colours are the same in each row of the table, because neither an echo nor a
        // Backspace may change the blue of the field's 21 cells.
        EXPECT_EQ(rowAttributes(fieldRow, 1, 22), attributeRun(whiteOnBlue, 21) + "\x07");
        // The row below must stay empty, which would fail if a stored line feed moved the cursor
        // down or the 21st letter wrapped the line.
        EXPECT_EQ(rowText(fieldRow + 1, 1, 22), std::string(22, ' '));
        EXPECT_EQ(cursorColumn(), c.cursorColumn);
        EXPECT_EQ(cursorRow(), fieldRow);
    }
}

TEST(ReadNewCardName, BackspaceBlanksBothCellsOfABig5Pair)
{
    // The pair is given as raw Big5 bytes, since the terminal is not in UTF-8 here. The single
    // Backspace must then remove both, leaving A and the cursor in column 2.
    startEditor("A\xA4\xA4\x08\r");
    pretendChineseDisplay(true);
    const std::array<std::uint8_t, 22> name = readNewCardName(NameKeys::anyByte).name;
    pretendChineseDisplay(std::nullopt);
    EXPECT_EQ(nameText(name), padded("A"));
    EXPECT_EQ(rowText(fieldRow, 1, 22), std::string("A").append(blankField(20)));
    EXPECT_EQ(rowAttributes(fieldRow, 1, 22), attributeRun(whiteOnBlue, 21) + "\x07");
    EXPECT_EQ(cursorColumn(), 2);
}

// An incomplete name must not pass for a short one: without Enter or a 21st byte the editor
// reports failure, even where valid letters were typed.
TEST(ReadNewCardName, EndOfInputOrAReadErrorBeforeTheNameIsCompleteGivesNoName)
{
    struct Case {
        const char* label;
        NameKeys keys;
        bool utf8Terminal;
        std::string typed;  // then the input ends or fails
    };
    const std::string letters20 = "ABCDEFGHIJKLMNOPQRST";
    // clang-format off
    const Case cases[] = {
        {"at once",                         NameKeys::printable, false, ""},
        {"at once under /M",                NameKeys::anyByte,   false, ""},
        {"after three letters",             NameKeys::printable, false, "ABC"},
        {"after 20 letters",                NameKeys::printable, false, letters20},
        {"after 20 bytes under /M",         NameKeys::anyByte,   false, letters20},
        {"between a zero and its scan code", NameKeys::printable, false, std::string("A\0", 2)},
        {"inside a UTF-8 character",        NameKeys::anyByte,   true,  "A\xE4\xB8"},
        {"after ignored keys",              NameKeys::printable, false, "\x1B\x01\xE9"},
        {"after a Backspace",               NameKeys::printable, false, "AB\x08"},
    };
    // clang-format on
    for (const InputState end : {InputState::ended, InputState::failed}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (end == InputState::failed ? ", read error" : ", end of input"));
            startEditor(c.typed);
            pretendUtf8Terminal(c.utf8Terminal);
            // Overrides the default by which the end of the script counts as Enter; with that
            // default these rows would give names instead of failures.
            keyScript().afterLastKey = end;

            const CardNameInput input = readNewCardName(c.keys);

            EXPECT_FALSE(input.status.ok());
            const std::string expected = end == InputState::failed
                                             ? "No new card name: standard input: Input/output error; nothing written"
                                             : "No new card name: standard input ended before the name was complete; "
                                               "nothing written";
            EXPECT_EQ(input.status.message(), expected);
            EXPECT_EQ(cursorRow(), fieldRow + 1) << "what is said next goes below the field";
            EXPECT_EQ(cursorColumn(), 1);
            // Only the high four bits, the background, are compared; the foreground is left open.
            EXPECT_EQ(virtualScreen().attribute & 0xF0, 0x00) << "the background is black again";
        }
    }
}

// The counterpart of the failures above. With 21 letters, looking for one more key would meet the
// end of the input and turn a complete name into an error.
TEST(ReadNewCardName, NameCompleteBeforeTheInputEndsIsTaken)
{
    struct Case {
        const char* label;
        NameKeys keys;
        std::string typed;  // then the input ends
        std::string name;
    };
    const std::string letters21 = "ABCDEFGHIJKLMNOPQRSTU";
    const Case cases[] = {
        {"Enter with nothing typed is the blank name", NameKeys::printable, "\r", ""},
        {"Enter after letters", NameKeys::anyByte, "AB\r", "AB"},
        {"21 letters need no Enter", NameKeys::printable, letters21, letters21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        startEditor(c.typed);
        keyScript().afterLastKey = InputState::ended;

        const CardNameInput input = readNewCardName(c.keys);

        EXPECT_TRUE(input.status.ok()) << input.status.message();
        EXPECT_EQ(nameText(input.name), padded(c.name));
    }
}

// Standard input replaced by a pipe holding the given bytes (or by a directory, whose every read
// fails), for one test; what the editor left unread can be read back.
class StandardInput {
public:
    // The bytes are written before anything reads, so they must fit in the pipe's buffer or the
    // write would block for good. The object is returned without a copy, which the deleted copy
    // constructor requires.
    static StandardInput pipeOf(std::string_view bytes)
    {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // With the last writing end closed, a reader gets end of input after the bytes; left open,
        // it would wait for more.
        close(ends[1]);
        return StandardInput(ends[0]);
    }
    // A directory can be opened for reading, but read() on it fails with EISDIR, which gives a
    // real read error without a special device.
    static StandardInput directory() { return StandardInput(open(".", O_RDONLY | O_DIRECTORY)); }

    ~StandardInput()
    {
        // Puts the saved input back on descriptor 0, which also closes the pipe or directory
        // there, and then drops the spare copy.
        dup2(savedInput, STDIN_FILENO);
        close(savedInput);
    }
    // A copy would restore the input twice, the second time from a descriptor already closed.
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    // Reads descriptor 0 itself, so it must be called while the StandardInput object is alive, and
    // it uses the bytes up. Anything the editor had read ahead would be absent here, so the
    // comparison also proves that it takes no more than its line.
    static std::string unread()
    {
        std::string rest;
        char byte = 0;
        while (read(STDIN_FILENO, &byte, 1) == 1) {
            rest += byte;
        }
        return rest;
    }

private:
    // Takes over the descriptor: the old input is saved first, since dup2 replaces it, and the
    // original number is closed because descriptor 0 now refers to the same open file.
    explicit StandardInput(int descriptor)
    {
        EXPECT_GE(descriptor, 0);
        savedInput = dup(STDIN_FILENO);
        dup2(descriptor, STDIN_FILENO);
        close(descriptor);
    }
    int savedInput = -1;
};

void startPipedEditor()
{
    // The empty script only serves to set up the screen and keyboard. The switch to real keys has
    // to come after it, because startEditor turns scripted keys on.
    startEditor("");
    takeOutputMode(OutputMode::transcript);
    useRealKeys();
}

// One line of a pipe is one name: a line longer than the name is dropped to its end, so that the
// next run on the same input gets the next line.
TEST(ReadNewCardName, OneLineOfAPipeIsOneName)
{
    struct Case {
        const char* label;
        NameKeys keys;
        std::string piped;
        std::string name;
        // What the next run would find. After AB, CR, LF the LF must be gone too, or the next name
        // would be read as an empty line and so as blank.
        std::string unread;
    };
    const std::string letters21 = "ABCDEFGHIJKLMNOPQRSTU";
    // clang-format off
    const Case cases[] = {
        {"a short line",                    NameKeys::printable, "AB\nCD\n",                 "AB",      "CD\n"},
        {"an empty line is the blank name", NameKeys::printable, "\nCD\n",                   "",        "CD\n"},
        {"21 letters and the line feed",    NameKeys::printable, letters21 + "\nB\n",        letters21, "B\n"},
        {"a long line is dropped to its end", NameKeys::printable, letters21 + "VWXYZ\nB\n", letters21, "B\n"},
        {"a long line under /M",            NameKeys::anyByte,   letters21 + "\xA4\xA4\nB\n", letters21, "B\n"},
        {"a long last line without its line feed", NameKeys::printable, letters21 + "VW",   letters21, ""},
        {"ignored bytes still belong to the line", NameKeys::printable, letters21 + "\x01\x1B\nB\n", letters21, "B\n"},
        {"a CR LF line end is one line end", NameKeys::printable, "AB\r\nCD\r\n",         "AB",      "CD\r\n"},
        {"21 letters and a CR LF",          NameKeys::anyByte,   letters21 + "\r\nB\r\n",  letters21, "B\r\n"},
        {"a CR ends the name, the line goes on", NameKeys::printable, "AB\rCD\nEF\n",       "AB",      "EF\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        startPipedEditor();
        // Lives to the end of the loop body, so the real standard input is back before the next
        // case starts.
        const StandardInput input = StandardInput::pipeOf(c.piped);

        const CardNameInput read = readNewCardName(c.keys);

        // Also holds for 21 letters and VW with no line feed: the name is complete at the 21st
        // byte, so an end met while dropping the rest is no error.
        EXPECT_TRUE(read.status.ok()) << read.status.message();
        EXPECT_EQ(nameText(read.name), padded(c.name));
        EXPECT_EQ(StandardInput::unread(), c.unread);
    }
}

// Unlike the script's default, the end of a pipe never stands in for Enter: even 20 letters
// without a line feed give no name.
TEST(ReadNewCardName, PipeThatEndsOrFailsBeforeTheNameIsCompleteGivesNoName)
{
    struct Case {
        const char* label;
        std::string piped;
    };
    const Case cases[] = {
        {"empty", ""}, {"letters without a line feed", "ABC"}, {"20 letters", "ABCDEFGHIJKLMNOPQRST"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        startPipedEditor();
        const StandardInput input = StandardInput::pipeOf(c.piped);

        const CardNameInput read = readNewCardName(NameKeys::printable);

        EXPECT_FALSE(read.status.ok());
        EXPECT_EQ(read.status.message(),
                  "No new card name: standard input ended before the name was complete; nothing written");
    }
    startPipedEditor();
    // Declared after the loop, whose pipes are all closed by then, and kept until the test ends so
    // that the read below meets the directory.
    const StandardInput directory = StandardInput::directory();
    const CardNameInput read = readNewCardName(NameKeys::printable);
    EXPECT_FALSE(read.status.ok());
    EXPECT_EQ(read.status.message(), "No new card name: standard input: Is a directory; nothing written");
}

// Under /M in a UTF-8 locale a pipe brings UTF-8 as a terminal does: each character is stored as
// its Big5 bytes, and one whose two bytes no longer fit is left out rather than split.
TEST(ReadNewCardName, PipedUtf8IsStoredAsBig5)
{
    struct Case {
        const char* label;
        std::string piped;
        std::string name;
        std::string unread;
    };
    // With these 20 letters 中 finds one free byte and is skipped, and B fills it. In the row of
    // ten pairs, 20 bytes and the A make 21, and the 中 that follows is dropped with the rest of
    // the line.
    const std::string letters20 = "ABCDEFGHIJKLMNOPQRST";
    // clang-format off
    const Case cases[] = {
        {"中文遊戲",                       "\xE4\xB8\xAD\xE6\x96\x87\xE9\x81\x8A\xE6\x88\xB2\nX\n", "\xA4\xA4\xA4\xE5\xB9\x43\xC0\xB8", "X\n"},
        {"a pair that does not fit is left out", letters20 + "\xE4\xB8\xAD" "B\nX\n", letters20 + "B", "X\n"},
        {"ten pairs and the line's rest dropped", std::string("\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD" "A\xE4\xB8\xAD\nX\n"),
         "\xA4\xA4\xA4\xA4\xA4\xA4\xA4\xA4\xA4\xA4\xA4\xA4\xA4\xA4\xA4\xA4\xA4\xA4\xA4\xA4" "A", "X\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        startPipedEditor();
        // Must follow startPipedEditor, which turns this off through startEditor.
        pretendUtf8Terminal(true);  // what a UTF-8 locale gives
        const StandardInput input = StandardInput::pipeOf(c.piped);

        const CardNameInput read = readNewCardName(NameKeys::anyByte);

        EXPECT_TRUE(read.status.ok()) << read.status.message();
        // Lengths are counted in Big5 bytes: 中文遊戲 comes in as 12 bytes and is stored as 8, then
        // padded with 13 spaces.
        EXPECT_EQ(nameText(read.name), padded(c.name));
        EXPECT_EQ(StandardInput::unread(), c.unread);
    }
}

}  // namespace
}  // namespace ctlx
