/*
 * Serves keyboard reads from one module-wide script: reads take from the front of its queue and
 * unread keys return there, so they come out next. The script outlives useRealKeys, but the next
 * useScriptedKeys clears it.
 */
#include "support/scripted_keys.h"

#include <cerrno>
#include <cstring>

namespace ctlx {
namespace {

struct ScriptedKeysState {
    KeyScript script;
};
ScriptedKeysState moduleState;

std::uint8_t readScriptedKey()
{
    KeyScript& script = moduleState.script;
    if (script.beforeKey) {
        // Runs before the empty check, so keys the hook queues can satisfy this same read.
        script.beforeKey(script.keysTaken);
    }
    // Counts the Enter from an empty queue too, and unreading never lowers it: read, unread, read
    // gives 2.
    ++script.keysTaken;
    if (script.keys.empty()) {
        KeyboardState& state = keyboardState();
        // An end or failure already recorded is kept.
        if (script.afterLastKey != InputState::open && state.input == InputState::open) {
            state.input = script.afterLastKey;
            state.inputError = script.afterLastKey == InputState::failed ? std::strerror(EIO) : "";
        }
        return enterKey;
    }
    const std::uint8_t key = script.keys.front();
    script.keys.pop_front();
    return key;
}

void unreadScriptedKey(std::uint8_t key)
{
    moduleState.script.keys.push_front(key);
}

void keepRestOfLine() {}

bool typingUtf8()
{
    return true;
}

bool typingBytes()
{
    return false;
}

}  // namespace

void useScriptedKeys()
{
    if (!scriptedKeysInPlace()) {
        moduleState = ScriptedKeysState{};
    }
    KeyboardCalls& calls = keyboardCalls();
    calls.readKey = readScriptedKey;
    calls.unreadKey = unreadScriptedKey;
    calls.dropRestOfLine = keepRestOfLine;
}

bool scriptedKeysInPlace()
{
    return keyboardCalls().readKey == readScriptedKey;
}

KeyScript& keyScript()
{
    return moduleState.script;
}

void useRealKeys()
{
    KeyboardCalls& calls = keyboardCalls();
    const KeyboardCalls& real = realKeyboardCalls();
    // Copied singly, because assigning the whole table would also overwrite typesUtf8.
    calls.readKey = real.readKey;
    calls.unreadKey = real.unreadKey;
    calls.dropRestOfLine = real.dropRestOfLine;
}

void pretendUtf8Terminal(bool typesUtf8)
{
    keyboardCalls().typesUtf8 = typesUtf8 ? typingUtf8 : typingBytes;
}

}  // namespace ctlx
