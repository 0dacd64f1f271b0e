// image: what an image is, as every part of the program sees it: its geometry in 32 KiB blocks and
// whole Mbit, its copier header read and built (copier_header.h), the copy of its blocks
// (block_copy.h), and the internal-header reading that the analysis leaves for the operations.
// The analysis, the conversion, the join and the split build on it; it scores nothing and draws nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/files.h"

namespace ctlx {

constexpr std::int32_t blockSize = 32768;
constexpr std::int32_t mbitSize = 131072;
constexpr unsigned mbitShift = 17;
constexpr int blocksPerMbit = mbitSize / blockSize;
static_assert((1 << mbitShift) == mbitSize);
constexpr std::size_t copierHeaderSize = 512;
constexpr std::int32_t lowHeaderOffset = 0x7FC0;
constexpr std::int32_t highHeaderOffset = 0xFFC0;
constexpr std::size_t cardNameLength = 21;
// Bit 0 of the internal header's map mode: a high-ROM (LOCK ROM) cartridge, whose blocks the MGD
// family keeps in another order.
constexpr std::uint8_t lockRomMapBit = 0x01;
// The block counts are 16-bit numbers: from 1 GiB on (8192 Mbit, 32768 blocks) they would wrap, and
// a conversion or a join would write a header and no data. No cartridge comes near that size.
constexpr std::int64_t largestImageSize = (std::int64_t{1} << 30) - 1;

struct ImageLayout {
    std::int32_t fileSize = 0;
    std::int32_t headerLength = 0;         // fileSize modulo 32768: whatever lies beyond whole blocks
    std::int16_t sizeMbit = 0;             // fileSize >> 17, header included, kept in 16 bits
    std::int16_t blockCount = 0;           // sizeMbit * 4
    std::span<std::uint8_t> copierHeader;  // max(headerLength, 512) bytes from the heap
    bool isSwcFamily = false;
    bool multiFile = false;
};

// The geometry of a file of the given size (copierHeader, family and multiFile left alone).
void measureImage(std::int32_t fileSize, ImageLayout& layout);

// Whole 32 KiB blocks past the last whole Mbit (0 to 3): image data all the same, which the
// conversions, the split and the join carry along unchanged after the whole Mbit. Only a rest
// under 32 KiB counts as copier header.
constexpr int tailBlockCount(const ImageLayout& layout)
{
    const std::int64_t wholeBlocks = (std::int64_t{layout.fileSize} - layout.headerLength) / blockSize;
    const std::int64_t tail = wholeBlocks - layout.blockCount;
    return tail > 0 && tail < blocksPerMbit ? static_cast<int>(tail) : 0;
}

// Takes the copier-header buffer from the heap (once), reads the first headerLength bytes into it
// and tests the SWC signature (copier_header.h).
Status readCopierHeader(FileHandle& source, ImageLayout& layout);

struct HeaderCandidate {
    std::int32_t position = 0;
    std::array<char, cardNameLength + 1> name{};
    std::uint8_t mapMode = 0;
    std::uint8_t romType = 0;
    std::uint8_t romSize = 0;      // brought into the table's range by the scoring
    std::uint8_t romSizeCode = 0;  // the byte as the header holds it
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

// Up to this confidence a reading is not trusted: no operation runs on it unless forced, and no
// new card name is written into it.
constexpr std::int16_t trustedConfidence = 60;

// What became of a new card name: none was asked for, it was written where the winning reading
// lies, or the reading was not trusted and the image was left as it was.
enum class CardNameOutcome { notAsked, written, leftAlone };

// The ROM size that a header's size code really denotes, 1 KiB shifted left by the code, for the
// codes of real cartridges (8 to 13: 2 to 64 Mbit); 0 for any other code, which tells nothing.
// Not the report's reading of the code, which takes 12 for 24 Mbit.
constexpr std::int64_t denotedRomBytes(std::uint8_t romSizeCode)
{
    return romSizeCode >= 8 && romSizeCode <= 13 ? std::int64_t{1024} << romSizeCode : 0;
}

struct CartridgeInfo {
    HeaderCandidate reading;  // the reading that stands
    std::int16_t scoreLow = 0;
    std::int16_t scoreHigh = 0;  // 0 when never read, -1 when discarded
    std::int16_t confidence = 0;
    CardNameOutcome cardName = CardNameOutcome::notAsked;
};

}  // namespace ctlx
