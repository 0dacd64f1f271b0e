#include "platform/keyboard.h"

namespace ctlx {

KeyboardState& keyboardState()
{
    static KeyboardState state;
    return state;
}

std::uint8_t readKeyNoEcho()
{
    KeyboardState& state = keyboardState();
    if (state.keys.empty()) {
        return enterKey;
    }
    const std::uint8_t key = state.keys.front();
    state.keys.pop_front();
    return key;
}

}  // namespace ctlx
