#include <algorithm>
#include <array>
#include <string_view>

#include "analysis/analysis.h"

namespace ctlx {
namespace {

// The map-mode bytes a cartridge header may carry; bit 0 marks LOCK ROM.
struct MapModeRow {
    std::uint8_t code;
    const char* text;
};

// clang-format off
constexpr std::array<MapModeRow, 4> mapModes{{
    {0x20, "Normal ROM"},
    {0x21, "Normal ROM & LOCK ROM"},
    {0x30, "FAST ROM"},
    {0x31, "FAST ROM & LOCK ROM"},
}};
// clang-format on

constexpr const char* illegalModeText = "illegal mode !!";

// Indexed by the ROM type code; every code from the last row on shares its text.
// clang-format off
constexpr std::array<const char*, 7> romTypeNames{
    "ROM",
    "ROM+RAM",
    "ROM+BackupRAM",
    "ROM+DSP",
    "ROM+DSP+RAM",
    "ROM+DSP+BackupRAM",
    "???",
};
// clang-format on

// The ROM size code names the cartridge's capacity in Mbit; codes outside 9..14 read as the last row.
struct RomSizeRow {
    std::uint8_t code;
    const char* text;
    int mbit;
};

// clang-format off
constexpr std::array<RomSizeRow, 7> romSizes{{
    {9,  "4",   4},
    {10, "8",   8},
    {11, "16",  16},
    {12, "24",  24},
    {13, "32",  32},
    {14, "64",  64},
    {15, "128", 128},
}};
// clang-format on

// Indexed by the country code; every code from the last row on is unknown.
// clang-format off
constexpr std::array<const char*, 15> countryNames{
    "Japan",
    "U.S.A",
    "Europe, Australia, Oceania & Asia",
    "Sweden",
    "Finland",
    "Denmark",
    "France",
    "Holland",
    "Spain",
    "Germany, Austria & Switzerland",
    "Italy",
    "Hong Kong & China",
    "Indonesia",
    "Korea",
    "Unknown",
};
// clang-format on

constexpr std::uint8_t firstPalCountry = 2;
constexpr std::uint8_t unknownCountry = 14;
// A code n from 1 to this means 2^n KiB of battery RAM; the scoring finds the sizes below it plausible.
constexpr std::uint8_t largestSramCode = 8;
constexpr const char* unknownMaker = "Unknown";

struct MakerRow {
    std::uint8_t code;
    const char* name;
};

// The maker codes that have a name; every other code is unknown. Some makers hold two codes.
// clang-format off
constexpr std::array<MakerRow, 158> namedMakers{{
    {0x01, "NINTENDO"},
    {0x02, "AJINOMOTO"},
    {0x03, "IMAGINEER"},
    {0x05, "ZAMUSE"},
    {0x08, "CAPCOM"},
    {0x09, "HOT-B"},
    {0x0A, "JALECO"},
    {0x0B, "COCONUTS Japan"},
    {0x0E, "TECHNOS Japan"},
    {0x0F, "Mebio Software"},
    {0x12, "INFOCOM"},
    {0x13, "ELECTRONIC ARTS VICTOR"},
    {0x14, "MASIYA"},
    {0x15, "COBRA TEAM"},
    {0x16, "HUMAN"},
    {0x17, "KOEI Soft"},
    {0x18, "HUNDOS Soft"},
    {0x1A, "YANOMAN"},
    {0x1C, "TECMO"},
    {0x1E, "Forum"},
    {0x1F, "Park Place Productions / VIRGIN"},
    {0x20, "IKSS"},
    {0x21, "SUNSOFT"},
    {0x22, "PLANNING OFFSET WADA"},
    {0x23, "TELENET"},
    {0x26, "ENIX"},
    {0x28, "KEMCO"},
    {0x29, "SETA"},
    {0x2A, "CULTURE BRAIN"},
    {0x2C, "PAL Soft"},
    {0x2D, "VISIT"},
    {0x2E, "INTEC"},
    {0x2F, "SYSTEM SACOM Corp"},
    {0x33, "DATA EAST"},
    {0x34, "MagicFact"},
    {0x35, "HECT"},
    {0x3D, "LORICIEL"},
    {0x40, "SEIKA"},
    {0x41, "UBI Soft"},
    {0x46, "System 3"},
    {0x47, "Spectrum Holobyte"},
    {0x49, "IREM"},
    {0x4B, "RAYA System"},
    {0x4C, "RENOVATION"},
    {0x4D, "MAGICAL"},
    {0x4F, "U.S. Gold"},
    {0x50, "ABSOLUTE ENTERTAINMENT"},
    {0x51, "ACCLAIM"},
    {0x52, "Activision"},
    {0x53, "SAMMY"},
    {0x54, "GAMETEK"},
    {0x55, "HITECH"},
    {0x56, "LJN Ltd."},
    {0x5A, "MINDSCAPE"},
    {0x5B, "ROMSTAR"},
    {0x5D, "Technos Japan Corp. (Tradewest)"},
    {0x5F, "American Softworks"},
    {0x60, "TITUS"},
    {0x61, "VIRGIN"},
    {0x62, "MAXIS"},
    {0x63, "Origin"},
    {0x67, "OCEAN Software"},
    {0x69, "ELECTRONIC ARTS"},
    {0x6B, "LASER BEAM"},
    {0x6E, "Elite"},
    {0x6F, "Electro Brain"},
    {0x70, "INFOGRAMES"},
    {0x71, "INTERPLAY"},
    {0x72, "LucasArts"},
    {0x73, "PARKET BROS"},
    {0x75, "STORM"},
    {0x78, "THQ"},
    {0x79, "ACCOLADE"},
    {0x7A, "Triffix Entertainment"},
    {0x7C, "Microprose"},
    {0x7F, "Kemco (2)"},
    {0x80, "MISAWA"},
    {0x81, "TEICHIKO"},
    {0x82, "NAMCO"},
    {0x83, "LOZC"},
    {0x84, "KOEI"},
    {0x86, "T.I.M"},
    {0x87, "TSUKUDA"},
    {0x88, "DATAM Polystar"},
    {0x8B, "BULLET Proof"},
    {0x8C, "VIC TOKAI"},
    {0x8E, "APE Inc"},
    {0x8F, "I'MAX"},
    {0x90, "TAKARA"},
    {0x91, "CHUN Soft"},
    {0x92, "VIDEO System"},
    {0x93, "INTERBEC"},
    {0x95, "VARIE"},
    {0x96, "S'PAL"},
    {0x97, "KANEKO"},
    {0x99, "PACK-IN-VIDEO"},
    {0x9A, "NICHIBUTSU"},
    {0x9B, "TECMO"},
    {0x9C, "IMAGINEER"},
    {0xA0, "TELENET"},
    {0xA4, "KONAMI"},
    {0xA5, "K.Amusement Leasing"},
    {0xA7, "TAKARA"},
    {0xA9, "TECHNOS"},
    {0xAA, "VICTOR"},
    {0xAC, "TOEI Animation"},
    {0xAD, "TOHO Co.Ltd."},
    {0xAF, "NAMCOT"},
    {0xB0, "LJN Ltd."},
    {0xB1, "ASCII"},
    {0xB2, "BANDAI"},
    {0xB4, "ENIX"},
    {0xB6, "HAL"},
    {0xBA, "CULTURE Brain"},
    {0xBB, "SUNSOFT"},
    {0xBC, "TOSHIBA-Emi"},
    {0xBD, "SONY Imagesoft"},
    {0xBF, "SAMMY"},
    {0xC0, "TAITO"},
    {0xC2, "KEMCO"},
    {0xC3, "SQUARE Soft"},
    {0xC4, "NHK"},
    {0xC5, "DATA EAST"},
    {0xC6, "TONKIN HOUSE"},
    {0xC8, "KOEI"},
    {0xCA, "KONAMI"},
    {0xCB, "NTVIC"},
    {0xCD, "MELDAC"},
    {0xCE, "PONY CANYON"},
    {0xCF, "ANGEL"},
    {0xD0, "Disco/TAITO"},
    {0xD1, "SOFEL"},
    {0xD2, "QUEST"},
    {0xD3, "SIGMA"},
    {0xD4, "ASK Kodanaha"},
    {0xD6, "NAXAT"},
    {0xD8, "CAPCOM"},
    {0xD9, "BANPRESTO"},
    {0xDA, "TOMY"},
    {0xDB, "Hiro"},
    {0xDD, "NCS"},
    {0xDE, "HUMAN"},
    {0xDF, "ALTRON"},
    {0xE0, "K.K. DEC"},
    {0xE2, "YUTAKA"},
    {0xE4, "T&E SOFT"},
    {0xE5, "EPOCH"},
    {0xE7, "ATHENA Co. Ltd."},
    {0xE8, "ASMIK"},
    {0xE9, "NATUSUMA"},
    {0xEA, "KING RECORDS"},
    {0xEB, "ATLUS"},
    {0xEC, "EPIC/SONY"},
    {0xEE, "I.G.S"},
    {0xF2, "Left Field Entertainment"},
    {0xF3, "Beam Software"},
    {0xF4, "Tec Magik"},
    {0xFF, "Hudson Soft"},
}};
// clang-format on

constexpr bool rowsAscend(const auto& rows)
{
    for (std::size_t index = 1; index < rows.size(); ++index) {
        if (rows[index - 1].code >= rows[index].code) {
            return false;
        }
    }
    return true;
}

constexpr bool romSizesAreConsecutive()
{
    for (std::size_t index = 0; index < romSizes.size(); ++index) {
        if (romSizes[index].code != romSizes.front().code + index) {
            return false;
        }
    }
    return true;
}

static_assert(rowsAscend(namedMakers), "maker rows in ascending order, each code once");
static_assert(rowsAscend(mapModes));
static_assert(romSizesAreConsecutive(), "one ROM size row per code from 9 to 15");
static_assert(countryNames.size() == unknownCountry + 1);

// Each of these tables ends in a row that takes every code the table does not name outright ("???",
// 128 Mbit, "Unknown"). The codes before that row are the ones the scoring finds plausible; every
// other code is brought to it, so that the report and the operations read a row of the table.
struct CodeRange {
    std::uint8_t first;
    std::uint8_t last;      // the last code named outright
    std::uint8_t catchAll;  // the code of the last row
};

constexpr CodeRange lastRowTakesTheRest(std::uint8_t first, std::size_t rows)
{
    return {first, static_cast<std::uint8_t>(first + rows - 2), static_cast<std::uint8_t>(first + rows - 1)};
}

constexpr CodeRange codeRange(TableField field)
{
    switch (field) {
    case TableField::romType: return lastRowTakesTheRest(0, romTypeNames.size());
    case TableField::romSize: return lastRowTakesTheRest(romSizes.front().code, romSizes.size());
    case TableField::country: return lastRowTakesTheRest(0, countryNames.size());
    }
    return {};
}

static_assert(codeRange(TableField::romType).last == 5 && codeRange(TableField::romType).catchAll == 6);
static_assert(codeRange(TableField::romSize).last == 14 && codeRange(TableField::romSize).catchAll == 15);
static_assert(codeRange(TableField::country).last == 13 && codeRange(TableField::country).catchAll == unknownCountry);

constexpr std::array<const char*, 256> buildMakerNames()
{
    std::array<const char*, 256> names{};
    names.fill(unknownMaker);
    for (const MakerRow& row : namedMakers) {
        names[row.code] = row.name;
    }
    return names;
}

constexpr std::array<const char*, 256> makerNames = buildMakerNames();
static_assert(makerNames.size() == 256, "one maker text per code byte");

const RomSizeRow& romSizeRow(std::uint8_t romSize)
{
    return romSizes[tableCode(TableField::romSize, romSize) - romSizes.front().code];
}

}  // namespace

bool namesCode(TableField field, std::uint8_t code)
{
    const CodeRange range = codeRange(field);
    return code >= range.first && code <= range.last;
}

std::uint8_t tableCode(TableField field, std::uint8_t code)
{
    return namesCode(field, code) ? code : codeRange(field).catchAll;
}

bool isPlausibleSramSize(std::uint8_t sramSize)
{
    return sramSize < largestSramCode;
}

bool isKnownMapMode(std::uint8_t mapMode)
{
    return std::any_of(mapModes.begin(), mapModes.end(),
                       [mapMode](const MapModeRow& row) { return row.code == mapMode; });
}

const char* mapModeText(std::uint8_t mapMode)
{
    for (const MapModeRow& row : mapModes) {
        if (row.code == mapMode) {
            return row.text;
        }
    }
    return illegalModeText;
}

const char* lockRomFallbackText(Language language)
{
    // 保護模式(LOCK ROM),但被人惡意改過了 !! Shit !!
    return language == Language::chinese
               // clang-format off
               ? "\xAB" "O\xC5@\xBC\xD2\xA6\xA1(LOCK ROM),\xA6\xFD\xB3Q\xA4H\xB4" "c\xB7N\xA7\xEF\xB9L\xA4" "F !! Shit !!"
               // clang-format on
               : "LOCK ROM & SomeBody Modify This File , Shit !!";
}

const char* romTypeName(std::uint8_t romType)
{
    return romTypeNames[tableCode(TableField::romType, romType)];
}

const char* romSizeText(std::uint8_t romSize)
{
    return romSizeRow(romSize).text;
}

int claimedMbit(std::uint8_t romSize)
{
    return romSizeRow(romSize).mbit;
}

const char* countryName(std::uint8_t country)
{
    return countryNames[tableCode(TableField::country, country)];
}

const char* videoSystemName(std::uint8_t country)
{
    if (!namesCode(TableField::country, country)) {
        return "Unknown";
    }
    return country < firstPalCountry ? "NTSC" : "PAL";
}

int sramKbit(std::uint8_t sramSize)
{
    // A code n means 2^n KiB of battery RAM, shown in K bit.
    if (sramSize == 0 || sramSize > largestSramCode) {
        return 0;
    }
    return (1 << sramSize) * 8;
}

const char* makerName(std::uint8_t maker)
{
    return makerNames[maker];
}

bool isKnownMaker(std::uint8_t maker)
{
    return std::string_view(makerNames[maker]) != unknownMaker;
}

}  // namespace ctlx
