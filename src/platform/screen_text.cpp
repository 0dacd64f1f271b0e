// How rows of the virtual screen, and the whole screen, read as text: each cell or Big5 pair as the
// two encodings have it, a file name of the row shown as its UTF-8 characters over the cells that
// hold its bytes, and the transcript's rows. Apart from screen_glyphs.cpp, which holds the tables
// and what a single character looks like: here is only how the glyphs of a row are chosen and laid.
#include "platform/screen_text.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"
#include "platform/screen_glyphs.h"

namespace ctlx {
namespace {

std::string singleGlyphText(std::uint8_t character, std::uint8_t attribute, ScreenEncoding screenEncoding,
                            OutputEncoding outputEncoding)
{
    if (cellShowsBlank(character, attribute)) {
        return " ";
    }
    if (screenEncoding == ScreenEncoding::big5 && character >= 0x80) {
        // A byte that starts no Big5 character (a lone lead byte, 80h): half a glyph, shown blank.
        return " ";
    }
    if (outputEncoding == OutputEncoding::big5) {
        // A Big5 terminal has no way to show the PC's pictures of the control bytes.
        return (character >= 0x20 && character < 0x7F) ? std::string(1, static_cast<char>(character)) : " ";
    }
    std::string text;
    appendUtf8(text, codePage437Glyph(character));
    return text;
}

std::string pairGlyphText(std::uint8_t lead, std::uint8_t trail, std::uint8_t attribute, OutputEncoding outputEncoding)
{
    if (cellShowsBlank(lead, attribute)) {
        return "  ";
    }
    if (outputEncoding == OutputEncoding::big5) {
        return std::string{static_cast<char>(lead), static_cast<char>(trail)};
    }
    return decodeBig5Pair(lead, trail);
}

std::uint8_t cellByte(std::span<const std::uint8_t> rowCells, int column)
{
    return rowCells[static_cast<std::size_t>((column - 1) * 2)];
}

std::uint8_t cellAttr(std::span<const std::uint8_t> rowCells, int column)
{
    return rowCells[static_cast<std::size_t>((column - 1) * 2 + 1)];
}

// The code points of a text that is valid UTF-8 (shortest forms, no surrogates), else nothing.
std::optional<std::vector<char32_t>> decodeUtf8(std::string_view bytes)
{
    std::vector<char32_t> codePoints;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        char32_t value = 0;
        char32_t smallest = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
            smallest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
            smallest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
            smallest = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + length > bytes.size()) {
            return std::nullopt;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            value = (value << 6) | (next & 0x3F);
        }
        if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return std::nullopt;
        }
        codePoints.push_back(value);
        i += length;
    }
    return codePoints;
}

bool cellsHold(std::span<const std::uint8_t> rowCells, int column, std::string_view bytes)
{
    for (const char c : bytes) {
        if (cellByte(rowCells, column++) != static_cast<std::uint8_t>(c)) {
            return false;
        }
    }
    return true;
}

// The glyph that shows a UTF-8 file name and what follows it up to the next blank, or nothing
// when the name shows as it is (plain ASCII, not UTF-8, a character a terminal does not show).
std::optional<ShownGlyph> fileNameGlyph(std::span<const std::uint8_t> rowCells, const FileNameRun& name)
{
    const int columns = static_cast<int>(rowCells.size() / 2);
    const int size = static_cast<int>(name.bytes.size());
    const int last = name.column + size - 1;
    if (name.column < 1 || last > columns || !cellsHold(rowCells, name.column, name.bytes)) {
        return std::nullopt;
    }
    const auto codePoints = decodeUtf8(name.bytes);
    if (!codePoints || static_cast<int>(codePoints->size()) == size) {
        return std::nullopt;
    }
    ShownGlyph glyph{name.column, size, cellAttr(rowCells, name.column), {}};
    int width = 0;
    for (const char32_t codePoint : *codePoints) {
        const int columnsTaken = terminalColumns(codePoint);
        if (columnsTaken < 0) {
            return std::nullopt;
        }
        width += columnsTaken;
        appendUtf8(glyph.text, codePoint);
    }
    // Text that follows the name directly (a word, a dot) stays next to it; the columns the name
    // leaves over go to the first blank after it. The frame or any other glyph ends the search.
    int column = last + 1;
    while (column <= columns && !cellShowsBlank(cellByte(rowCells, column), cellAttr(rowCells, column)) &&
           cellByte(rowCells, column) > ' ' && cellByte(rowCells, column) < 0x7F) {
        ++column;
    }
    const bool blankFollows =
        column <= columns &&
        (cellByte(rowCells, column) == ' ' || cellShowsBlank(cellByte(rowCells, column), cellAttr(rowCells, column)));
    if (blankFollows) {
        for (int between = last + 1; between < column; ++between) {
            glyph.text += static_cast<char>(cellByte(rowCells, between));
        }
        glyph.width = column - name.column + 1;
        glyph.text.append(static_cast<std::size_t>(1 + size - width), ' ');
    } else {
        glyph.text.append(static_cast<std::size_t>(size - width), ' ');
    }
    return glyph;
}

