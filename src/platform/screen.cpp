/*
 * Keeps one text screen in memory and carries out console output on it. Writers turn the 1-based
 * cursor into a byte offset, change character and attribute bytes in the cells, then mark the
 * screen dirty and give the installed presenter a chance to draw. Moving the cursor only marks it
 * dirty, and a colour change affects later writes alone. File names are remembered by place and
 * bytes, and count only while the cells still match.
 */
#include "platform/screen.h"

#include <algorithm>
#include <cstring>

#include "platform/platform_state.h"

namespace ctlx {
namespace {

// The screen and whoever presents it (the terminal installs that).
struct ScreenModule {
    VirtualScreen screen;
    ScreenPresenter presenter;
};
ScreenModule moduleState;

std::size_t cellOffset(int column, int row)
{
    // Column 1, row 1 gives 0 and column 80, row 25 gives 24 * 160 + 158 = 3998. Nothing is
    // clamped here, so callers must pass a position on the screen.
    return static_cast<std::size_t>((row - 1) * bytesPerRow + (column - 1) * 2);
}

void scrollUp(VirtualScreen& screen)
{
    // The two ranges overlap, which memmove allows and memcpy does not. Recorded file names are
    // not moved along; stillShown finds that their old cells no longer match.
    std::memmove(screen.cells.data(), screen.cells.data() + bytesPerRow, videoBufferSize - bytesPerRow);
    for (int column = 1; column <= screenColumns; ++column) {
        const std::size_t offset = cellOffset(column, screenRows);
        screen.cells[offset] = ' ';
        screen.cells[offset + 1] = screen.attribute;
    }
}

void lineFeed(VirtualScreen& screen)
{
    if (screen.cursorRow < screenRows) {
        ++screen.cursorRow;
    } else {
        scrollUp(screen);
    }
}

void putGlyph(VirtualScreen& screen, std::uint8_t byte)
{
    const std::size_t offset = cellOffset(screen.cursorColumn, screen.cursorRow);
    screen.cells[offset] = byte;
    screen.cells[offset + 1] = screen.attribute;
    // The wrap happens at once, not at the next glyph: writing at column 80 of row 25 scrolls the
    // screen and leaves the cursor at column 1, row 25.
    if (screen.cursorColumn < screenColumns) {
        ++screen.cursorColumn;
    } else {
        screen.cursorColumn = 1;
        lineFeed(screen);
    }
}

// A change is shown while the work goes on: the terminal draws it once its frame is due.
void screenChanged()
{
    moduleState.screen.dirty = true;
    presentScreenIfDue();
}

}  // namespace

VirtualScreen& virtualScreen()
{
    return moduleState.screen;
}

void resetScreen()
{
    // This also restores the cursor, the attribute and the dirty flag and forgets the file names,
    // but keeps the presenter. The cells come out as zeros, hence the loop that fills in spaces.
    moduleState.screen = VirtualScreen{};
    for (std::size_t offset = 0; offset < videoBufferSize; offset += 2) {
        moduleState.screen.cells[offset] = ' ';
        moduleState.screen.cells[offset + 1] = plainAttribute;
    }
}

void resetScreenState()
{
    resetScreen();
    moduleState.presenter = ScreenPresenter{};
}

void setTextColor(int color)
{
    // Bit 7 comes from the new colour as well: attribute 0x9F with colour 14 becomes 0x1E.
    moduleState.screen.attribute = static_cast<std::uint8_t>((moduleState.screen.attribute & 0x70) | (color & 0x8F));
}

void setBackgroundColor(int color)
{
    // Only the low three bits of the colour survive, so 9 gives the same background as 1: 0x90 &
    // 0x70 is 0x10.
    moduleState.screen.attribute =
        static_cast<std::uint8_t>((moduleState.screen.attribute & 0x8F) | ((color << 4) & 0x70));
}

void moveCursor(int column, int row)
{
    moduleState.screen.cursorColumn = std::clamp(column, 1, screenColumns);
    moduleState.screen.cursorRow = std::clamp(row, 1, screenRows);
    moduleState.screen.dirty = true;
}

int cursorColumn()
{
    return moduleState.screen.cursorColumn;
}

int cursorRow()
{
    return moduleState.screen.cursorRow;
}

void writeText(std::string_view bytes)
{
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        switch (byte) {
        case 0x0A: lineFeed(moduleState.screen); break;
        case 0x0D: moduleState.screen.cursorColumn = 1; break;
        default: putGlyph(moduleState.screen, byte); break;
        }
    }
    screenChanged();
}

void writeGlyphs(std::string_view bytes)
{
    for (const char c : bytes) {
        putGlyph(moduleState.screen, static_cast<std::uint8_t>(c));
    }
    screenChanged();
}

