// analysis: tests an image's copier header, reads and scores the internal header at its two
// possible positions, decides whether the file is one part of a set, names the header's codes and
// prints the information report. Reads the open source; writes only a new card name into it. What
// an image is (its layout, its copier header) is the image module's, which the operations use
// without the rest of the analysis.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "image/image.h"
#include "console/console.h"
#include "platform/files.h"

namespace ctlx {

// The 32 bytes of an internal header as they lie in the file.
HeaderCandidate parseCandidate(std::span<const std::uint8_t, 32> bytes, std::int32_t position);
IoStatus readCandidate(FileHandle& source, std::int32_t position, HeaderCandidate& candidate);
// Scores 0..100, brings romType, romSize and country to their tables' rows, may zero mapMode, sets
// modeText.
std::int16_t scoreCandidate(HeaderCandidate& candidate);

// In card-name mode the new name is written into the source at the winning reading's position, once
// the confidence is known and only when it is above trustedConfidence; otherwise nothing is written
// and the reading is the file's as it is (CartridgeInfo::cardName says which).
enum class CardNameMode { off, on };
struct CardNameWrite {
    CardNameMode mode = CardNameMode::off;
    std::span<const std::uint8_t> newName;  // 21 bytes
};

IoStatus selectHeader(FileHandle& source, const ImageLayout& layout, const CardNameWrite& cardName,
                      Language language, CartridgeInfo& info);
void decideMultiFile(ImageLayout& layout, const CartridgeInfo& info);

// The cartridge field tables. The ROM type, ROM size and country tables each end in a row that
// takes every code they do not name outright ("???", 128 Mbit, "Unknown"): the codes named outright
// are the plausible ones, and tableCode brings any other to that last row. The lookups take any
// code; the maker table covers all 256.
enum class TableField { romType, romSize, country };
bool namesCode(TableField field, std::uint8_t code);
std::uint8_t tableCode(TableField field, std::uint8_t code);
// The SRAM size indexes no table and is never brought into a range: the sizes below the largest
// one that sramKbit shows are plausible.
bool isPlausibleSramSize(std::uint8_t sramSize);
const char* romTypeName(std::uint8_t romType);
const char* romSizeText(std::uint8_t romSize);
int claimedMbit(std::uint8_t romSize);
const char* countryName(std::uint8_t country);
const char* videoSystemName(std::uint8_t country);
int sramKbit(std::uint8_t sramSize);
const char* makerName(std::uint8_t maker);
bool isKnownMaker(std::uint8_t maker);  // named anything but "Unknown"
// The four map-mode bytes and their texts; every other byte is "illegal mode !!".
bool isKnownMapMode(std::uint8_t mapMode);
const char* mapModeText(std::uint8_t mapMode);
// The mode text of a high reading whose map-mode byte was illegal (LOCK ROM assumed).
const char* lockRomFallbackText(Language language);

struct ReportRequest {
    Language language = Language::english;
    bool forceConvert = false;
    bool convertRequested = false;
    bool joinRequested = false;
    bool splitRequested = false;
    std::string sourceName;
    std::string sourceExt;
};

enum class ReportOutcome { proceed, cancelled };

// The values of the report's lines as the English report shows them, each the text after the
// line's label (after " : ", or after "Information Access "): made from the same formats, tables
// and verdicts as the window's lines, for the machine-readable report.
struct ReportValues {
    std::string access;       // "100% !!"
    std::string fileName;     // name and extension as given to the report
    std::string fileSize;     // "8 Mega bit(s) & 00 Byte(s) of Header"
    std::string cardName;     // the 21-cell field: the name's bytes up to a zero, padded with blanks
    std::string fileMode;
    std::string romType;
    std::string maximumRom;   // "8 Mega bit(s)"
    std::string externalRam;  // "0 K bit(s)"
    std::string country;
    std::string videoSystem;
    std::string maker;
    std::string version;      // "0x00"
    std::string checksumUse;  // "Passed !!" or "Failed !!"
    std::string imageFormat;  // with its double quotes, as on the Image Format line
    bool trusted = false;     // above 60 %: the Image Format line shows (unforced) rather than the warning
};
ReportValues describeReport(const ReportRequest& request, const ImageLayout& layout, const CartridgeInfo& info);

// Prints the thirteen lines, then the Image Format line and hands over (proceed), or the status
// display (cancelled: no operation runs in this run).
ReportOutcome printInformationReport(const ReportRequest& request, const ImageLayout& layout,
                                     const CartridgeInfo& info);

}  // namespace ctlx
