/*
 * Tests how key presses reach the program as DOS key bytes, first through the pure functions on
 * escape sequences, then through readKeyNoEcho and the functions that build on it. Keys come from
 * a scripted queue, from a pipe put on standard input, or from a pseudo-terminal, and each source
 * has its own rules for escape sequences and the end of input. Reader state, replaced calls and
 * standard input belong to the whole process. So a test clears the state and restores the calls
 * before it installs its source, and the two input classes put the old standard input back when
 * they go out of scope.
 */
#include "platform/keyboard.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal.h"
#include "platform/tty_settings.h"
#include "support/process_calls.h"
#include "support/scripted_keys.h"

namespace ctlx {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    // The iterator pair converts char by char, so bytes from 0x80 up keep their value even where
    // char is signed.
    return {text.begin(), text.end()};
}

TEST(TranslateKeySequence, CursorAndFunctionKeysBecomeScanCodes)
{
    struct Case {
        const char* sent;
        std::uint8_t scanCode;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"\x1b[A", 0x48},   {"\x1b[B", 0x50},   {"\x1b[C", 0x4D},   {"\x1b[D", 0x4B},
        {"\x1bOA", 0x48},   {"\x1bOD", 0x4B},
        {"\x1b[H", 0x47},   {"\x1b[1~", 0x47},  {"\x1bOH", 0x47},
        {"\x1b[F", 0x4F},   {"\x1b[4~", 0x4F},  {"\x1bOF", 0x4F},
        {"\x1b[2~", 0x52},  {"\x1b[3~", 0x53},  {"\x1b[5~", 0x49},  {"\x1b[6~", 0x51},
        {"\x1bOP", 0x3B},   {"\x1bOQ", 0x3C},   {"\x1bOR", 0x3D},   {"\x1bOS", 0x3E},
        {"\x1b[15~", 0x3F}, {"\x1b[17~", 0x40}, {"\x1b[18~", 0x41}, {"\x1b[19~", 0x42},
        {"\x1b[20~", 0x43}, {"\x1b[21~", 0x44}, {"\x1b[23~", 0x85}, {"\x1b[24~", 0x86},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Skips the ESC so that the trace in a failure message stays printable.
        SCOPED_TRACE(std::string(c.sent + 1));
        // DOS delivers an extended key as two bytes, a zero and then the scan code, so up arrow is
        // 0x00, 0x48.
        EXPECT_EQ(translateKeySequence(bytesOf(c.sent)), (std::vector<std::uint8_t>{0x00, c.scanCode}));
    }
}

