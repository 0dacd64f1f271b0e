#include "platform/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/locale.h"
#include "platform/platform_state.h"
#include "platform/screen.h"
#include "platform/tty_settings.h"

namespace ctlx {
namespace {

constexpr std::uint8_t escapeKey = 0x1B;
constexpr std::uint8_t lineFeed = 0x0A;
constexpr std::uint8_t extendedKeyPrefix = 0x00;

// How long the rest of a sequence may take to follow its ESC: terminals send a sequence in one
// write, while a person pressing ESC and then "[" is far slower.
constexpr int sequenceGapMs = 50;
// No sequence of a cursor or function key is longer; a longer run of bytes is not one of them.
constexpr std::size_t longestSequence = 8;

struct KeySequence {
    std::string_view bytes;  // what the terminal sends, ESC included
    std::uint8_t scanCode;   // the PC scan code that DOS delivers after a zero byte
};

// The sequences of xterm-like terminals (VT220 "~" keys, and both the normal and the application
// cursor-key forms), against the PC scan codes.
// clang-format off
constexpr std::array<KeySequence, 30> keySequences{{
    {"\x1b[A",   0x48},  // up
    {"\x1b[B",   0x50},  // down
    {"\x1b[C",   0x4D},  // right
    {"\x1b[D",   0x4B},  // left
    {"\x1bOA",   0x48},
    {"\x1bOB",   0x50},
    {"\x1bOC",   0x4D},
    {"\x1bOD",   0x4B},
    {"\x1b[H",   0x47},  // home
    {"\x1b[1~",  0x47},
    {"\x1bOH",   0x47},
    {"\x1b[F",   0x4F},  // end
    {"\x1b[4~",  0x4F},
    {"\x1bOF",   0x4F},
    {"\x1b[2~",  0x52},  // insert
    {"\x1b[3~",  0x53},  // delete
    {"\x1b[5~",  0x49},  // page up
    {"\x1b[6~",  0x51},  // page down
    {"\x1bOP",   0x3B},  // F1
    {"\x1bOQ",   0x3C},  // F2
    {"\x1bOR",   0x3D},  // F3
    {"\x1bOS",   0x3E},  // F4
    {"\x1b[15~", 0x3F},  // F5
    {"\x1b[17~", 0x40},  // F6
    {"\x1b[18~", 0x41},  // F7
    {"\x1b[19~", 0x42},  // F8
    {"\x1b[20~", 0x43},  // F9
    {"\x1b[21~", 0x44},  // F10
    {"\x1b[23~", 0x85},  // F11
    {"\x1b[24~", 0x86},  // F12
}};
// clang-format on
static_assert(keySequences.size() == 30);

std::uint8_t readKeyReally();
void unreadKeyReally(std::uint8_t key);
bool typesUtf8Really();
void dropRestOfLineReally();
constexpr KeyboardCalls realCalls{readKeyReally, unreadKeyReally, typesUtf8Really, dropRestOfLineReally};

struct KeyboardModule {
    KeyboardState state;
    KeyboardCalls calls = realCalls;
    std::deque<std::uint8_t> pendingKeys;  // the rest of what one terminal key gave
    // Bytes read from the terminal that belong to the next key: an ESC that starts another
    // sequence right behind a lone ESC.
    std::deque<std::uint8_t> unreadInput;
};
KeyboardModule moduleState;

// One byte from standard input; nothing at the end of input or on a failure, which is kept.
std::optional<std::uint8_t> readInputByte()
{
    if (!moduleState.unreadInput.empty()) {
        const std::uint8_t byte = moduleState.unreadInput.front();
        moduleState.unreadInput.pop_front();
        return byte;
    }
    std::uint8_t byte = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n == 1) {
            return byte;
        }
        if (n < 0 && errno == EINTR) {
            presentScreen();  // after a stop the whole screen is drawn again before the next key
            continue;
        }
        KeyboardState& state = keyboardState();
        if (n < 0) {
            state.input = InputState::failed;
            state.inputError = std::strerror(errno);
        } else if (state.input == InputState::open) {
            state.input = InputState::ended;
        }
        return std::nullopt;
    }
}

