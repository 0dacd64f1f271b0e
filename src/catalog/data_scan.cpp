#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "catalog/catalog.h"

namespace ctlx {
namespace {

constexpr std::uint64_t checksumModulus = 0x10000;

// The sum of a run of bytes, eight at a time: the even and the odd bytes of a 64-bit word are added
// into four 16-bit lanes each, which 256 words (at most 255 * 256 a lane) cannot overflow, and the
// lanes are folded before they could.
constexpr std::uint64_t evenBytes = 0x00FF00FF00FF00FF;
constexpr std::size_t wordsPerFold = 256;

std::uint64_t foldLanes(std::uint64_t lanes)
{
    return (lanes & 0xFFFF) + (lanes >> 16 & 0xFFFF) + (lanes >> 32 & 0xFFFF) + (lanes >> 48);
}

std::uint64_t sumOf(std::span<const std::uint8_t> bytes)
{
    std::uint64_t total = 0;
    std::size_t at = 0;
    while (bytes.size() - at >= sizeof(std::uint64_t)) {
        std::uint64_t even = 0;
        std::uint64_t odd = 0;
        const std::size_t words = std::min(wordsPerFold, (bytes.size() - at) / sizeof(std::uint64_t));
        for (std::size_t i = 0; i < words; ++i, at += sizeof(std::uint64_t)) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + at, sizeof word);
            even += word & evenBytes;
            odd += word >> 8 & evenBytes;
        }
        total += foldLanes(even) + foldLanes(odd);
    }
    for (; at < bytes.size(); ++at) {
        total += bytes[at];
    }
    return total;
}

std::uint32_t crcOf(std::uint32_t crc, std::span<const std::uint8_t> bytes)
{
    // zlib takes its lengths as uInt; a bounded read buffer never comes near that.
    constexpr std::size_t largestPiece = std::numeric_limits<uInt>::max();
    for (std::size_t at = 0; at < bytes.size(); at += largestPiece) {
        const std::size_t length = std::min(bytes.size() - at, largestPiece);
        crc = static_cast<std::uint32_t>(::crc32(crc, bytes.data() + at, static_cast<uInt>(length)));
    }
    return crc;
}

}  // namespace

DataScan startDataScan(std::int64_t dataSize)
{
    DataScan scan;
    scan.dataSize = std::max<std::int64_t>(dataSize, 0);
    scan.mirrorBase =
        scan.dataSize == 0 ? 0 : static_cast<std::int64_t>(std::bit_floor(static_cast<std::uint64_t>(scan.dataSize)));
    scan.crc32 = static_cast<std::uint32_t>(::crc32(0, Z_NULL, 0));
    return scan;
}

void scanData(DataScan& scan, std::int64_t offset, std::span<const std::uint8_t> bytes)
{
    scan.crc32 = crcOf(scan.crc32, bytes);
    sumData(scan, offset, bytes);
}

void sumData(DataScan& scan, std::int64_t offset, std::span<const std::uint8_t> bytes)
{
    const std::int64_t end = offset + static_cast<std::int64_t>(bytes.size());
    // Below the mirror base, then the rest; a piece may straddle the border.
    const std::int64_t border = std::clamp(scan.mirrorBase, offset, end);
    const auto baseBytes = static_cast<std::size_t>(border - offset);
    scan.baseSum += sumOf(bytes.first(baseBytes));
    const std::span<const std::uint8_t> rest = bytes.subspan(baseBytes);
    scan.restSum += sumOf(rest);
    const std::int64_t restSize = scan.dataSize - scan.mirrorBase;
    if (restSize > 0) {
        // The part of the rest that a last, incomplete repetition covers.
        const std::int64_t prefixEnd = scan.mirrorBase + scan.mirrorBase % restSize;
        const std::int64_t restStart = border;
        const std::int64_t prefixTo = std::clamp(prefixEnd, restStart, end);
        scan.restPrefixSum += sumOf(rest.first(static_cast<std::size_t>(prefixTo - restStart)));
    }
}

std::uint16_t consoleChecksum(const DataScan& scan)
{
    const std::int64_t restSize = scan.dataSize - scan.mirrorBase;
    std::uint64_t sum = scan.baseSum;
    if (restSize > 0) {
        const auto repeats = static_cast<std::uint64_t>(scan.mirrorBase / restSize);
        sum += scan.restSum % checksumModulus * repeats + scan.restPrefixSum;
    }
    return static_cast<std::uint16_t>(sum % checksumModulus);
}

}  // namespace ctlx
