// console/window_layout.h: where things lie in the window, written once for everything that draws
// in it (the frames, the bars, the report, the progress lines): its edges, the columns text and
// bars start at, the bar's cells, and its colours. The window is the 80 x 25 screen's upper left.
#pragma once

#include "platform/screen.h"

namespace ctlx {

// The frame's borders, in both languages: columns 1 and 65, rows 1 and 21. The Chinese edge glyph is
// two columns wide and starts on the same column.
constexpr int windowLeftEdge = 1;
constexpr int windowRightEdge = 65;
constexpr int windowTopEdge = 1;
constexpr int windowBottomEdge = 21;

// Widths inside the window's edges: 63 columns in English; 31 glyphs (62 columns) in Chinese,
// whose edges are two columns each.
constexpr int englishInnerColumns = windowRightEdge - windowLeftEdge - 1;
constexpr int chineseInnerGlyphs = (englishInnerColumns - 1) / 2;
constexpr int chineseInnerColumns = chineseInnerGlyphs * 2;
static_assert(englishInnerColumns == 63 && chineseInnerGlyphs == 31);

// Text inside the frame (the report's lines, a progress line) starts inside its left border and
// must end before its right border.
constexpr int textColumn = windowLeftEdge + 2;
constexpr int lastTextColumn = windowRightEdge - 1;

// A progress bar has 50 cells, columns 5 to 54 of the window, in both languages. The English
// frame's edge sits just left of the cells; the Chinese parenthesis is two columns wide and starts
// one column earlier.
constexpr int barCellCount = 50;
constexpr int barFirstColumn = 5;
constexpr int englishBarFrameColumn = barFirstColumn - 1;
constexpr int chineseBarFrameColumn = barFirstColumn - 2;
constexpr int chineseBarGlyphs = barCellCount / 2;

// The Chinese frame keeps its top-left corner where a two-column glyph and the two-column shadow
// still fit on the screen.
constexpr int wideFrameLastColumn = screenColumns - 2;
constexpr int wideFrameLastRow = screenRows - 2;

// The window's text is white on blue.
constexpr int windowTextColour = colour::white;
constexpr int windowBackgroundColour = colour::lightBlue;

}  // namespace ctlx
