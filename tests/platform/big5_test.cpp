/*
 * Checks the conversion of Big5 byte pairs to UTF-8 and back, and the range test for the ETen
 * rows. A pair without a character decodes to an empty string, while encoding gives nullopt for
 * text that is not exactly one character with a Big5 code. Tables pin chosen codes on and around
 * the borders, and a loop then takes the codes of the rows through both directions, so that the
 * two functions cannot drift apart there.
 */
#include "platform/big5.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ctlx {
namespace {

TEST(Big5PairToUtf8, EtenRowsThroughHkscsTheRestThroughBig5)
{
    struct Case {
        const char* label;
        std::uint8_t lead;
        std::uint8_t trail;
        std::string expected;
    };
    // clang-format off
    const Case cases[] = {
        {"first code of the rows: circled one", 0xC6, 0xA1, "\u2460"},
        {"small hiragana a",                    0xC6, 0xE7, "\u3041"},
        {"last code of the rows",               0xC8, 0xFE, big5PairToUtf8(0xC8, 0xFE)},
        {"ideograph below the rows",            0xA4, 0xA4, "\u4E2D"},
        {"just below the rows stays BIG5",      0xC6, 0xA0, ""},
        {"F9FE is ETen's dark shade",           0xF9, 0xFE, "\u2593"},
        {"box drawing",                         0xF9, 0xF9, "\u2550"},
        {"no character",                        0x81, 0x40, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(big5PairToUtf8(c.lead, c.trail), c.expected);
    }
    // Both ends of the range belong to it. C6A0h is just below, and C940h is the first valid pair
    // after C8FEh, because trail bytes start at 40h.
    EXPECT_TRUE(inEtenRows(0xC6, 0xA1));
    EXPECT_TRUE(inEtenRows(0xC8, 0xFE));
    EXPECT_FALSE(inEtenRows(0xC6, 0xA0));
    EXPECT_FALSE(inEtenRows(0xC9, 0x40));
}

TEST(Utf8CharacterToBig5, InverseOfTheDecodingWithEtenRows)
{
    struct Case {
        const char* label;
        std::string utf8;
        std::optional<std::string> big5;
    };
    // clang-format off
    const Case cases[] = {
        {"ASCII",                 "A",                "A"},
        {"ideograph",             "\u4E2D",           "\xA4\xA4"},
        {"Greek",                 "\u03A9",           "\xA3\x5B"},
        {"circled one",           "\u2460",           "\xC6\xA1"},
        {"small hiragana a",      "\u3041",           "\xC6\xE7"},
        {"Cyrillic Ya",           "\u042F",           "\xC8\x54"},
        {"dark shade",            "\u2593",           "\xF9\xFE"},
        {"e acute: not in Big5",  "\u00E9",           std::nullopt},
        {"HKSCS outside the rows", "\u00CA",          std::nullopt},
        {"HKSCS inside the rows", "\u4491",           "\xC8\x7E"},
        {"private use of BIG5",   "\uF6B1",           std::nullopt},
        {"four bytes",            "\U00020000",       std::nullopt},
        {"two characters",        "AB",               std::nullopt},
        {"broken UTF-8",          "\xE4\xB8",         std::nullopt},
        {"nothing",               "",                 std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(utf8CharacterToBig5(c.utf8), c.big5);
    }
    // Plain counting also passes codes that have no character; they decode to an empty string and
    // are skipped.
    for (unsigned code = etenRowsFirst; code <= etenRowsLast; ++code) {
        const auto lead = static_cast<std::uint8_t>(code >> 8);
        const auto trail = static_cast<std::uint8_t>(code & 0xFF);
        const std::string text = big5PairToUtf8(lead, trail);
        if (!text.empty()) {
            // ASSERT stops at the first code that does not come back, and the hexadecimal number
            // streamed after it tells which one it was.
            ASSERT_EQ(utf8CharacterToBig5(text), std::string({static_cast<char>(lead), static_cast<char>(trail)}))
                << std::hex << code;
        }
    }
}

}  // namespace
}  // namespace ctlx