namespace {

bool stillShown(const VirtualScreen& screen, const FileNameRun& name)
{
    std::size_t offset = cellOffset(name.column, name.row);
    for (const char c : name.bytes) {
        // Only characters are compared, so a name whose cells merely change colour still counts as
        // shown.
        if (offset >= videoBufferSize || screen.cells[offset] != static_cast<std::uint8_t>(c)) {
            return false;
        }
        offset += 2;
    }
    return true;
}

}  // namespace

void writeFileName(std::string_view bytes)
{
    // The position must be taken before writeGlyphs moves the cursor.
    FileNameRun name{moduleState.screen.cursorRow, moduleState.screen.cursorColumn, std::string(bytes)};
    // From column 70, 11 bytes end at column 80 and fit; 12 would run into the next row.
    const bool fits = !bytes.empty() && name.column + static_cast<int>(bytes.size()) - 1 <= screenColumns;
    writeGlyphs(bytes);
    std::erase_if(moduleState.screen.fileNames,
                  [](const FileNameRun& old) { return !stillShown(moduleState.screen, old); });
    // A name ending in the last cell of the screen fits its row, yet writing it scrolls everything
    // up, so its recorded row would be wrong; this second check leaves it out.
    if (fits && stillShown(moduleState.screen, name)) {
        moduleState.screen.fileNames.push_back(std::move(name));
    }
}

std::vector<FileNameRun> fileNamesOnScreen()
{
    std::vector<FileNameRun> names;
    for (const FileNameRun& name : moduleState.screen.fileNames) {
        // Other writers change cells without pruning the list, so stale entries are filtered out
        // here.
        if (stillShown(moduleState.screen, name)) {
            names.push_back(name);
        }
    }
    return names;
}

void writeCharAttrAtCursor(std::uint8_t character, std::uint8_t attribute, int count)
{
    std::size_t offset = cellOffset(moduleState.screen.cursorColumn, moduleState.screen.cursorRow);
    // A count of zero or less changes no cell.
    for (int i = 0; i < count && offset < videoBufferSize; ++i, offset += 2) {
        moduleState.screen.cells[offset] = character;
        moduleState.screen.cells[offset + 1] = attribute;
    }
    screenChanged();
}

void saveRows(int firstRow, int lastRow, std::span<std::uint8_t> buffer)
{
    if (lastRow < firstRow) {
        return;
    }
    const std::size_t length = static_cast<std::size_t>(lastRow - firstRow + 1) * bytesPerRow;
    // Rows 3 to 5 copy 480 bytes from offset 320. A shorter buffer limits the copy, but the rows
    // themselves must lie within 1 to 25.
    std::memcpy(buffer.data(), moduleState.screen.cells.data() + cellOffset(1, firstRow),
                std::min(length, buffer.size()));
}

void restoreRows(int firstRow, int lastRow, std::span<const std::uint8_t> buffer)
{
    if (lastRow < firstRow) {
        return;
    }
    const std::size_t length = static_cast<std::size_t>(lastRow - firstRow + 1) * bytesPerRow;
    // A short buffer restores only the leading cells; the cursor and current attribute stay as
    // they are.
    std::memcpy(moduleState.screen.cells.data() + cellOffset(1, firstRow), buffer.data(),
                std::min(length, buffer.size()));
    screenChanged();
}

void clearScreen()
{
    for (std::size_t offset = 0; offset < videoBufferSize; offset += 2) {
        moduleState.screen.cells[offset] = ' ';
        // Unlike resetScreen, this keeps the colours in force.
        moduleState.screen.cells[offset + 1] = moduleState.screen.attribute;
    }
    moduleState.screen.cursorColumn = 1;
    moduleState.screen.cursorRow = 1;
    moduleState.screen.fileNames.clear();
    screenChanged();
}

std::uint8_t cellCharacter(int column, int row)
{
    return moduleState.screen.cells[cellOffset(column, row)];
}

std::uint8_t cellAttribute(int column, int row)
{
    return moduleState.screen.cells[cellOffset(column, row) + 1];
}

std::uint8_t biosVideoPortLowByte()
{
    return 0xD4;
}

void setScreenPresenter(ScreenPresenter newPresenter)
{
    // Both callbacks are replaced together; a default ScreenPresenter turns presenting off.
    moduleState.presenter = newPresenter;
}

void presentScreen()
{
    if (moduleState.presenter.now != nullptr) {
        moduleState.presenter.now();
    }
}

void presentScreenIfDue()
{
    if (moduleState.presenter.ifDue != nullptr) {
        moduleState.presenter.ifDue();
    }
}

}  // namespace ctlx
