// platform/screen: the virtual 80 x 25 PC text screen (the video buffer of 4000 bytes, a character
// byte and an attribute byte per cell), its cursor and current attribute, and console text output.
// Showing it on a terminal or as a transcript is terminal.h's business.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ctlx {

constexpr int screenColumns = 80;
constexpr int screenRows = 25;
constexpr int bytesPerRow = screenColumns * 2;
constexpr std::size_t videoBufferSize = screenRows * bytesPerRow;

// Attribute of a blank cell: light grey on black.
// The 16 colours of the PC's text screen, by the numbers that set them.
namespace colour {
constexpr int black = 0;
constexpr int blue = 1;
constexpr int lightGrey = 7;
constexpr int lightBlue = 9;
constexpr int lightMagenta = 13;
constexpr int yellow = 14;
constexpr int white = 15;
}  // namespace colour

constexpr std::uint8_t plainAttribute = 0x07;

// Where a file name was written on the screen, so that the text it shows can be read as the
// name's characters (UTF-8) rather than as one glyph a byte; it holds as long as its cells still
// hold its bytes.
struct FileNameRun {
    int row = 1;
    int column = 1;
    std::string bytes;
};

struct VirtualScreen {
    std::array<std::uint8_t, videoBufferSize> cells{};
    int cursorColumn = 1;  // 1-based, as every cursor operation of the console
    int cursorRow = 1;
    std::uint8_t attribute = plainAttribute;
    bool dirty = true;  // set by every change; the terminal renderer clears it when it draws
    std::vector<FileNameRun> fileNames;
    // The segment at which the program addresses the buffer, as the console chooses it for the
    // adapter (B800h for colour, B000h for monochrome); a fresh screen is a colour adapter's.
    std::uint16_t videoSegment = 0xB800;
};

VirtualScreen& virtualScreen();

// A run starts on a blank screen (spaces in light grey on black), cursor at column 1, row 1.
void resetScreen();

// Text colour c keeps bits 4 to 6 and replaces the others with c & 0x8F; background colour c keeps
// bits 0 to 3 and 7 and replaces bits 4 to 6 with (c << 4) & 0x70.
void setTextColor(int color);
void setBackgroundColor(int color);

void moveCursor(int column, int row);
int cursorColumn();
int cursorRow();

// Console text output at the cursor in the current attribute: wraps after column 80, scrolls at the
// bottom; 0x0A moves one row down in the same column, 0x0D returns to column 1. Every other byte,
// 0x08 and 0x07 among them, is written as a glyph and moves the cursor one cell.
void writeText(std::string_view bytes);

// Text that comes from the image or the command line (a card name, a file name): every byte is
// written as a glyph and moves the cursor one cell, 0x0A and 0x0D too, so that such text can never
// move the cursor elsewhere and break the window it is shown in.
void writeGlyphs(std::string_view bytes);
// The same for a file name, whose place is kept (fileNames) when it fits in the row. Names whose
// cells were written over since are dropped.
void writeFileName(std::string_view bytes);
// The file names that still stand where they were written.
std::vector<FileNameRun> fileNamesOnScreen();

// The moments the screen reaches the user: now (at a pause, a key read, the end) or, while the work
// goes on, when a frame is due. The terminal layer installs how; until it does, and with output
// that is not a terminal, they do nothing. Screen writes, the clock, the keyboard and the file
// layer call them without knowing the terminal.
struct ScreenPresenter {
    void (*now)() = nullptr;
    void (*ifDue)() = nullptr;
};
void setScreenPresenter(ScreenPresenter presenter);
void presentScreen();
void presentScreenIfDue();

// The video BIOS write of a character and attribute: count copies from the cursor on, running on
// into the following rows and stopping at the end of the screen; the cursor does not move.
void writeCharAttrAtCursor(std::uint8_t character, std::uint8_t attribute, int count);

// Copy rows first..last (1-based, all 80 columns) out of or back onto the screen; the buffer holds
// 160 bytes a row.
void saveRows(int firstRow, int lastRow, std::span<std::uint8_t> buffer);
void restoreRows(int firstRow, int lastRow, std::span<const std::uint8_t> buffer);

// Clear the screen as the console does: every cell a space in the current attribute, cursor at 1, 1.
void clearScreen();

// Reading of a cell, for the renderer and for tests.
std::uint8_t cellCharacter(int column, int row);
std::uint8_t cellAttribute(int column, int row);

// The BIOS data byte at 0000:0463h (low byte of the video controller's port): a colour adapter.
std::uint8_t biosVideoPortLowByte();

}  // namespace ctlx
