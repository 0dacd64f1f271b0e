// analysis: measures an image, tests its copier header, reads and scores the internal header at its
// two possible positions, decides whether the file is one part of a set, names the header's codes
// and prints the information report. Reads the open source; writes only a new card name into it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "console/console.h"
#include "platform/files.h"

namespace ctlx {

constexpr std::int32_t blockSize = 32768;
constexpr std::int32_t mbitSize = 131072;
constexpr std::size_t copierHeaderSize = 512;
constexpr std::int32_t lowHeaderOffset = 0x7FC0;
constexpr std::int32_t highHeaderOffset = 0xFFC0;
constexpr std::size_t cardNameLength = 21;
// The block counts are 16-bit numbers: from 1 GiB on (8192 Mbit, 32768 blocks) they would wrap, and
// a conversion or a join would write a header and no data. No cartridge comes near that size.
constexpr std::int64_t largestImageSize = (std::int64_t{1} << 30) - 1;

struct ImageLayout {
    std::int32_t fileSize = 0;
    std::int32_t headerLength = 0;  // fileSize modulo 32768: whatever lies beyond whole blocks
    std::int16_t sizeMbit = 0;      // fileSize >> 17, header included, kept in 16 bits
    std::int16_t blockCount = 0;    // sizeMbit * 4
    std::span<std::uint8_t> copierHeader;  // max(headerLength, 512) bytes from the heap
    bool isSwcFamily = false;
    bool multiFile = false;
};

// The geometry of a file of the given size (copierHeader, family and multiFile left alone).
void measureImage(std::int32_t fileSize, ImageLayout& layout);

// Takes the copier-header buffer from the heap (once), reads the first headerLength bytes into it
// and tests the SWC signature AA BB 04 at bytes 8 to 10.
IoStatus readCopierHeader(FileHandle& source, ImageLayout& layout);

struct HeaderCandidate {
    std::int32_t position = 0;
    std::array<char, cardNameLength + 1> name{};
    std::uint8_t mapMode = 0;
    std::uint8_t romType = 0;
    std::uint8_t romSize = 0;
    std::uint8_t sramSize = 0;
    std::uint8_t country = 0;
    std::uint8_t maker = 0;
    std::uint8_t version = 0;
    std::uint8_t complementLow = 0;
    std::uint8_t complementHigh = 0;
    std::uint8_t checksumLow = 0;
    std::uint8_t checksumHigh = 0;
    std::string modeText;
    std::int16_t score = 0;
};

struct CartridgeInfo {
    HeaderCandidate reading;  // the reading that stands
    std::int16_t scoreLow = 0;
    std::int16_t scoreHigh = 0;  // 0 when never read, -1 when discarded
    std::int16_t confidence = 0;
};

// The 32 bytes of an internal header as they lie in the file.
HeaderCandidate parseCandidate(std::span<const std::uint8_t, 32> bytes, std::int32_t position);
IoStatus readCandidate(FileHandle& source, std::int32_t position, HeaderCandidate& candidate);
// Scores 0..100, clamps romType, romSize and country, may zero mapMode, sets modeText.
std::int16_t scoreCandidate(HeaderCandidate& candidate);

// In card-name mode the new name is written into the source at the winning reading's position.
enum class CardNameMode { off, on };
struct CardNameWrite {
    CardNameMode mode = CardNameMode::off;
    std::span<const std::uint8_t> newName;  // 21 bytes
};

IoStatus selectHeader(FileHandle& source, const ImageLayout& layout, const CardNameWrite& cardName,
                      Language language, CartridgeInfo& info);
void decideMultiFile(ImageLayout& layout, const CartridgeInfo& info);

// The cartridge field tables. Callers pass clamped codes; the maker table covers all 256.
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

// Prints the thirteen lines, then the Image Format line and hands over (proceed), or the status
// display (cancelled: no operation runs in this run).
ReportOutcome printInformationReport(const ReportRequest& request, const ImageLayout& layout,
                                     const CartridgeInfo& info);

}  // namespace ctlx
