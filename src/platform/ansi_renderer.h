// platform/ansi_renderer: the escape sequences that bring a terminal from one state of the virtual
// screen to the next. Pure: cells in, text out; terminal.cpp does the writing.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/screen_text.h"

namespace ctlx {

enum class ColorUse { ansi, none };  // none: NO_COLOR asks for text without colour attributes

struct TerminalView {
    int columns = 80;
    int rows = 25;
    ColorUse color = ColorUse::ansi;
    ScreenEncoding screenEncoding = ScreenEncoding::codePage437;
    OutputEncoding outputEncoding = OutputEncoding::utf8;
};

// The ANSI colour codes of the 16 PC colours (foreground 30-37 and 90-97, background 40-47).
int ansiForegroundCode(int pcColor);
int ansiBackgroundCode(int pcColor);

// Draws every glyph of `current` that differs from `previous` (an empty `previous`: the terminal
// holds nothing known, draw everything) at the terminal's top left, only as far as the view
// reaches, with the cursor hidden meanwhile; then puts the cursor at the virtual cursor and resets
// the attributes. Nothing at all when no glyph changed: a cursor that moved alone is the caller's.
// The file names are shown as decodeScreenRow shows them.
std::string renderScreenChanges(std::span<const std::uint8_t> previous, std::span<const std::uint8_t> current,
                                int cursorColumn, int cursorRow, const TerminalView& view,
                                std::span<const FileNameRun> names = {});

// The cursor position sequence (1-based).
std::string cursorTo(int column, int row);

}  // namespace ctlx
