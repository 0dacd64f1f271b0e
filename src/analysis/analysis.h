// analysis: tests an image's copier header, reads and scores the internal header at its two
// possible positions, decides whether the file is one part of a set, names the header's codes and
// prints the information report. Reads the open source; writes only a new card name into it, when
// the driver asks once the header is chosen. What an image is (its layout, its copier header) is the
// image module's, which the operations use without the rest of the analysis.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "console/console.h"
#include "image/image.h"
#include "platform/files.h"

namespace ctlx {

// The 32 bytes of an internal header as they lie in the file.
HeaderCandidate parseCandidate(std::span<const std::uint8_t, 32> bytes, std::int32_t position);
Status readCandidate(FileHandle& source, std::int32_t position, HeaderCandidate& candidate);
// Scores 0..100 and sets score; brings romType, romSize and country to their tables' rows, mapMode
// to 0 when illegal, and sets modeText. The points do not depend on those changes.
std::int16_t scoreCandidate(HeaderCandidate& candidate);

// How the choice between the two readings ended. A perfect low reading stands alone: the high
// position is then never read. Otherwise the higher score stands and a tie lets the high reading
// stand; a low reading that wins is read once more (lowWins).
enum class HeaderOutcome { lowAlone, highWins, tie, lowWins };

struct HeaderChoice {
    HeaderOutcome outcome = HeaderOutcome::lowAlone;
    std::int32_t position = 0;  // of the reading that stands
    std::int16_t scoreLow = 0;
    std::int16_t scoreHigh = 0;  // 0 when never read, -1 when discarded, +10 when LOCK ROM is assumed
    std::int16_t confidence = 0;
    // A high reading that wins with an illegal map-mode byte is most likely a tampered LOCK ROM image.
    bool lockRomAssumed = false;
};

// The choice between the reading at the low position and the one at the high position (absent
// when it was not read; beside a perfect low reading it is never weighed). Pure: reads nothing.
HeaderChoice chooseHeader(const HeaderCandidate& low, const std::optional<HeaderCandidate>& high);

// A new card name to place into the image: the 21 bytes the editor made. It goes where the
// reading that stands lies, once the confidence is known and only when it is above
// trustedConfidence; otherwise the reading is the file's as it is (CartridgeInfo::cardName says
// which).
enum class CardNameMode { off, on };
struct CardNameWrite {
    CardNameMode mode = CardNameMode::off;
    std::span<const std::uint8_t> newName;  // 21 bytes
};

// Reads the two positions as the choice needs them and settles the reading that stands, with the
// new name in place when it is to be written. Writes nothing: the caller writes the name
// (writeCardName) when cardName is CardNameOutcome::written.
Status selectHeader(FileHandle& source, const ImageLayout& layout, const CardNameWrite& cardName, Language language,
                    CartridgeInfo& info);
// The new name over the name that the file holds where the reading lies.
Status writeCardName(FileHandle& source, const HeaderCandidate& reading, const CardNameWrite& cardName);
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
    std::string access;    // "100% !!"
    std::string fileName;  // name and extension as given to the report
    std::string fileSize;  // "8 Mega bit(s) & 00 Byte(s) of Header"
    std::string cardName;  // the 21-cell field: the name's bytes up to a zero, padded with blanks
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
