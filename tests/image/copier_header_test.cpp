/*
 * Feeds buildCopierHeader a ROM type, map mode, size and flag mode, then compares the start of the
 * buffer with expected bytes. The table test covers the size units, the flag bits and the
 * signature; the other two pin the complete eleven-byte result and the untouched tail of a longer
 * buffer. Each test prepares its own buffer, so the tests share nothing but constants.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "image/copier_header.h"
#include "image/image.h"

namespace ctlx {
namespace {

// Expected bytes 3 to 10 of the header: five zeros, then the signature AA BB 04 at offsets 8 to
// 10.
constexpr std::array<std::uint8_t, 8> signatureRun{0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0x04};

// Bytes 0 and 1 of the expected result hold the size, low byte first, in units of 16 to the Mbit.
// For 24 Mbit that is 384, or 0x0180, stored as 80 01. The count is 16 bits wide, so 4096 Mbit
// gives 65536 and wraps to 0.
struct HeaderCase {
    const char* label;
    // Placed in byte 2 before the call. It matters for morePartsFlipped, which toggles bit 0x40
    // and keeps the rest, so 0x4C becomes 0x0C; fresh starts from zero and drops even 0xFF.
    std::uint8_t flagsBefore;
    std::uint8_t romType;
    std::uint8_t mapMode;
    std::int16_t sizeMbit;
    FlagsByte flags;
    std::array<std::uint8_t, 3> expected;  // bytes 0 to 2
};

// clang-format off
constexpr HeaderCase headerCases[] = {
    {"8 Mbit plain ROM",                          0x00, 0, 0x20,    8, FlagsByte::fresh, {0x80, 0x00, 0x00}},
    {"24 Mbit backup RAM, LOCK ROM",              0x00, 2, 0x21,   24, FlagsByte::fresh, {0x80, 0x01, 0x30}},
    {"12 Mbit DSP with RAM, LOCK ROM",            0x00, 4, 0x31,   12, FlagsByte::fresh, {0xC0, 0x00, 0x12}},
    {"32 Mbit",                                   0x00, 0, 0x20,   32, FlagsByte::fresh, {0x00, 0x02, 0x00}},
    {"ROM+RAM sets the RAM bit",                  0x00, 1, 0x20,    8, FlagsByte::fresh, {0x80, 0x00, 0x02}},
    {"ROM+DSP+BackupRAM sets the backup-RAM bit", 0x00, 5, 0x20,    8, FlagsByte::fresh, {0x80, 0x00, 0x20}},
    {"ROM+DSP sets nothing",                      0x00, 3, 0x20,    8, FlagsByte::fresh, {0x80, 0x00, 0x00}},
    {"the clamped type 6 sets nothing",           0x00, 6, 0x20,    8, FlagsByte::fresh, {0x80, 0x00, 0x00}},
    {"4096 Mbit wraps to zero units",             0x00, 0, 0x20, 4096, FlagsByte::fresh, {0x00, 0x00, 0x00}},
    {"4097 Mbit wraps to 16 units",               0x00, 0, 0x20, 4097, FlagsByte::fresh, {0x10, 0x00, 0x00}},
    {"old flags are dropped without the flip",    0xFF, 0, 0x20,    8, FlagsByte::fresh, {0x80, 0x00, 0x00}},
    {"flip clears a set more-parts bit",          0x4C, 0, 0x20,    8, FlagsByte::morePartsFlipped, {0x80, 0x00, 0x0C}},
    {"flip sets a clear more-parts bit",          0x00, 0, 0x20,    8, FlagsByte::morePartsFlipped, {0x80, 0x00, 0x40}},
    {"flip keeps a RAM bit the type does not ask", 0x42, 0, 0x20,   8, FlagsByte::morePartsFlipped, {0x80, 0x00, 0x02}},
    {"flip and LOCK ROM add their bits",          0x40, 2, 0x21,    8, FlagsByte::morePartsFlipped, {0x80, 0x00, 0x30}},
};
// clang-format on

TEST(BuildCopierHeader, WritesSizeFlagsAndSignature)
{
    for (const HeaderCase& c : headerCases) {
        SCOPED_TRACE(c.label);
        // The 0xEE fill differs from all the expected bytes, so one that the call leaves unwritten
        // shows up as a mismatch.
        std::vector<std::uint8_t> header(copierHeaderSize, 0xEE);
        header[2] = c.flagsBefore;
        buildCopierHeader(header, c.romType, c.mapMode, c.sizeMbit, c.flags);
        EXPECT_EQ(header[0], c.expected[0]);
        EXPECT_EQ(header[1], c.expected[1]);
        EXPECT_EQ(header[2], c.expected[2]);
        EXPECT_EQ(std::vector<std::uint8_t>(header.begin() + 3, header.begin() + 11),
                  std::vector<std::uint8_t>(signatureRun.begin(), signatureRun.end()));
    }
}

TEST(BuildCopierHeader, ProducesTheFullFirstElevenBytes)
{
    std::vector<std::uint8_t> header(copierHeaderSize, 0);
    buildCopierHeader(header, 0, 0x20, 8, FlagsByte::fresh);
    const std::vector<std::uint8_t> expected{0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0x04};
    EXPECT_EQ(std::vector<std::uint8_t>(header.begin(), header.begin() + 11), expected);
}

TEST(BuildCopierHeader, KeepsEveryByteAfterTheSignature)
{
    // A source whose copier header is 1024 bytes long: the buffer holds all of it, and only bytes 0
    // to 10 may change.
    std::vector<std::uint8_t> buffer(1024);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        // Neighbouring bytes differ under this pattern, so a write past byte 10 or a shifted tail
        // does not go unnoticed as it could in a uniform buffer.
        buffer[i] = static_cast<std::uint8_t>(i * 3 + 1);
    }
    const std::vector<std::uint8_t> before = buffer;
    buildCopierHeader(buffer, 2, 0x21, 16, FlagsByte::fresh);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 11, buffer.end()),
              std::vector<std::uint8_t>(before.begin() + 11, before.end()));
}

}  // namespace
}  // namespace ctlx