TEST(TranslateKeySequence, OtherBytesStayAsTheyAre)
{
    struct Case {
        const char* label;
        std::string sent;
    };
    // A sequence without a DOS counterpart comes back whole, ESC included, so no typed byte is
    // lost. This also holds for a modified cursor key, which is not reduced to the plain one.
    const std::vector<Case> cases{
        {"lone ESC", "\x1b"},
        {"unknown tilde key", "\x1b[99~"},
        {"alt and a letter", "\x1bx"},
        {"unfinished sequence", "\x1b["},
        {"modified cursor key", "\x1b[1;5A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(translateKeySequence(bytesOf(c.sent)), bytesOf(c.sent));
    }
}

TEST(EscapeSequenceComplete, WaitsForTheFinalByte)
{
    struct Case {
        const char* label;
        std::string bytes;
        bool complete;
    };
    // Complete means that waiting for more bytes is pointless, not that the sequence is a known
    // key. A control byte or an overlong run therefore counts as complete, or a reader could wait
    // forever: the 5 bytes of ESC [ 1 ; 5 still wait, while the 10 bytes of the last case do not.
    const std::vector<Case> cases{
        {"ESC alone waits", "\x1b", false},
        {"CSI waits", "\x1b[", false},
        {"SS3 waits", "\x1bO", false},
        {"parameter waits", "\x1b[1", false},
        {"two parameters wait", "\x1b[1;5", false},
        {"final letter", "\x1b[A", true},
        {"final tilde", "\x1b[15~", true},
        {"SS3 and its key", "\x1bOP", true},
        {"alt key", "\x1bx", true},
        {"control byte breaks it", "\x1b[\x03", true},
        {"overlong run stops", "\x1b[11111111", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(escapeSequenceComplete(bytesOf(c.bytes)), c.complete);
    }
}

TEST(ReadKeyNoEcho, ScriptedKeysComeFromTheQueueThenEnter)
{
    useScriptedKeys();
    // The zero is an ordinary queue entry, the first half of an up arrow, and must not be taken
    // for the end of the script.
    keyScript().keys = {'A', 0x00, 0x48};
    EXPECT_EQ(readKeyNoEcho(), 'A');
    EXPECT_EQ(readKeyNoEcho(), 0x00);
    EXPECT_EQ(readKeyNoEcho(), 0x48);
    EXPECT_EQ(readKeyNoEcho(), enterKey);
    EXPECT_EQ(readKeyNoEcho(), enterKey);
    keyboardState() = KeyboardState{};
    restoreKeyboardCalls();
}

// Standard input replaced by a pipe holding the given bytes, for one test.
class PipedInput {
public:
    explicit PipedInput(std::string_view bytes)
    {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // With no writer left, the reader gets end of input after the last byte instead of
        // blocking. The bytes were written before anyone reads, so they have to fit in the pipe's
        // buffer.
        close(ends[1]);
        // Keeps a second descriptor for the old standard input, because dup2 on the next line
        // closes the original one.
        savedInput = dup(STDIN_FILENO);
        dup2(ends[0], STDIN_FILENO);
        close(ends[0]);
    }
    ~PipedInput()
    {
        // Also closes the last read end of the pipe, since descriptor 0 was its only remaining
        // holder.
        dup2(savedInput, STDIN_FILENO);
        close(savedInput);
    }
    PipedInput(const PipedInput&) = delete;
    PipedInput& operator=(const PipedInput&) = delete;

private:
    int savedInput = -1;
};

TEST(ReadKeyNoEcho, PipedInputIsReadByteByByte)
{
    takeOutputMode(OutputMode::transcript);
    keyboardState() = KeyboardState{};
    restoreKeyboardCalls();
    const PipedInput input("ab\n\x1b[A\x7f");
    // From a pipe the line feed becomes Enter, but the cursor sequence stays three separate bytes
    // and is not turned into a scan code. The last two Enters stand for the end of input.
    const std::vector<std::uint8_t> expected{'a', 'b', enterKey, 0x1B, '[', 'A', 0x7F, enterKey, enterKey};
    for (const std::uint8_t key : expected) {
        EXPECT_EQ(readKeyNoEcho(), key);
    }
}

TEST(ReadKeyNoEcho, EndOfInputIsEnterEveryTime)
{
    takeOutputMode(OutputMode::transcript);
    keyboardState() = KeyboardState{};
    restoreKeyboardCalls();
    const PipedInput input("");
    // Repeated reads show that the end of input is lasting: each one returns at once with Enter,
    // and the state stays ended.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(readKeyNoEcho(), enterKey);
        EXPECT_EQ(keyboardState().input, InputState::ended);
    }
}

TEST(ReadKeyNoEcho, TellsAnEnterOfTheInputFromTheEndOfInputOrAFailedRead)
{
    takeOutputMode(OutputMode::transcript);
    keyboardState() = KeyboardState{};
    restoreKeyboardCalls();
    {
        const PipedInput input("\n");
        // The returned key is the same in both reads; only the input state tells a real Enter from
        // the one made up at the end.
        EXPECT_EQ(readKeyNoEcho(), enterKey);
        EXPECT_EQ(keyboardState().input, InputState::open) << "a line feed is a key";
        EXPECT_EQ(readKeyNoEcho(), enterKey);
        EXPECT_EQ(keyboardState().input, InputState::ended);
    }
    // The pipe left the state at ended, so a fresh state is needed for the directory read to show
    // its own result.
    keyboardState() = KeyboardState{};
    restoreKeyboardCalls();
    // A directory can be opened for reading, but read on it fails with EISDIR, which gives a read
    // error without any replaced call.
    const int directory = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    const int savedInput = dup(STDIN_FILENO);
    dup2(directory, STDIN_FILENO);
    EXPECT_EQ(readKeyNoEcho(), enterKey);
    // Standard input goes back before the state is checked, so the checks run with the directory
    // already off descriptor 0.
    dup2(savedInput, STDIN_FILENO);
    close(savedInput);
    close(directory);
    EXPECT_EQ(keyboardState().input, InputState::failed);
    EXPECT_EQ(keyboardState().inputError, "Is a directory");
    keyboardState() = KeyboardState{};
    restoreKeyboardCalls();
}

TEST(ReadKeyNoEcho, ScriptedInputMayEndOrFailAfterItsLastKey)
{
    for (const InputState end : {InputState::open, InputState::ended, InputState::failed}) {
        keyboardState() = KeyboardState{};
        restoreKeyboardCalls();
        // Comes after restoreKeyboardCalls, which would otherwise put the real calls back in place
        // of the script.
        useScriptedKeys();
        keyScript().keys = {'A'};
        keyScript().afterLastKey = end;
        EXPECT_EQ(readKeyNoEcho(), 'A');
        // The last key itself still reports open input; the chosen end shows only with the next
        // read, which finds the queue empty.
        EXPECT_EQ(keyboardState().input, InputState::open);
        EXPECT_EQ(readKeyNoEcho(), enterKey);
        EXPECT_EQ(keyboardState().input, end);
    }
    keyboardState() = KeyboardState{};
    restoreKeyboardCalls();
}

TEST(DropRestOfLine, ReadsAPipeUpToAndIncludingItsLineFeed)
{
    struct Case {
        const char* label;
        std::string piped;
        // What must still be in the pipe after the call, without the line feed that ended the
        // dropped line.
        std::string unread;
    };
    const std::vector<Case> cases{
        {"the rest of a line", "AVWXYZ\nNEXT\n", "NEXT\n"},
        {"only the line feed", "A\nNEXT\n", "NEXT\n"},
        {"a CR LF line end", "A\r\nNEXT\n", "NEXT\n"},
        {"a last line without one", "AVWXYZ", ""},
        {"nothing left", "A", ""},
    };
    takeOutputMode(OutputMode::transcript);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        keyboardState() = KeyboardState{};
        restoreKeyboardCalls();
        const PipedInput input(c.piped);
        EXPECT_EQ(readKeyNoEcho(), 'A');
        dropRestOfLine();
        std::string rest;
        char byte = 0;
        // Reads the descriptor directly, past the keyboard code. Bytes that code had read ahead
        // and buffered would be missing from rest, so this also proves that nothing beyond the
        // line feed was taken.
        while (read(STDIN_FILENO, &byte, 1) == 1) {
            rest += byte;
        }
        EXPECT_EQ(rest, c.unread);
    }
    keyboardState() = KeyboardState{};
    restoreKeyboardCalls();
}

