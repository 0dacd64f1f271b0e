// platform/keyboard: key reads without echo, one byte a call, as DOS delivers them: a cursor or
// function key arrives as a zero byte and then its PC scan code.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace ctlx {

constexpr std::uint8_t enterKey = 0x0D;

struct KeyboardState {
    bool scripted = false;             // tests: keys come from the queue; an empty queue gives Enter
    std::deque<std::uint8_t> keys;
};

KeyboardState& keyboardState();

// On a terminal: raw mode (no echo, no line editing; Ctrl-C still interrupts), escape sequences of
// cursor and function keys translated. Standard input that is not a terminal is read byte by byte:
// a line feed counts as Enter, and so does the end of input.
std::uint8_t readKeyNoEcho();

// The bytes that a terminal sends for one key, beginning with ESC, are a whole sequence: a final
// byte has arrived, or the bytes can start no sequence of cursor or function keys. A sequence that
// is not complete waits for more bytes (or for a short silence, which ends it as it is).
bool escapeSequenceComplete(std::span<const std::uint8_t> bytes);

// The key bytes as DOS delivers them for what the terminal sent: a known cursor or function key
// becomes a zero byte and its PC scan code; a lone ESC is 1Bh; anything else stays as it is.
std::vector<std::uint8_t> translateKeySequence(std::span<const std::uint8_t> bytes);

}  // namespace ctlx
