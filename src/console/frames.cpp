// The run's window: the English frame through the video BIOS character write, the Chinese frame
// with its shadow as text output.
#include <string_view>

#include "console/console.h"
#include "console/glyphs.h"
#include "platform/screen.h"

namespace ctlx {
namespace {

using glyphs::Use;

constexpr int shadowBackground = 8;  // black: bits 4 to 6 of 8 << 4 are clear
constexpr std::string_view twoSpaces = "  ";

void putGlyph(int column, int row, Use use, std::uint8_t attribute, int count)
{
    moveCursor(column, row);
    writeCharAttr(glyphs::glyph(use).english, attribute, count);
}

void writeAt(int column, int row, std::string_view bytes)
{
    moveCursor(column, row);
    writeText(bytes);
}

// The right shadow of a frame widened to column 79 would start past the screen's last column;
// the cursor cannot go there, so that part of the shadow is off the screen and not drawn.
void writeShadowAt(int column, int row)
{
    if (column <= screenColumns && row <= screenRows) {
        writeAt(column, row, twoSpaces);
    }
}

void writeWideGlyphAt(int column, int row, Use use)
{
    writeAt(column, row, glyphs::text(use, Language::chinese));
}

void drawWideBorder(int left, int top, int right, int bottom)
{
    writeWideGlyphAt(left, top, Use::topLeft);
    writeWideGlyphAt(right, top, Use::topRight);
    for (int x = left + 2; x < right; x += 2) {
        writeWideGlyphAt(x, top, Use::horizontal);
        writeWideGlyphAt(x, bottom, Use::horizontal);
    }
    writeWideGlyphAt(right, bottom, Use::bottomRight);
    writeWideGlyphAt(left, bottom, Use::bottomLeft);
    const std::string edge = glyphs::text(Use::vertical, Language::chinese);
    const std::string fill = glyphs::text(Use::windowFill, Language::chinese);
    for (int y = top + 1; y < bottom; ++y) {
        moveCursor(left, y);
        writeText(edge);
        for (int x = left + 2; x < right; x += 2) {
            writeText(fill);
        }
        writeText(edge);
    }
}

void drawWideShadow(int left, int top, int right, int bottom)
{
    setBackgroundColor(shadowBackground);
    for (int x = left + 1; x <= right - 1; ++x) {
        writeShadowAt(x + 1, bottom + 1);
    }
    for (int y = top + 1; y <= bottom + 1; ++y) {
        writeShadowAt(right + 2, y);
    }
}

}  // namespace

void drawFrame(int left, int top, int right, int bottom, std::uint8_t frameAttribute, std::uint8_t fillAttribute)
{
    const int width = right - left - 1;
    putGlyph(left, top, Use::topLeft, frameAttribute, 1);
    putGlyph(right, top, Use::topRight, frameAttribute, 1);
    putGlyph(left + 1, top, Use::horizontal, frameAttribute, width);
    putGlyph(left + 1, bottom, Use::horizontal, frameAttribute, width);
    putGlyph(left, bottom, Use::bottomLeft, frameAttribute, 1);
    putGlyph(right, bottom, Use::bottomRight, frameAttribute, 1);
    for (int y = top + 1; y < bottom; ++y) {
        putGlyph(left, y, Use::vertical, frameAttribute, 1);
        putGlyph(left + 1, y, Use::windowFill, fillAttribute, width);
        putGlyph(right, y, Use::vertical, frameAttribute, 1);
    }
}

FrameDrawn drawWideFrame(int left, int top, int right, int bottom, int background)
{
    setTextColor(windowTextColour);
    if (left >= right || top >= bottom || left > wideFrameLastColumn || top > wideFrameLastRow) {
        return FrameDrawn::impossible;
    }
    if (right > wideFrameLastColumn) {
        right = wideFrameLastColumn;
    }
    if (bottom > wideFrameLastRow) {
        bottom = wideFrameLastRow;
    }
    // Each glyph is two columns wide, so an odd span would leave the right edge half a glyph off.
    if ((right - left) % 2 != 0 && right < screenColumns) {
        ++right;
    }
    const int savedColumn = cursorColumn();
    const int savedRow = cursorRow();
    setBackgroundColor(background);
    drawWideBorder(left, top, right, bottom);
    drawWideShadow(left, top, right, bottom);
    // The background stays black: every caller sets the colours it writes with next.
    moveCursor(savedColumn, savedRow);
    return FrameDrawn::drawn;
}

}  // namespace ctlx
