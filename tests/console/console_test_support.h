// Shared by the console tests: a clean virtual screen and clock, and rows of the screen read back
// as byte strings so that a failure prints what the row holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/locale.h"
#include "platform/platform_state.h"
#include "platform/screen.h"
#include "support/manual_clock.h"

namespace ctlx::testing {

inline void startCleanConsole()
{
    resetPlatformState();  // the locale's own Chinese display system among the rest
    useManualClock();
}

// The character bytes of columns first..last of a row.
inline std::string rowText(int row, int first, int last)
{
    std::string text;
    for (int column = first; column <= last; ++column) {
        text += static_cast<char>(cellCharacter(column, row));
    }
    return text;
}

// The attribute bytes of columns first..last of a row.
inline std::string rowAttributes(int row, int first, int last)
{
    std::string attributes;
    for (int column = first; column <= last; ++column) {
        attributes += static_cast<char>(cellAttribute(column, row));
    }
    return attributes;
}

inline std::string repeat(std::string_view piece, int count)
{
    std::string text;
    for (int copy = 0; copy < count; ++copy) {
        text += piece;
    }
    return text;
}

inline std::string attributeRun(int attribute, int count)
{
    return std::string(static_cast<std::size_t>(count), static_cast<char>(attribute));
}

}  // namespace ctlx::testing
