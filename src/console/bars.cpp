// The rows drawn inside the window: separator lines, blank side rows, progress bars and the cells
// and end mark that fill them. All of it is text output in the current attribute.
#include <string>

#include "console/console.h"
#include "console/glyphs.h"

namespace ctlx {
namespace {

using glyphs::Use;

constexpr int barEndGap = 3;

constexpr int separatorPauseMs = 60;
constexpr int sideRowPauseMs = 80;
constexpr int barFramePauseMs = 80;

}  // namespace

void drawSeparator(Language language)
{
    moveCursor(1, cursorRow());
    setTextColor(windowTextColour);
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
    moveCursor(textColumn, row);
}

std::string barFrameText(Language language)
{
    // One Chinese full block spans two cells.
    const int emptyCells = language == Language::chinese ? chineseBarGlyphs : barCellCount;
    return glyphs::text(Use::barLeft, language) + glyphs::repeated(Use::emptyBarCell, language, emptyCells) +
           glyphs::text(Use::barRight, language);
}

int barFrameColumn(Language language)
{
    return language == Language::chinese ? chineseBarFrameColumn : englishBarFrameColumn;
}

void drawBarFrame(int row, Language language)
{
    moveCursor(barFrameColumn(language), row);
    writeText(barFrameText(language));
    if (language == Language::chinese) {
        pauseMs(barFramePauseMs);
    }
    moveCursor(barFirstColumn, row);
}

void drawBarEnd(int row)
{
    moveCursor(cursorColumn() + barEndGap, row);
    setTextColor(windowTextColour);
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
