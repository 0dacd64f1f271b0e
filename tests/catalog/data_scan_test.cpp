/*
 * Feeds data to scanData in pieces of various sizes and checks that the checksum and the CRC-32 do
 * not depend on how it was cut. The expected checksum comes from a plain byte-by-byte sum over the
 * mirrored data, the expected CRC from zlib or a known check value.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "catalog/catalog.h"

namespace ctlx {
namespace {

// A fixed seed gives the same bytes on each run, so a failure can be repeated.
std::vector<std::uint8_t> randomData(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

// The mirror made byte by byte: the largest power of two, then the rest repeated to as much again.
std::uint16_t mirroredSumByHand(const std::vector<std::uint8_t>& data)
{
    std::size_t base = 1;
    // Needs at least one byte of data. For 10 Mbit, base ends at 8 Mbit and the rest is 2 Mbit,
    // which the second loop adds four times.
    while (base * 2 <= data.size()) {
        base *= 2;
    }
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < base; ++i) {
        sum += data[i];
    }
    const std::size_t rest = data.size() - base;
    // A power of two leaves no rest; testing that first also avoids a remainder by zero. With 1000
    // bytes, the 488 after the first 512 are added once and their first 24 again.
    for (std::size_t i = 0; rest > 0 && i < base; ++i) {
        sum += data[base + i % rest];
    }
    return static_cast<std::uint16_t>(sum);
}

// The total size is given before any data, and each piece comes in order with its offset. The last
// one may be shorter. A piece size of zero would never end the loop.
DataScan scanInPieces(const std::vector<std::uint8_t>& data, std::size_t piece)
{
    DataScan scan = startDataScan(static_cast<std::int64_t>(data.size()));
    for (std::size_t at = 0; at < data.size(); at += piece) {
        const std::size_t length = std::min(piece, data.size() - at);
        scanData(scan, static_cast<std::int64_t>(at), std::span(data).subspan(at, length));
    }
    return scan;
}

TEST(ConsoleChecksum, MirrorsTheRestOfSizesThatAreNotAPowerOfTwo)
{
    constexpr std::size_t mbit = 131072;
    struct Case {
        const char* label;
        std::size_t size;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"1 Mbit",   1 * mbit}, {"8 Mbit",  8 * mbit},  {"10 Mbit", 10 * mbit}, {"12 Mbit", 12 * mbit},
        {"20 Mbit", 20 * mbit}, {"24 Mbit", 24 * mbit}, {"3 Mbit",   3 * mbit}, {"7 Mbit",   7 * mbit},
        {"odd size, rest not a divisor", 1000}, {"one byte", 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::uint8_t> data = randomData(c.size, static_cast<unsigned>(c.size));
        // Pieces that straddle the mirror's border and the rest's last, incomplete repetition.
        for (const std::size_t piece : {std::size_t{262144}, std::size_t{32768}, std::size_t{777}, c.size}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(consoleChecksum(scanInPieces(data, piece)), mirroredSumByHand(data));
        }
    }
}

TEST(ConsoleChecksum, SumsAllFFBytesWithoutOverflow)
{
    // The mirror fills this up to 2^22 bytes of 255, a sum of 1,069,547,520, far beyond the 16
    // bits that the result keeps.
    const std::vector<std::uint8_t> data(24 * 131072, 0xFF);
    EXPECT_EQ(consoleChecksum(scanInPieces(data, 1 << 20)), mirroredSumByHand(data));
}

TEST(ConsoleChecksum, NoDataSumsToZero)
{
    EXPECT_EQ(consoleChecksum(startDataScan(0)), 0);
}

TEST(ScanData, Crc32IsOneOfTheWholeDataWhateverThePieces)
{
    const std::vector<std::uint8_t> data = randomData(300000, 7);
    const auto whole = static_cast<std::uint32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size())));
    EXPECT_EQ(scanInPieces(data, 4096).crc32, whole);
    // Three pieces of 99,999 bytes leave a last one of just 3.
    EXPECT_EQ(scanInPieces(data, 99999).crc32, whole);
    // The check value of CRC-32 (ISO-HDLC), the one zip and dump lists use.
    const std::string check = "123456789";
    const std::vector<std::uint8_t> checkBytes(check.begin(), check.end());
    EXPECT_EQ(scanInPieces(checkBytes, 4).crc32, 0xCBF43926U);
}

}  // namespace
}  // namespace ctlx
