// platform/screen_glyphs.h: what screen_text.cpp takes from screen_glyphs.cpp beyond screen_text.h:
// a row of code page 437 written straight from the glyph table, which only screen_glyphs.cpp holds.
// Inside the layer only; the rest of the program goes through screen_text.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/screen_text.h"

namespace ctlx {

// The text of a row in which every cell stands alone (code page 437, no file name shown as its
// characters), as the glyphs of decodeScreenRow would spell it, without making them: written
// straight into room for three bytes a cell, the most a glyph takes, then cut to what was written.
void appendPlainRow(std::string& out, std::span<const std::uint8_t> rowCells, OutputEncoding outputEncoding);

}  // namespace ctlx
