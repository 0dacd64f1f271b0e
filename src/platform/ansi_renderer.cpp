#include "platform/ansi_renderer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/screen.h"

namespace ctlx {
namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, light grey, then the bright ones)
// against ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
// clang-format off
constexpr std::array<int, 16> ansiForeground{30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
constexpr std::array<int, 8>  ansiBackground{40, 44, 42, 46, 41, 45, 43, 47};
// clang-format on

constexpr const char* hideCursor = "\x1b[?25l";
constexpr const char* showCursor = "\x1b[?25h";
constexpr const char* resetAttributes = "\x1b[0m";

std::string colorSequence(std::uint8_t attribute)
{
    // Blink (bit 7) is left out: a terminal's blink is not the PC's, and nothing here relies on it.
    return "\x1b[0;" + std::to_string(ansiForegroundCode(attribute & 0x0F)) + ";" +
           std::to_string(ansiBackgroundCode((attribute >> 4) & 0x07)) + "m";
}

// For each column (index 0 unused) the glyph that covers it.
std::vector<int> glyphIndexByColumn(const std::vector<ShownGlyph>& glyphs)
{
    std::vector<int> index(screenColumns + 1, -1);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        for (int c = glyphs[i].column; c < glyphs[i].column + glyphs[i].width; ++c) {
            index[static_cast<std::size_t>(c)] = static_cast<int>(i);
        }
    }
    return index;
}

// A glyph must be drawn again when one of its cells changed, or when it is not the glyph that covered
// those columns before (a Big5 pair formed or broken by a change next to it).
bool glyphChanged(const ShownGlyph& glyph, std::span<const std::uint8_t> previousRow,
                  std::span<const std::uint8_t> currentRow, const std::vector<ShownGlyph>& previousGlyphs,
                  const std::vector<int>& previousIndex)
{
    for (int c = glyph.column; c < glyph.column + glyph.width; ++c) {
        const auto offset = static_cast<std::size_t>((c - 1) * 2);
        if (previousRow[offset] != currentRow[offset] || previousRow[offset + 1] != currentRow[offset + 1]) {
            return true;
        }
        const ShownGlyph& before = previousGlyphs[static_cast<std::size_t>(previousIndex[static_cast<std::size_t>(c)])];
        if (before.column != glyph.column || before.width != glyph.width) {
            return true;
        }
    }
    return false;
}

struct DrawState {
    std::string out;
    int lastAttribute = -1;
    bool cursorHidden = false;
    int column = 0;  // where the terminal's cursor stands after the last glyph; 0: not known
    int row = 0;
};

void drawGlyph(DrawState& state, const ShownGlyph& glyph, int row, const TerminalView& view)
{
    if (!state.cursorHidden) {
        state.out += hideCursor;
        state.cursorHidden = true;
    }
    if (glyph.column != state.column || row != state.row) {
        state.out += cursorTo(glyph.column, row);
    }
    if (view.color == ColorUse::ansi && glyph.attribute != state.lastAttribute) {
        state.out += colorSequence(glyph.attribute);
        state.lastAttribute = glyph.attribute;
    }
    state.out += glyph.text;
    state.column = glyph.column + glyph.width;
    state.row = row;
}

void drawRow(DrawState& state, std::span<const std::uint8_t> previousRow, std::span<const std::uint8_t> currentRow,
             int row, const TerminalView& view, std::span<const FileNameRun> names)
{
    // Live drawing compares the screen many times a second; a row without a change costs no decoding.
    if (!previousRow.empty() && std::equal(previousRow.begin(), previousRow.end(), currentRow.begin())) {
        return;
    }
    const std::vector<FileNameRun> rowNames = fileNamesOfRow(names, row);
    const std::vector<ShownGlyph> glyphs =
        decodeScreenRow(currentRow, view.screenEncoding, view.outputEncoding, rowNames);
    std::vector<ShownGlyph> previousGlyphs;
    std::vector<int> previousIndex;
    if (!previousRow.empty()) {
        previousGlyphs = decodeScreenRow(previousRow, view.screenEncoding, view.outputEncoding, rowNames);
        previousIndex = glyphIndexByColumn(previousGlyphs);
    }
    for (const ShownGlyph& glyph : glyphs) {
        // A glyph that does not fit whole is left out: half a character cannot be drawn.
        if (glyph.column + glyph.width - 1 > view.columns) {
            break;
        }
        if (previousRow.empty() || glyphChanged(glyph, previousRow, currentRow, previousGlyphs, previousIndex)) {
            drawGlyph(state, glyph, row, view);
        }
    }
}

}  // namespace

int ansiForegroundCode(int pcColor)
{
    return ansiForeground[static_cast<std::size_t>(pcColor & 0x0F)];
}

int ansiBackgroundCode(int pcColor)
{
    return ansiBackground[static_cast<std::size_t>(pcColor & 0x07)];
}

std::string cursorTo(int column, int row)
{
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string renderScreenChanges(std::span<const std::uint8_t> previous, std::span<const std::uint8_t> current,
                                int cursorColumn, int cursorRow, const TerminalView& view,
                                std::span<const FileNameRun> names)
{
    DrawState state;
    const int rows = std::min(screenRows, view.rows);
    for (int row = 1; row <= rows; ++row) {
        const auto offset = static_cast<std::size_t>((row - 1) * bytesPerRow);
        drawRow(state, previous.empty() ? previous : previous.subspan(offset, bytesPerRow),
                current.subspan(offset, bytesPerRow), row, view, names);
    }
    if (!state.cursorHidden) {
        return {};
    }
    state.out += resetAttributes;
    state.out += cursorTo(std::clamp(cursorColumn, 1, std::max(1, view.columns)),
                          std::clamp(cursorRow, 1, std::max(1, view.rows)));
    state.out += showCursor;
    return state.out;
}

}  // namespace ctlx
