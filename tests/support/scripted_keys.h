// Test support: keys of a test's own, standing in for the platform's keyboard calls
// (platform/keyboard.h). Scripted keys come from a queue, an empty queue giving Enter, and the rest
// of a line is never dropped; a pretended terminal types, or does not type, UTF-8. Each stands in
// until restoreKeyboardCalls or resetPlatformState puts back the real calls.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "platform/keyboard.h"

namespace ctlx {

struct KeyScript {
    std::deque<std::uint8_t> keys;
    // What an empty queue stands for: keys that are not there yet (open: Enter each time), or the
    // end of input or a failed read at that point.
    InputState afterLastKey = InputState::open;
    // What the user does between two keys (puts a disk in while a prompt waits), called before
    // each key is taken with the number of keys taken before it.
    std::function<void(int keysTaken)> beforeKey;
    int keysTaken = 0;
};

// Puts the scripted keys in place; the script starts empty unless they are in place already.
void useScriptedKeys();
bool scriptedKeysInPlace();
KeyScript& keyScript();
// Keys from standard input again, as the program reads them (a pretended terminal stays).
void useRealKeys();

// Standard input taken to type UTF-8 (or not), whatever the locale says.
void pretendUtf8Terminal(bool typesUtf8);

}  // namespace ctlx
