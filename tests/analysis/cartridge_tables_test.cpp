/*
 * Checks the lookups that turn one-byte cartridge codes into display text, numbers and
 * plausibility answers. Each test is self-contained and shares no state with the others, so they
 * can run in any order. Nearly all walk a local array of expected rows, passing codes from inside
 * and outside the known range, because the lookups must answer for whatever byte a cartridge
 * holds. Where two functions read the same code, their answers are also checked against each
 * other, so that a text and its number or its plausibility cannot drift apart.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "analysis/analysis.h"

namespace ctlx {
namespace {

// A row for lookups from one byte to a C string. The label only identifies the row in a failure
// message and takes no part in the comparison.
struct CodeText {
    const char* label;
    std::uint8_t code;
    const char* text;
};

TEST(RomTypeName, NamesEveryTypeAndClampedSix)
{
    // clang-format off
    const CodeText cases[] = {
        {"plain",             0, "ROM"},
        {"RAM",               1, "ROM+RAM"},
        {"backup RAM",        2, "ROM+BackupRAM"},
        {"DSP",               3, "ROM+DSP"},
        {"DSP and RAM",       4, "ROM+DSP+RAM"},
        {"DSP and backup",    5, "ROM+DSP+BackupRAM"},
        {"clamped 6",         6, "???"},
        {"unclamped 200",   200, "???"},
    };
    // clang-format on
    for (const CodeText& c : cases) {
        // The expectations below do not stop the test, so one run reports all wrong rows, each
        // with its label.
        SCOPED_TRACE(c.label);
        // Compares characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(romTypeName(c.code), c.text);
    }
}

// The sizes are not a plain doubling: 11 gives 16 and 13 gives 32, but 12 between them gives 24,
// so a shift by the code cannot replace the table.
TEST(RomSizeText, GivesTheMbitTextAndItsValue)
{
    struct SizeCase {
        std::uint8_t code;
        const char* text;
        int mbit;
    };
    // clang-format off
    const SizeCase cases[] = {
        {9,  "4",   4},
        {10, "8",   8},
        {11, "16",  16},
        {12, "24",  24},
        {13, "32",  32},
        {14, "64",  64},
        {15, "128", 128},
        {8,  "128", 128},  // unclamped codes outside 9..14 read as the last row
        {16, "128", 128},
        {0,  "128", 128},
    };
    // clang-format on
    for (const SizeCase& c : cases) {
        // Cast to int because a stream prints a std::uint8_t as a character, which is unreadable
        // for codes this low.
        SCOPED_TRACE(static_cast<int>(c.code));
        EXPECT_STREQ(romSizeText(c.code), c.text);
        EXPECT_EQ(claimedMbit(c.code), c.mbit);
        // Ties text to number: code 12 must give "24" and 24. The text therefore has to stay bare
        // digits, without a unit or padding.
        EXPECT_EQ(std::to_string(claimedMbit(c.code)), romSizeText(c.code));
    }
}

// The video system changes at two edges: 0 and 1 are NTSC, 2 to 13 PAL, and from 14 on both name
// and system are "Unknown".
TEST(CountryName, NamesCountriesAndTheirVideoSystem)
{
    struct CountryCase {
        std::uint8_t code;
        const char* name;
        const char* video;
    };
    // clang-format off
    const CountryCase cases[] = {
        {0,   "Japan",                             "NTSC"},
        {1,   "U.S.A",                             "NTSC"},
        {2,   "Europe, Australia, Oceania & Asia", "PAL"},
        {3,   "Sweden",                            "PAL"},
        {4,   "Finland",                           "PAL"},
        {5,   "Denmark",                           "PAL"},
        {6,   "France",                            "PAL"},
        {7,   "Holland",                           "PAL"},
        {8,   "Spain",                             "PAL"},
        {9,   "Germany, Austria & Switzerland",    "PAL"},
        {10,  "Italy",                             "PAL"},
        {11,  "Hong Kong & China",                 "PAL"},
        {12,  "Indonesia",                         "PAL"},
        {13,  "Korea",                             "PAL"},
        {14,  "Unknown",                           "Unknown"},
        {255, "Unknown",                           "Unknown"},
    };
    // clang-format on
    for (const CountryCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        EXPECT_STREQ(countryName(c.code), c.name);
        EXPECT_STREQ(videoSystemName(c.code), c.video);
    }
}

// The edges of each table's range: the codes named outright stay, every other one reads as the
// last row, and the text looked up is that row's for the code as given and as brought there.
TEST(TableCode, KeepsTheCodesATableNamesAndBringsTheRestToItsLastRow)
{
    // The two expected results are independent: ROM type 6 is its own table code yet not named,
    // because 6 is the fallback row itself.
    struct EdgeCase {
        const char* label;
        TableField field;
        std::uint8_t code;
        bool named;
        std::uint8_t tableCode;
    };
    // clang-format off
    const EdgeCase cases[] = {
        {"ROM type 0",    TableField::romType,   0, true,   0},
        {"ROM type 5",    TableField::romType,   5, true,   5},
        {"ROM type 6",    TableField::romType,   6, false,  6},
        {"ROM type 7",    TableField::romType,   7, false,  6},
        {"ROM type 255",  TableField::romType, 255, false,  6},
        {"ROM size 0",    TableField::romSize,   0, false, 15},
        {"ROM size 8",    TableField::romSize,   8, false, 15},
        {"ROM size 9",    TableField::romSize,   9, true,   9},
        {"ROM size 14",   TableField::romSize,  14, true,  14},
        {"ROM size 15",   TableField::romSize,  15, false, 15},
        {"ROM size 16",   TableField::romSize,  16, false, 15},
        {"ROM size 255",  TableField::romSize, 255, false, 15},
        {"country 0",     TableField::country,   0, true,   0},
        {"country 13",    TableField::country,  13, true,  13},
        {"country 14",    TableField::country,  14, false, 14},
        {"country 15",    TableField::country,  15, false, 14},
        {"country 255",   TableField::country, 255, false, 14},
    };
    // clang-format on
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(namesCode(c.field, c.code), c.named);
        EXPECT_EQ(tableCode(c.field, c.code), c.tableCode);
        // Clamping must not make a bad code look good: ROM size 0 goes to 15, still unnamed,
        // whereas 14 would pass as a real size.
        EXPECT_EQ(namesCode(c.field, tableCode(c.field, c.code)), c.named) << "as plausible once brought there";
        // Uses the expected code from the row, not the result of tableCode, so the text lookups
        // are checked on their own. Country 255, for example, must read the same as country 14.
        switch (c.field) {
        case TableField::romType: EXPECT_STREQ(romTypeName(c.code), romTypeName(c.tableCode)); break;
        case TableField::romSize: EXPECT_STREQ(romSizeText(c.code), romSizeText(c.tableCode)); break;
        case TableField::country: EXPECT_STREQ(countryName(c.code), countryName(c.tableCode)); break;
        }
    }
}

TEST(IsPlausibleSramSize, TakesTheSizesBelowTheLargestShown)
{
    // clang-format off
    const std::pair<std::uint8_t, bool> cases[] = {
        {0, true}, {1, true}, {7, true}, {8, false}, {9, false}, {255, false},
    };
    // clang-format on
    for (const auto& [code, plausible] : cases) {
        SCOPED_TRACE(static_cast<int>(code));
        EXPECT_EQ(isPlausibleSramSize(code), plausible);
    }
    // Display and plausibility have different limits: code 8 still yields 2048 Kbit but is already
    // refused above.
    EXPECT_GT(sramKbit(8), 0) << "the largest size is shown, though not plausible";
}

// From 1 to 8 the value equals 8 shifted left by the code, so 3 gives 64. Zero is a special case,
// since the shift would give 8 instead of 0, and codes from 9 on give 0 rather than growing
// further.
TEST(SramKbit, DoublesPerCodeUpToEight)
{
    // clang-format off
    const std::pair<std::uint8_t, int> cases[] = {
        {0, 0}, {1, 16}, {2, 32}, {3, 64}, {4, 128}, {5, 256}, {6, 512}, {7, 1024}, {8, 2048},
        {9, 0}, {255, 0},
    };
    // clang-format on
    for (const auto& [code, kbit] : cases) {
        SCOPED_TRACE(static_cast<int>(code));
        EXPECT_EQ(sramKbit(code), kbit);
    }
}

// Names are not unique: 0x1C and 0x9B both read "TECMO", so a name cannot be turned back into its
// code.
TEST(MakerName, NamesKnownCodesAndCallsTheRestUnknown)
{
    // clang-format off
    const CodeText cases[] = {
        {"zero",              0x00, "Unknown"},
        {"first named",       0x01, "NINTENDO"},
        {"gap",               0x04, "Unknown"},
        {"virgin pair",       0x1F, "Park Place Productions / VIRGIN"},
        {"tecmo",             0x1C, "TECMO"},
        {"tecmo again",       0x9B, "TECMO"},
        {"tradewest",         0x5D, "Technos Japan Corp. (Tradewest)"},
        {"apostrophe",        0x8F, "I'MAX"},
        {"ampersand",         0xE4, "T&E SOFT"},
        {"last but one gap",  0xFE, "Unknown"},
        {"last",              0xFF, "Hudson Soft"},
    };
    // clang-format on
    for (const CodeText& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_STREQ(makerName(c.code), c.text);
        EXPECT_EQ(isKnownMaker(c.code), std::string(c.text) != "Unknown");
    }
}

// Counts over the whole byte range, which catches a row lost or added where the samples above do
// not look.
TEST(MakerName, Has158NamedCodes)
{
    int named = 0;
    // An int counter, since a std::uint8_t would wrap from 255 to 0 and the loop would never end.
    for (int code = 0; code <= 0xFF; ++code) {
        const std::string name = makerName(static_cast<std::uint8_t>(code));
        EXPECT_FALSE(name.empty()) << code;
        if (isKnownMaker(static_cast<std::uint8_t>(code))) {
            ++named;
        }
    }
    EXPECT_EQ(named, 158);
}

// The whole byte has to match: 0x01 has the low bit of the lock modes and 0x22 is close to 0x21,
// yet both are illegal.
TEST(MapModeText, NamesTheFourModesAndCallsOthersIllegal)
{
    // clang-format off
    const CodeText cases[] = {
        {"normal",      0x20, "Normal ROM"},
        {"normal lock", 0x21, "Normal ROM & LOCK ROM"},
        {"fast",        0x30, "FAST ROM"},
        {"fast lock",   0x31, "FAST ROM & LOCK ROM"},
        {"zero",        0x00, "illegal mode !!"},
        {"lock alone",  0x01, "illegal mode !!"},
        {"0x80",        0x80, "illegal mode !!"},
        {"0x22",        0x22, "illegal mode !!"},
    };
    // clang-format on
    for (const CodeText& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_STREQ(mapModeText(c.code), c.text);
        EXPECT_EQ(isKnownMapMode(c.code), std::string(c.text) != "illegal mode !!");
    }
}

// The Chinese form is compared as raw Big5 bytes, written as escapes so that the encoding of this
// source does not matter.
TEST(LockRomFallbackText, HasAnEnglishAndABig5Form)
{
    EXPECT_STREQ(lockRomFallbackText(Language::english), "LOCK ROM & SomeBody Modify This File , Shit !!");
    // 保護模式(LOCK ROM),但被人惡意改過了 !! Shit !!
    EXPECT_EQ(std::string(lockRomFallbackText(Language::chinese)),
              "\xAB\x4F\xC5\x40\xBC\xD2\xA6\xA1(LOCK ROM),\xA6\xFD\xB3\x51\xA4\x48\xB4\x63\xB7\x4E\xA7\xEF\xB9\x4C"
              "\xA4\x46 !! Shit !!");
}

}  // namespace
}  // namespace ctlx
