// platform/screen_text: what the bytes of the virtual screen look like as text, for the terminal
// renderer and the transcript alike: code page 437 glyphs, or Big5 text while the Chinese display
// system is present. Pure functions over cell bytes; no terminal, no file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace ctlx {

// How the bytes on the screen are to be read.
enum class ScreenEncoding { codePage437, big5 };

// What the receiving side (terminal or standard output) takes.
enum class OutputEncoding { utf8, big5 };

// One glyph as shown: it starts at a screen column (1-based) and covers `width` columns (1, or 2 for
// a Big5 character); `text` fills exactly those columns on a terminal of the output encoding.
struct ShownGlyph {
    int column = 1;
    int width = 1;
    std::uint8_t attribute = 0;
    std::string text;
};

// The columns a terminal gives a character, as the system's wcwidth says under a UTF-8 character
// type: 0, 1 or 2, or -1 for one it does not show (a control character, no character).
int terminalColumns(char32_t codePoint);

// The Unicode code point that the PC draws for a byte of code page 437.
char32_t codePage437Glyph(std::uint8_t byte);

// The cell is shown as a blank: byte 0 or 0xFF, or foreground colour equal to background colour
// (invisible on the screen, like the window's blue-on-blue shade).
bool cellShowsBlank(std::uint8_t character, std::uint8_t attribute);

bool isBig5LeadByte(std::uint8_t byte);
bool isBig5TrailByte(std::uint8_t byte);

// A Big5 character decoded and laid out over exactly two columns (UTF-8). A character that a
// terminal draws narrow (box drawing, blocks) is padded so that the columns after it stay in place.
std::string decodeBig5Pair(std::uint8_t lead, std::uint8_t trail);

// One screen row (80 cells of character and attribute, 160 bytes) as the glyphs that show it, left
// to right, covering every column once. A file name of `names` (those of this row; their row is
// not looked at) that is valid UTF-8 shows as its characters, for a UTF-8 terminal: the columns its
// bytes take beyond the characters' width are made up at the next blank of the row, so that no
// blank appears inside the name and what follows keeps its column; where no blank follows before
// anything but text (the frame, the end of the row), right after the name.
std::vector<ShownGlyph> decodeScreenRow(std::span<const std::uint8_t> rowCells, ScreenEncoding screenEncoding,
                                        OutputEncoding outputEncoding, std::span<const FileNameRun> names = {});

// The whole screen (4000 bytes) as transcript text: rows 1 to the last non-blank row, trailing
// blanks removed, each row ended by "\n". File names as decodeScreenRow shows them.
std::string renderScreenText(std::span<const std::uint8_t> cells, ScreenEncoding screenEncoding,
                             OutputEncoding outputEncoding, std::span<const FileNameRun> names = {});

// The file names that stand on one row (1-based).
std::vector<FileNameRun> fileNamesOfRow(std::span<const FileNameRun> names, int row);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace ctlx