// Puts the glyph in the place of those it covers; a glyph that it covers in part (a Big5 pair
// formed with a byte of the name) gives up its columns as blanks.
void spliceGlyph(std::vector<ShownGlyph>& glyphs, ShownGlyph glyph)
{
    const int first = glyph.column;
    const int last = glyph.column + glyph.width - 1;
    std::vector<ShownGlyph> kept;
    bool placed = false;
    for (const ShownGlyph& old : glyphs) {
        const int oldLast = old.column + old.width - 1;
        if (oldLast < first || old.column > last) {
            if (old.column > last && !placed) {
                kept.push_back(glyph);
                placed = true;
            }
            kept.push_back(old);
            continue;
        }
        if (old.column < glyph.column) {
            glyph.text.insert(0, static_cast<std::size_t>(glyph.column - old.column), ' ');
            glyph.width += glyph.column - old.column;
            glyph.column = old.column;
        }
        if (oldLast > glyph.column + glyph.width - 1) {
            const int extra = oldLast - (glyph.column + glyph.width - 1);
            glyph.text.append(static_cast<std::size_t>(extra), ' ');
            glyph.width += extra;
        }
    }
    if (!placed) {
        kept.push_back(glyph);
    }
    glyphs = std::move(kept);
}

}  // namespace

std::vector<ShownGlyph> decodeScreenRow(std::span<const std::uint8_t> rowCells, ScreenEncoding screenEncoding,
                                        OutputEncoding outputEncoding, std::span<const FileNameRun> names)
{
    std::vector<ShownGlyph> glyphs;
    const int columns = static_cast<int>(rowCells.size() / 2);
    glyphs.reserve(rowCells.size() / 2);  // a glyph a cell at most: no regrowth on the way
    for (int column = 1; column <= columns;) {
        const std::uint8_t character = cellByte(rowCells, column);
        const std::uint8_t attribute = cellAttr(rowCells, column);
        if (screenEncoding == ScreenEncoding::big5 && column < columns && isBig5LeadByte(character) &&
            isBig5TrailByte(cellByte(rowCells, column + 1))) {
            glyphs.push_back({column, 2, attribute,
                              pairGlyphText(character, cellByte(rowCells, column + 1), attribute, outputEncoding)});
            column += 2;
            continue;
        }
        glyphs.push_back({column, 1, attribute, singleGlyphText(character, attribute, screenEncoding, outputEncoding)});
        ++column;
    }
    if (outputEncoding == OutputEncoding::utf8) {
        for (const FileNameRun& name : names) {
            if (std::optional<ShownGlyph> glyph = fileNameGlyph(rowCells, name)) {
                spliceGlyph(glyphs, std::move(*glyph));
            }
        }
    }
    return glyphs;
}

std::vector<FileNameRun> fileNamesOfRow(std::span<const FileNameRun> names, int row)
{
    std::vector<FileNameRun> ofRow;
    std::copy_if(names.begin(), names.end(), std::back_inserter(ofRow),
                 [row](const FileNameRun& name) { return name.row == row; });
    return ofRow;
}

std::string renderScreenText(std::span<const std::uint8_t> cells, ScreenEncoding screenEncoding,
                             OutputEncoding outputEncoding, std::span<const FileNameRun> names)
{
    // Each run of blank rows waits until a row with text follows it, so that the blank rows at the
    // bottom are left out without keeping every row apart first.
    std::string text;
    text.reserve(cells.size() * 2);
    std::string line;
    std::size_t blankRowsHeld = 0;
    for (std::size_t offset = 0; offset + bytesPerRow <= cells.size(); offset += bytesPerRow) {
        line.clear();
        const int row = static_cast<int>(offset / bytesPerRow) + 1;
        const std::span<const std::uint8_t> rowCells = cells.subspan(offset, bytesPerRow);
        const std::vector<FileNameRun> rowNames = fileNamesOfRow(names, row);
        if (screenEncoding == ScreenEncoding::codePage437 && rowNames.empty()) {
            appendPlainRow(line, rowCells, outputEncoding);
        } else {
            for (const ShownGlyph& glyph : decodeScreenRow(rowCells, screenEncoding, outputEncoding, rowNames)) {
                line += glyph.text;
            }
        }
        line.erase(line.find_last_not_of(' ') + 1);
        if (line.empty()) {
            ++blankRowsHeld;
            continue;
        }
        text.append(blankRowsHeld, '\n');
        blankRowsHeld = 0;
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace ctlx
