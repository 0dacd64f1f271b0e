// The rows drawn inside the window: separator lines, blank side rows, progress bars and the cells
// and end mark that fill them. All of it is text output in the current attribute.
#include <string>

#include "console/console.h"
#include "console/glyphs.h"

namespace ctlx {
namespace {

using glyphs::Use;

constexpr int whiteText = windowTextColour;

// Widths inside the window's edges: 63 columns in English; 31 glyphs (62 columns) in Chinese,
// whose edges are two columns each.
constexpr int englishInnerColumns = 63;
constexpr int chineseInnerGlyphs = 31;
constexpr int chineseInnerColumns = chineseInnerGlyphs * 2;

// The English frame's edge sits just left of the bar's cells; the Chinese parenthesis is two
// columns wide and starts one column earlier.
constexpr int barCells = barCellCount;
constexpr int barFirstColumn = 5;
constexpr int englishBarFrameColumn = 4;
constexpr int chineseBarFrameColumn = 3;
constexpr int chineseBarGlyphs = barCells / 2;
constexpr int barEndGap = 3;

constexpr int separatorPauseMs = 60;
constexpr int sideRowPauseMs = 80;
constexpr int barFramePauseMs = 80;

}  // namespace

void drawSeparator(Language language)
{
    moveCursor(1, cursorRow());
    setTextColor(whiteText);
    if (language == Language::chinese) {
        writeText(glyphs::text(Use::separatorLeft, language) +
                  glyphs::repeated(Use::horizontal, language, chineseInnerGlyphs) +
                  glyphs::text(Use::separatorRight, language) + "\n");
        pauseMs(separatorPauseMs);
    } else {
        writeText(glyphs::text(Use::separatorLeft, language) +
                  glyphs::repeated(Use::horizontal, language, englishInnerColumns) +
                  glyphs::text(Use::separatorRight, language) + "\n");
    }
}

void drawSideRow(int row, Language language)
{
    moveCursor(1, row);
    const std::string edge = glyphs::text(Use::vertical, language);
    if (language == Language::chinese) {
        writeText(edge + std::string(chineseInnerColumns, ' ') + edge);
        pauseMs(sideRowPauseMs);
    } else {
        writeText(edge + std::string(englishInnerColumns, ' ') + edge);
    }
    moveCursor(3, row);
}

void drawBarFrame(int row, Language language)
{
    moveCursor(englishBarFrameColumn, row);
    if (language == Language::chinese) {
        moveCursor(chineseBarFrameColumn, row);
        writeText(glyphs::text(Use::barLeft, language) +
                  glyphs::repeated(Use::emptyBarCell, language, chineseBarGlyphs) +
                  glyphs::text(Use::barRight, language));
        pauseMs(barFramePauseMs);
    } else {
        writeText(glyphs::text(Use::barLeft, language) + glyphs::repeated(Use::emptyBarCell, language, barCells) +
                  glyphs::text(Use::barRight, language));
    }
    moveCursor(barFirstColumn, row);
}

void drawBarEnd(int row)
{
    moveCursor(cursorColumn() + barEndGap, row);
    setTextColor(whiteText);
    writeText("(100%)");
}

void drawProgressCell(int index, Language language)
{
    const glyphs::Glyph& cell = glyphs::glyph(Use::progressCell);
    // Two Chinese cells make one double-width block: the even cell carries its lead byte.
    const std::uint8_t byte = language == Language::chinese ? cell.chinese[(index & 1) != 0 ? 1 : 0] : cell.english;
    writeText(std::string(1, static_cast<char>(byte)));
}

}  // namespace ctlx