bool inputArrivesWithin(int milliseconds)
{
    if (!moduleState.unreadInput.empty()) {
        return true;
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&input, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

std::uint8_t readTerminalKey()
{
    enterRawInput();
    const std::optional<std::uint8_t> first = readInputByte();
    if (!first) {
        return enterKey;
    }
    if (*first != escapeKey) {
        return *first;
    }
    std::vector<std::uint8_t> sequence{escapeKey};
    while (!escapeSequenceComplete(sequence) && inputArrivesWithin(sequenceGapMs)) {
        const std::optional<std::uint8_t> next = readInputByte();
        if (!next) {
            break;
        }
        // Escape pressed and then a cursor key: the second ESC starts a key of its own.
        if (*next == escapeKey) {
            moduleState.unreadInput.push_back(*next);
            break;
        }
        sequence.push_back(*next);
    }
    const std::vector<std::uint8_t> keys = translateKeySequence(sequence);
    moduleState.pendingKeys.insert(moduleState.pendingKeys.end(), keys.begin() + 1, keys.end());
    return keys.front();
}

std::uint8_t readPipedKey()
{
    const std::optional<std::uint8_t> byte = readInputByte();
    keyboardState().lineEnded = byte == lineFeed;
    if (!byte || *byte == lineFeed) {
        return enterKey;
    }
    return *byte;
}

}  // namespace

KeyboardState& keyboardState()
{
    return moduleState.state;
}

KeyboardCalls& keyboardCalls()
{
    return moduleState.calls;
}

const KeyboardCalls& realKeyboardCalls()
{
    return realCalls;
}

void restoreKeyboardCalls()
{
    moduleState.calls = realCalls;
}

void resetKeyboardState()
{
    // A named record rather than a temporary: GCC 12 at -O3 takes the string of a temporary
    // KeyboardModule{} for uninitialized when it is destroyed (a false maybe-uninitialized).
    KeyboardModule fresh;
    moduleState = std::move(fresh);
}

bool escapeSequenceComplete(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 2) {
        return bytes.empty() || bytes[0] != escapeKey;
    }
    if (bytes.size() >= longestSequence) {
        return true;
    }
    if (bytes[1] == 'O') {
        return bytes.size() >= 3;
    }
    if (bytes[1] != '[') {
        return true;
    }
    const std::uint8_t last = bytes.back();
    if (bytes.size() == 2) {
        return false;
    }
    // Parameter and intermediate bytes (20h to 3Fh) continue a control sequence; any other byte
    // ends it, a final byte (40h to 7Eh) properly, anything else as a broken sequence.
    return last < 0x20 || last > 0x3F;
}

std::vector<std::uint8_t> translateKeySequence(std::span<const std::uint8_t> bytes)
{
    const std::string_view sent(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (const KeySequence& key : keySequences) {
        if (key.bytes == sent) {
            return {extendedKeyPrefix, key.scanCode};
        }
    }
    return {bytes.begin(), bytes.end()};
}

bool keyboardTypesUtf8()
{
    return moduleState.calls.typesUtf8();
}

void dropRestOfLine()
{
    moduleState.calls.dropRestOfLine();
}

namespace {

bool typesUtf8Really()
{
    return localeEncodingIsUtf8();
}

void dropRestOfLineReally()
{
    if (::isatty(STDIN_FILENO)) {
        return;
    }
    // Keys still waiting were read from this line before its last byte.
    moduleState.pendingKeys.clear();
    if (keyboardState().lineEnded) {
        return;
    }
    for (;;) {
        const std::optional<std::uint8_t> byte = readInputByte();
        if (!byte || *byte == lineFeed) {
            return;
        }
    }
}

void unreadKeyReally(std::uint8_t key)
{
    moduleState.pendingKeys.push_front(key);
}

std::uint8_t readKeyReally()
{
    presentScreen();
    if (!moduleState.pendingKeys.empty()) {
        const std::uint8_t key = moduleState.pendingKeys.front();
        moduleState.pendingKeys.pop_front();
        return key;
    }
    return ::isatty(STDIN_FILENO) ? readTerminalKey() : readPipedKey();
}

}  // namespace

std::optional<std::string> readUtf8Character(std::uint8_t first)
{
    // Lead bytes C2 to F4 start the sequences of two to four bytes that can hold a code point.
    std::size_t length = 0;
    if (first < 0x80) {
        length = 1;
    } else if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
    } else {
        return std::nullopt;
    }
    std::string character(1, static_cast<char>(first));
    while (character.size() < length) {
        const std::uint8_t next = readKeyNoEcho();
        if ((next & 0xC0) != 0x80) {
            moduleState.calls.unreadKey(next);
            return std::nullopt;
        }
        character += static_cast<char>(next);
    }
    return character;
}

std::uint8_t readKeyNoEcho()
{
    return moduleState.calls.readKey();
}

}  // namespace ctlx
