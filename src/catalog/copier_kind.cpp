#include <algorithm>
#include <array>
#include <string_view>

#include "catalog/catalog.h"

namespace ctlx {
namespace {

// The copiers' own marks, at fixed places in the first bytes of their headers.
struct TextMark {
    CopierHeaderKind kind;
    std::size_t at;
    std::string_view text;
};
// clang-format off
constexpr std::array<TextMark, 2> textMarks{{
    {CopierHeaderKind::ufo, 8, "SUPERUFO"},          // Super UFO: its name after the size and flags
    {CopierHeaderKind::gd3, 0, "GAME DOCTOR SF 3"},  // Game Doctor SF3, SF6 and SF7: the header opens with it
}};
// clang-format on

// The Pro Fighter (FIG) header: bytes 0 and 1 the size, byte 2 0x40 when more parts follow, byte 3
// 0x80 for a high-ROM cartridge, and bytes 4 and 5 one of the pairs its tools write for the
// cartridge's DSP and save RAM; nothing else is set.
constexpr std::size_t figMultiAt = 2;
constexpr std::size_t figHighRomAt = 3;
constexpr std::size_t figChipsAt = 4;
constexpr std::size_t figMarkEnd = 6;
constexpr std::uint8_t figMorePartsBit = 0x40;
constexpr std::uint8_t figHighRomBit = 0x80;
// clang-format off
constexpr std::array<std::array<std::uint8_t, 2>, 8> figChipPairs{{
    {0x77, 0x83}, {0x00, 0x80}, {0xDD, 0x82}, {0xDD, 0x02},
    {0xF7, 0x83}, {0xFD, 0x82}, {0x47, 0x83}, {0x11, 0x02},
}};
// clang-format on

struct KindName {
    CopierHeaderKind kind;
    const char* name;
};
// clang-format off
constexpr std::array<KindName, 7> kindNames{{
    {CopierHeaderKind::none,  "none"},
    {CopierHeaderKind::swc,   "swc"},
    {CopierHeaderKind::fig,   "fig"},
    {CopierHeaderKind::ufo,   "ufo"},
    {CopierHeaderKind::gd3,   "gd3"},
    {CopierHeaderKind::blank, "blank"},
    {CopierHeaderKind::other, "other"},
}};
// clang-format on
constexpr bool namesInKindOrder()
{
    for (std::size_t i = 0; i < kindNames.size(); ++i) {
        if (static_cast<std::size_t>(kindNames[i].kind) != i) {
            return false;
        }
    }
    return kindNames.size() == static_cast<std::size_t>(CopierHeaderKind::other) + 1;
}
static_assert(namesInKindOrder(), "one row a kind, in the order of the enum");

bool carriesText(std::span<const std::uint8_t> header, const TextMark& mark)
{
    if (header.size() < mark.at + mark.text.size()) {
        return false;
    }
    return std::equal(mark.text.begin(), mark.text.end(), header.begin() + static_cast<std::ptrdiff_t>(mark.at),
                      [](char c, std::uint8_t byte) { return static_cast<std::uint8_t>(c) == byte; });
}

bool isZero(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

bool carriesFigMark(std::span<const std::uint8_t> header)
{
    if (header.size() < figMarkEnd) {
        return false;
    }
    const std::array<std::uint8_t, 2> chips{header[figChipsAt], header[figChipsAt + 1]};
    return (header[figMultiAt] & ~figMorePartsBit) == 0 && (header[figHighRomAt] & ~figHighRomBit) == 0 &&
           std::find(figChipPairs.begin(), figChipPairs.end(), chips) != figChipPairs.end() &&
           isZero(header.subspan(figMarkEnd));
}

}  // namespace

CopierHeaderKind copierHeaderKindOf(std::span<const std::uint8_t> header, bool isSwcFamily)
{
    if (header.empty()) {
        return CopierHeaderKind::none;
    }
    if (isSwcFamily) {
        return CopierHeaderKind::swc;
    }
    for (const TextMark& mark : textMarks) {
        if (carriesText(header, mark)) {
            return mark.kind;
        }
    }
    if (carriesFigMark(header)) {
        return CopierHeaderKind::fig;
    }
    return isZero(header) ? CopierHeaderKind::blank : CopierHeaderKind::other;
}

const char* copierHeaderKindName(CopierHeaderKind kind)
{
    return kindNames[static_cast<std::size_t>(kind)].name;
}

}  // namespace ctlx
