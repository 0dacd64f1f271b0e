// platform/keyboard: key reads without echo, one byte a call, as DOS delivers them: a cursor or
// function key arrives as a zero byte and then its PC scan code.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ctlx {

constexpr std::uint8_t enterKey = 0x0D;

// Whether standard input still has keys behind it: once it has ended or a read of it has failed,
// every further key read gives Enter (as the end of input counts as a key press), and whoever
// must tell a real Enter from that one asks here.
enum class InputState { open, ended, failed };

struct KeyboardState {
    // How standard input stands, kept by the reads themselves; a failed read's system text.
    InputState input = InputState::open;
    std::string inputError{};
    bool lineEnded = false;  // the last byte read from a pipe was a line feed
};

KeyboardState& keyboardState();

// Where the keys come from, as a table of calls that tests stand in for with keys of their own
// (the program itself never does): one key byte as readKeyNoEcho gives it, a byte read ahead put
// back for the next read, whether keys arrive as UTF-8 (keyboardTypesUtf8), and the drop of the
// rest of a line (dropRestOfLine). resetPlatformState (platform_state.h) and restoreKeyboardCalls
// put back the real calls.
struct KeyboardCalls {
    std::uint8_t (*readKey)();
    void (*unreadKey)(std::uint8_t key);
    bool (*typesUtf8)();
    void (*dropRestOfLine)();
};
KeyboardCalls& keyboardCalls();
const KeyboardCalls& realKeyboardCalls();
void restoreKeyboardCalls();

// On a terminal: raw mode (no echo, no line editing; Ctrl-C still interrupts), escape sequences of
// cursor and function keys translated. Standard input that is not a terminal is read byte by byte:
// a line feed counts as Enter, and so does the end of input or a failed read (which
// KeyboardState::input then tells).
std::uint8_t readKeyNoEcho();

// The locale's codeset is UTF-8: what is typed on the terminal or comes through a pipe arrives as
// UTF-8 characters, one to four bytes each, not as the bytes of a PC code page.
bool keyboardTypesUtf8();

// Standard input that is not a terminal holds one answer a line: what is left of the line being
// read, up to and including its line feed (or to the end of input), is read and dropped, so that
// the next reader of the same input starts on the next line. Nothing is left when the last byte
// read was the line feed; a carriage return before it (a CR LF line end) is not the end yet.
// Nothing happens on a terminal.
void dropRestOfLine();

// The rest of a UTF-8 character whose first byte `first` has been read, read as further key bytes:
// the character's bytes, or nothing when `first` starts no character or a byte that follows does
// not continue it (that byte is then left to be read as the next key).
std::optional<std::string> readUtf8Character(std::uint8_t first);

// The bytes that a terminal sends for one key, beginning with ESC, are a whole sequence: a final
// byte has arrived, or the bytes can start no sequence of cursor or function keys. A sequence that
// is not complete waits for more bytes (or for a short silence, which ends it as it is).
bool escapeSequenceComplete(std::span<const std::uint8_t> bytes);

// The key bytes as DOS delivers them for what the terminal sent: a known cursor or function key
// becomes a zero byte and its PC scan code; a lone ESC is 1Bh; anything else stays as it is.
std::vector<std::uint8_t> translateKeySequence(std::span<const std::uint8_t> bytes);

}  // namespace ctlx
