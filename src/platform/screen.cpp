#include "platform/screen.h"

#include <algorithm>
#include <cstring>


namespace ctlx {
namespace {

VirtualScreen theScreen;
ScreenPresenter presenter;

std::size_t cellOffset(int column, int row)
{
    return static_cast<std::size_t>((row - 1) * bytesPerRow + (column - 1) * 2);
}

void scrollUp(VirtualScreen& screen)
{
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
    theScreen.dirty = true;
    presentScreenIfDue();
}

}  // namespace

VirtualScreen& virtualScreen()
{
    return theScreen;
}

void resetScreen()
{
    theScreen = VirtualScreen{};
    for (std::size_t offset = 0; offset < videoBufferSize; offset += 2) {
        theScreen.cells[offset] = ' ';
        theScreen.cells[offset + 1] = plainAttribute;
    }
}

void setTextColor(int color)
{
    theScreen.attribute = static_cast<std::uint8_t>((theScreen.attribute & 0x70) | (color & 0x8F));
}

void setBackgroundColor(int color)
{
    theScreen.attribute = static_cast<std::uint8_t>((theScreen.attribute & 0x8F) | ((color << 4) & 0x70));
}

void moveCursor(int column, int row)
{
    theScreen.cursorColumn = std::clamp(column, 1, screenColumns);
    theScreen.cursorRow = std::clamp(row, 1, screenRows);
    theScreen.dirty = true;
}

int cursorColumn()
{
    return theScreen.cursorColumn;
}

int cursorRow()
{
    return theScreen.cursorRow;
}

void writeText(std::string_view bytes)
{
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        switch (byte) {
        case 0x0A:
            lineFeed(theScreen);
            break;
        case 0x0D:
            theScreen.cursorColumn = 1;
            break;
        default:
            putGlyph(theScreen, byte);
            break;
        }
    }
    screenChanged();
}

void writeGlyphs(std::string_view bytes)
{
    for (const char c : bytes) {
        putGlyph(theScreen, static_cast<std::uint8_t>(c));
    }
    screenChanged();
}

namespace {

bool stillShown(const VirtualScreen& screen, const FileNameRun& name)
{
    std::size_t offset = cellOffset(name.column, name.row);
    for (const char c : name.bytes) {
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
    FileNameRun name{theScreen.cursorRow, theScreen.cursorColumn, std::string(bytes)};
    const bool fits = !bytes.empty() && name.column + static_cast<int>(bytes.size()) - 1 <= screenColumns;
    writeGlyphs(bytes);
    std::erase_if(theScreen.fileNames, [](const FileNameRun& old) { return !stillShown(theScreen, old); });
    if (fits && stillShown(theScreen, name)) {
        theScreen.fileNames.push_back(std::move(name));
    }
}

std::vector<FileNameRun> fileNamesOnScreen()
{
    std::vector<FileNameRun> names;
    for (const FileNameRun& name : theScreen.fileNames) {
        if (stillShown(theScreen, name)) {
            names.push_back(name);
        }
    }
    return names;
}

void writeCharAttrAtCursor(std::uint8_t character, std::uint8_t attribute, int count)
{
    std::size_t offset = cellOffset(theScreen.cursorColumn, theScreen.cursorRow);
    for (int i = 0; i < count && offset < videoBufferSize; ++i, offset += 2) {
        theScreen.cells[offset] = character;
        theScreen.cells[offset + 1] = attribute;
    }
    screenChanged();
}

void saveRows(int firstRow, int lastRow, std::span<std::uint8_t> buffer)
{
    if (lastRow < firstRow) {
        return;
    }
    const std::size_t length = static_cast<std::size_t>(lastRow - firstRow + 1) * bytesPerRow;
    std::memcpy(buffer.data(), theScreen.cells.data() + cellOffset(1, firstRow), std::min(length, buffer.size()));
}

void restoreRows(int firstRow, int lastRow, std::span<const std::uint8_t> buffer)
{
    if (lastRow < firstRow) {
        return;
    }
    const std::size_t length = static_cast<std::size_t>(lastRow - firstRow + 1) * bytesPerRow;
    std::memcpy(theScreen.cells.data() + cellOffset(1, firstRow), buffer.data(), std::min(length, buffer.size()));
    screenChanged();
}

void clearScreen()
{
    for (std::size_t offset = 0; offset < videoBufferSize; offset += 2) {
        theScreen.cells[offset] = ' ';
        theScreen.cells[offset + 1] = theScreen.attribute;
    }
    theScreen.cursorColumn = 1;
    theScreen.cursorRow = 1;
    theScreen.fileNames.clear();
    screenChanged();
}

std::uint8_t cellCharacter(int column, int row)
{
    return theScreen.cells[cellOffset(column, row)];
}

std::uint8_t cellAttribute(int column, int row)
{
    return theScreen.cells[cellOffset(column, row) + 1];
}

std::uint8_t biosVideoPortLowByte()
{
    return 0xD4;
}

void setScreenPresenter(ScreenPresenter newPresenter)
{
    presenter = newPresenter;
}

void presentScreen()
{
    if (presenter.now != nullptr) {
        presenter.now();
    }
}

void presentScreenIfDue()
{
    if (presenter.ifDue != nullptr) {
        presenter.ifDue();
    }
}

}  // namespace ctlx