// Standard input replaced by the slave of a pseudo-terminal, whose master plays the keyboard.
class TerminalInput {
public:
    TerminalInput()
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process. The slave can be opened only after grantpt and unlockpt.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
        savedInput = dup(STDIN_FILENO);
        dup2(slave, STDIN_FILENO);
    }
    ~TerminalInput()
    {
        // Has to come first, while the slave is still open and on standard input, so that the
        // terminal's settings can be put back.
        restoreTerminalInput();
        dup2(savedInput, STDIN_FILENO);
        close(savedInput);
        close(slave);
        close(master);
    }
    TerminalInput(const TerminalInput&) = delete;
    TerminalInput& operator=(const TerminalInput&) = delete;

    void type(std::string_view keys) const
    {
        // Bytes written to the master pass through the terminal's input processing, so the
        // settings in force at this moment decide what the slave gets.
        EXPECT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    termios settings() const
    {
        termios now{};
        EXPECT_EQ(tcgetattr(slave, &now), 0);
        return now;
    }

private:
    int master = -1;
    int slave = -1;
    int savedInput = -1;
};

TEST(ReadKeyNoEcho, TerminalKeysArriveAsDosDeliversThem)
{
    takeOutputMode(OutputMode::transcript);
    keyboardState() = KeyboardState{};
    restoreKeyboardCalls();
    const TerminalInput terminal;
    struct Case {
        const char* label;
        std::string typed;
        std::vector<std::uint8_t> keys;
    };
    // The plain letter comes first for a reason: it is typed before the first read has switched
    // the terminal to raw mode. A CR typed that early could be turned into a line feed by ICRNL.
    const std::vector<Case> cases{
        {"letter", "a", {'a'}},
        {"Enter stays CR", "\r", {0x0D}},
        {"DEL stays DEL", "\x7f", {0x7F}},
        {"up arrow", "\x1b[A", {0x00, 0x48}},
        {"F5", "\x1b[15~", {0x00, 0x3F}},
        {"F1 in the SS3 form", "\x1bOP", {0x00, 0x3B}},
        {"unknown sequence as it is", "\x1b[9z", {0x1B, '[', '9', 'z'}},
        {"lone ESC", "\x1b", {0x1B}},
        {"Escape right before a cursor key", "\x1b\x1b[D", {0x1B, 0x00, 0x4B}},
        {"Escape twice", "\x1b\x1b", {0x1B, 0x1B}},
        {"Big5 bytes of a Chinese input system", "\xA4\xA4", {0xA4, 0xA4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        terminal.type(c.typed);
        // One read gives one byte, so the three bytes of an up arrow take two reads, and an ESC
        // before a cursor key comes out alone before the pair 0x00, 0x4B.
        for (const std::uint8_t key : c.keys) {
            EXPECT_EQ(readKeyNoEcho(), key);
        }
    }
}

TEST(DropRestOfLine, LeavesTheNextLineAloneWhenTheLineFeedWasTheLastByteRead)
{
    takeOutputMode(OutputMode::transcript);
    keyboardState() = KeyboardState{};
    restoreKeyboardCalls();
    const PipedInput input("\nNEXT\n");
    EXPECT_EQ(readKeyNoEcho(), enterKey);
    // The line feed is already consumed as Enter, so there is nothing to drop. Reading on to the
    // next line feed would swallow NEXT, and the read below would give Enter instead of N.
    dropRestOfLine();
    EXPECT_EQ(readKeyNoEcho(), 'N');
    keyboardState() = KeyboardState{};
    restoreKeyboardCalls();
}

// The seam decides whether keys come as UTF-8; otherwise the locale does, for a terminal and a
// pipe alike.
TEST(KeyboardTypesUtf8, TheSeamDecidesAndTheLocaleWithAPipe)
{
    keyboardState() = KeyboardState{};
    restoreKeyboardCalls();
    pretendUtf8Terminal(true);
    EXPECT_TRUE(keyboardTypesUtf8());
    pretendUtf8Terminal(false);
    EXPECT_FALSE(keyboardTypesUtf8());
    // Drops the pretended answer, so that the checks from here on depend on the locale.
    keyboardState() = KeyboardState{};
    restoreKeyboardCalls();
    const TerminalInput terminal;
    const char* saved = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string savedValue = saved != nullptr ? saved : "";
    // LC_ALL outranks LC_CTYPE and LANG, so the result does not depend on how the machine running
    // the test is set up.
    setenv("LC_ALL", "zh_TW.UTF-8", 1);
    EXPECT_TRUE(keyboardTypesUtf8()) << "a terminal under a UTF-8 locale";
    setenv("LC_ALL", "zh_TW.BIG5", 1);
    EXPECT_FALSE(keyboardTypesUtf8()) << "a terminal under a Big5 locale";
    {
        // Takes the place of the terminal only within this block; its destructor puts the terminal
        // back before that one is torn down.
        const PipedInput input("");
        setenv("LC_ALL", "zh_TW.UTF-8", 1);
        EXPECT_TRUE(keyboardTypesUtf8()) << "a pipe under a UTF-8 locale";
        setenv("LC_ALL", "zh_TW.BIG5", 1);
        EXPECT_FALSE(keyboardTypesUtf8()) << "a pipe under a Big5 locale";
        setenv("LC_ALL", "C", 1);
        EXPECT_FALSE(keyboardTypesUtf8()) << "a pipe under the C locale";
    }
    // A variable that was not set is removed again, not left behind as an empty string.
    if (saved != nullptr) {
        setenv("LC_ALL", savedValue.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
}

TEST(ReadUtf8Character, GathersOneToFourBytesOrLeavesTheBreakingByte)
{
    struct Case {
        const char* label;
        // The last case is split into two literals because the A would otherwise be read as
        // another digit of the hex escape.
        std::string typed;
        std::optional<std::string> character;
        // The first byte is gone before the call. C0 is rejected without reading on, so 0x80 stays
        // queued; after E4 B8 the letter A breaks the character and is left for the next read,
        // while B8 is used up.
        std::size_t keysLeft;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"one byte",                "A",                    "A",                    0},
        {"two bytes",               "\xC3\xA9",             "\xC3\xA9",             0},
        {"three bytes",             "\xE4\xB8\xAD",         "\xE4\xB8\xAD",         0},
        {"four bytes",              "\xF0\x9F\x98\x80",     "\xF0\x9F\x98\x80",     0},
        {"a continuation is no start", "\x80",              std::nullopt,            0},
        {"C0 starts nothing",       "\xC0\x80",             std::nullopt,            1},
        {"broken by a letter",      "\xE4\xB8" "A",         std::nullopt,            1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        keyboardState() = KeyboardState{};
        restoreKeyboardCalls();
        useScriptedKeys();
        keyScript().keys.assign(c.typed.begin(), c.typed.end());
        const std::uint8_t first = readKeyNoEcho();
        EXPECT_EQ(readUtf8Character(first), c.character);
        EXPECT_EQ(keyScript().keys.size(), c.keysLeft);
    }
    keyboardState() = KeyboardState{};
    restoreKeyboardCalls();
}

TEST(ReadKeyNoEcho, RawModeKeepsSignalsAndIsUndoneOnRestore)
{
    takeOutputMode(OutputMode::transcript);
    keyboardState() = KeyboardState{};
    restoreKeyboardCalls();
    const TerminalInput terminal;
    const termios before = terminal.settings();
    // Echo has to be on at the start, or finding it off later would prove nothing.
    ASSERT_TRUE(before.c_lflag & ECHO);
    // No line feed follows, and in canonical mode a terminal holds a key back until the line ends,
    // so the read below gets it only with ICANON off.
    terminal.type("k");
    EXPECT_EQ(readKeyNoEcho(), 'k');
    const termios raw = terminal.settings();
    EXPECT_FALSE(raw.c_lflag & ECHO);
    EXPECT_FALSE(raw.c_lflag & ICANON);
    EXPECT_FALSE(raw.c_iflag & ICRNL);
    EXPECT_TRUE(raw.c_lflag & ISIG);  // Ctrl-C still interrupts
    // The destructor of TerminalInput calls this again, so a second call must do no harm.
    restoreTerminalInput();
    const termios after = terminal.settings();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
}

}  // namespace
}  // namespace ctlx
