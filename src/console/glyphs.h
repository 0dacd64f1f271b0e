// console/glyphs.h (inside the console module only): the box, shade and bar glyphs in both
// languages. English draws the single-byte code page 437 glyph; Chinese draws the two-byte Big5
// glyph (the ETen box-drawing range F9 xx, the full-width parentheses and the full block), which
// takes two columns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/console.h"

namespace ctlx::glyphs {

enum class Use : std::uint8_t {
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
    horizontal,
    vertical,
    windowFill,
    separatorLeft,
    separatorRight,
    barLeft,
    barRight,
    emptyBarCell,
    progressCell,
};

struct Glyph {
    Use use;
    std::uint8_t english;                 // code page 437
    std::array<std::uint8_t, 2> chinese;  // Big5, two columns
};

// clang-format off
constexpr std::array<Glyph, 13> table{{
    {Use::topLeft,        0xC9, {0xF9, 0xDD}},
    {Use::topRight,       0xBB, {0xF9, 0xDF}},
    {Use::bottomLeft,     0xC8, {0xF9, 0xE3}},
    {Use::bottomRight,    0xBC, {0xF9, 0xE5}},
    {Use::horizontal,     0xCD, {0xF9, 0xF9}},
    {Use::vertical,       0xBA, {0xF9, 0xF8}},
    {Use::windowFill,     0xB0, {0x20, 0x20}},  // light shade; Chinese fills with two spaces
    {Use::separatorLeft,  0xCC, {0xF9, 0xE0}},
    {Use::separatorRight, 0xB9, {0xF9, 0xE2}},
    {Use::barLeft,        0xBA, {0xA1, 0x5D}},  // full-width parentheses in Chinese
    {Use::barRight,       0xBA, {0xA1, 0x5E}},
    {Use::emptyBarCell,   0xB0, {0xA2, 0x69}},  // one Chinese full block spans two bar cells
    {Use::progressCell,   0xDB, {0xA2, 0x69}},  // Chinese writes one byte of the block per cell
}};
// clang-format on

constexpr bool rowsFollowUses()
{
    for (std::size_t index = 0; index < table.size(); ++index) {
        if (static_cast<std::size_t>(table[index].use) != index) {
            return false;
        }
    }
    return true;
}
static_assert(rowsFollowUses(), "one glyph row per use, in the order of Use");
static_assert(table.size() == static_cast<std::size_t>(Use::progressCell) + 1);

constexpr const Glyph& glyph(Use use)
{
    return table[static_cast<std::size_t>(use)];
}

// The glyph's bytes, count times over, ready for text output.
inline std::string repeated(Use use, Language language, int count)
{
    const Glyph& entry = glyph(use);
    std::string bytes;
    for (int copy = 0; copy < count; ++copy) {
        if (language == Language::chinese) {
            bytes += static_cast<char>(entry.chinese[0]);
            bytes += static_cast<char>(entry.chinese[1]);
        } else {
            bytes += static_cast<char>(entry.english);
        }
    }
    return bytes;
}

inline std::string text(Use use, Language language)
{
    return repeated(use, language, 1);
}

}  // namespace ctlx::glyphs
