// platform/keyboard: key reads without echo, one byte a call, as DOS delivers them: a cursor or
// function key arrives as a zero byte and then its PC scan code.
#pragma once

#include <cstdint>
#include <deque>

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

}  // namespace ctlx
