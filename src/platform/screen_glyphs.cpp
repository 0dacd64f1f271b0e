// The glyphs of the screen's characters, a cell or a Big5 pair at a time: the PC's code page 437 (in
// UTF-8 too, for a row written straight from it), the padding that lays a narrow Big5 glyph over its
// two columns, the blank cell and the columns a terminal gives a character. Apart from
// screen_text.cpp, which lays rows and the whole screen out of them: here are the fixed tables and
// what a single character looks like, with nothing of file names or the transcript.
#include "platform/screen_glyphs.h"

#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

#include "platform/big5.h"
#include "platform/screen_text.h"

namespace ctlx {
namespace {

// The glyphs of the PC's character ROM for code page 437. Bytes 01 to 1F and 7F are drawn as
// pictures, not acted on; byte 0 is drawn blank.
// clang-format off
constexpr std::array<char32_t, 256> codePage437{
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};
// clang-format on
static_assert(codePage437[0x41] == U'A' && codePage437[0xC9] == U'\u2554' && codePage437[0xFF] == U'\u00A0');

// The same glyphs in UTF-8, made from the table above when the program is built, for the transcript's
// plain rows. Every glyph lies below U+10000: three bytes at most.
struct Utf8Glyph {
    std::array<char, 3> bytes{};
    std::uint8_t size = 0;
};
constexpr std::array<Utf8Glyph, 256> codePage437Utf8 = [] {
    std::array<Utf8Glyph, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        const char32_t glyph = codePage437[byte];
        Utf8Glyph& utf8 = table[byte];
        if (glyph < 0x80) {
            utf8.bytes = {static_cast<char>(glyph), 0, 0};
            utf8.size = 1;
        } else if (glyph < 0x800) {
            utf8.bytes = {static_cast<char>(0xC0 | (glyph >> 6)), static_cast<char>(0x80 | (glyph & 0x3F)), 0};
            utf8.size = 2;
        } else {
            utf8.bytes = {static_cast<char>(0xE0 | (glyph >> 12)), static_cast<char>(0x80 | ((glyph >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (glyph & 0x3F))};
            utf8.size = 3;
        }
    }
    return table;
}();
static_assert(std::all_of(codePage437.begin(), codePage437.end(), [](char32_t glyph) { return glyph < 0x10000; }));

struct CodeRange {
    char32_t first;
    char32_t last;
};

// A narrow two-column glyph is drawn in its first column; the second column continues the line that
// leaves the glyph to the right, so that a frame edge such as F9DD F9F9 F9F9 ... stays unbroken. The
// glyph goes first (rather than last) so that every edge of one side lands in the same column:
// corners, tees and the vertical edge F9F8 alike, whatever their neighbours. Glyphs not listed
// here (no line to the right) get a space, except the block elements, which fill both columns.
struct BoxPadding {
    char32_t glyph;
    char32_t pad;
};
constexpr char32_t lightLine = U'\u2500';
constexpr char32_t heavyLine = U'\u2501';
constexpr char32_t doubleLine = U'\u2550';
// clang-format off
constexpr std::array<BoxPadding, 37> rightArms{{
    {U'\u2500', lightLine},   // ─
    {U'\u2504', lightLine},   // ┄
    {U'\u2508', lightLine},   // ┈
    {U'\u250C', lightLine},   // ┌
    {U'\u2514', lightLine},   // └
    {U'\u251C', lightLine},   // ├
    {U'\u252C', lightLine},   // ┬
    {U'\u2534', lightLine},   // ┴
    {U'\u253C', lightLine},   // ┼
    {U'\u2553', lightLine},   // ╓
    {U'\u2559', lightLine},   // ╙
    {U'\u255F', lightLine},   // ╟
    {U'\u2565', lightLine},   // ╥
    {U'\u2568', lightLine},   // ╨
    {U'\u256B', lightLine},   // ╫
    {U'\u256D', lightLine},   // ╭
    {U'\u2570', lightLine},   // ╰
    {U'\u2501', heavyLine},   // ━
    {U'\u250F', heavyLine},   // ┏
    {U'\u2517', heavyLine},   // ┗
    {U'\u2523', heavyLine},   // ┣
    {U'\u2533', heavyLine},   // ┳
    {U'\u253B', heavyLine},   // ┻
    {U'\u254B', heavyLine},   // ╋
    {U'\u2550', doubleLine},  // ═
    {U'\u2552', doubleLine},  // ╒
    {U'\u2554', doubleLine},  // ╔
    {U'\u2558', doubleLine},  // ╘
    {U'\u255A', doubleLine},  // ╚
    {U'\u255E', doubleLine},  // ╞
    {U'\u2560', doubleLine},  // ╠
    {U'\u2564', doubleLine},  // ╤
    {U'\u2566', doubleLine},  // ╦
    {U'\u2567', doubleLine},  // ╧
    {U'\u2569', doubleLine},  // ╩
    {U'\u256A', doubleLine},  // ╪
    {U'\u256C', doubleLine},  // ╬
}};
// clang-format on
static_assert(std::is_sorted(rightArms.begin(), rightArms.end(),
                             [](const BoxPadding& a, const BoxPadding& b) { return a.pad < b.pad; }));

constexpr CodeRange blockElements{0x2580, 0x259F};
constexpr char32_t replacementCharacter = U'\uFFFD';

constexpr std::uint8_t blankByte = 0x00;
constexpr std::uint8_t nbspByte = 0xFF;
constexpr std::uint8_t foregroundMask = 0x0F;
constexpr std::uint8_t backgroundMask = 0x70;
constexpr int backgroundShift = 4;

// The system's character type for UTF-8, whatever the program's own locale: widths are the
// terminal's business, and a terminal that shows this screen takes UTF-8 or Big5 alike.
locale_t utf8CharacterType()
{
    static const locale_t utf8 = [] {
        locale_t found = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (found == static_cast<locale_t>(nullptr)) {
            found = ::newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
        }
        return found;
    }();
    return utf8;
}

bool isWide(char32_t codePoint)
{
    return terminalColumns(codePoint) == 2;
}

char32_t paddingFor(char32_t glyph)
{
    for (const BoxPadding& row : rightArms) {
        if (row.glyph == glyph) {
            return row.pad;
        }
    }
    if (glyph >= blockElements.first && glyph <= blockElements.last) {
        return glyph;
    }
    return U' ';
}

// The one code point of a UTF-8 text that holds exactly one, else nothing.
std::optional<char32_t> soleCodePoint(const std::string& utf8)
{
    if (utf8.empty()) {
        return std::nullopt;
    }
    const auto first = static_cast<unsigned char>(utf8[0]);
    std::size_t length = 1;
    char32_t value = first;
    if (first >= 0xF0) {
        length = 4;
        value = first & 0x07;
    } else if (first >= 0xE0) {
        length = 3;
        value = first & 0x0F;
    } else if (first >= 0xC0) {
        length = 2;
        value = first & 0x1F;
    }
    if (utf8.size() != length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        value = (value << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    }
    return value;
}

}  // namespace

void appendPlainRow(std::string& out, std::span<const std::uint8_t> rowCells, OutputEncoding outputEncoding)
{
    const std::size_t cells = rowCells.size() / 2;
    const std::size_t start = out.size();
    out.resize(start + cells * 3);
    char* at = out.data() + start;
    for (std::size_t cell = 0; cell < cells; ++cell) {
        const std::uint8_t character = rowCells[cell * 2];
        if (cellShowsBlank(character, rowCells[cell * 2 + 1])) {
            *at++ = ' ';
        } else if (outputEncoding == OutputEncoding::big5) {
            *at++ = (character >= 0x20 && character < 0x7F) ? static_cast<char>(character) : ' ';
        } else {
            const Utf8Glyph& glyph = codePage437Utf8[character];
            std::memcpy(at, glyph.bytes.data(), glyph.bytes.size());
            at += glyph.size;
        }
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
}

int terminalColumns(char32_t codePoint)
{
    const locale_t utf8 = utf8CharacterType();
    if (utf8 == static_cast<locale_t>(nullptr)) {
        return -1;
    }
    const locale_t previous = ::uselocale(utf8);
    const int columns = ::wcwidth(static_cast<wchar_t>(codePoint));
    ::uselocale(previous);
    return columns;
}

char32_t codePage437Glyph(std::uint8_t byte)
{
    return codePage437[byte];
}

bool cellShowsBlank(std::uint8_t character, std::uint8_t attribute)
{
    const int foreground = attribute & foregroundMask;
    const int background = (attribute & backgroundMask) >> backgroundShift;
    return character == blankByte || character == nbspByte || foreground == background;
}

bool isBig5LeadByte(std::uint8_t byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

bool isBig5TrailByte(std::uint8_t byte)
{
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xFE);
}

void appendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string decodeBig5Pair(std::uint8_t lead, std::uint8_t trail)
{
    const std::string decoded = big5PairToUtf8(lead, trail);
    const std::optional<char32_t> codePoint = soleCodePoint(decoded);
    std::string text;
    if (!codePoint) {
        // A code with no character (user-defined area): shown, but as what it is, a gap.
        appendUtf8(text, replacementCharacter);
        text += ' ';
        return text;
    }
    text = decoded;
    if (!isWide(*codePoint)) {
        appendUtf8(text, paddingFor(*codePoint));
    }
    return text;
}

}  // namespace ctlx
