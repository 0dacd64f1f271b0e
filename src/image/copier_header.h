// image/copier_header: the SWC family's 512-byte copier header, in one place for everything that
// reads or writes one: the analysis that detects it, the builder that makes one, the join that
// follows its more-parts bit and the split that sets it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ctlx::copier {

// Bytes 0 and 1: the size in 8 KiB units, little-endian, sixteen to the Mbit.
constexpr std::size_t sizeUnitsLowAt = 0;
constexpr std::size_t sizeUnitsHighAt = 1;
constexpr std::uint16_t unitsPerMbit = 16;
// Byte 2: the flags.
constexpr std::size_t flagsAt = 2;
constexpr std::uint8_t noFlags = 0x00;
constexpr std::uint8_t ramBit = 0x02;
constexpr std::uint8_t lockRomBit = 0x10;
constexpr std::uint8_t backupRamBit = 0x20;
constexpr std::uint8_t morePartsBit = 0x40;  // another part of the set follows this one
// Bytes 3 to 7 are zero; bytes 8 to 10 mark the family.
constexpr std::size_t reservedAt = 3;
constexpr std::size_t reservedLength = 5;
constexpr std::size_t signatureAt = 8;
constexpr std::array<std::uint8_t, 3> signature{0xAA, 0xBB, 0x04};
constexpr std::size_t signatureEnd = signatureAt + signature.size();
static_assert(reservedAt + reservedLength == signatureAt);

// The first headerLength bytes of a file carry the SWC family's mark.
inline bool carriesSignature(std::span<const std::uint8_t> header, std::size_t headerLength)
{
    if (headerLength < signatureEnd || header.size() < signatureEnd) {
        return false;
    }
    return std::equal(signature.begin(), signature.end(), header.begin() + signatureAt);
}

inline bool saysMorePartsFollow(std::span<const std::uint8_t> header)
{
    return header.size() > flagsAt && (header[flagsAt] & morePartsBit) != 0;
}

}  // namespace ctlx::copier

namespace ctlx {

// Byte 2 of a header being built: started from zero, or (at the end of a join) the first part's
// flags kept with the more-parts bit turned over.
enum class FlagsByte { fresh, morePartsFlipped };

// Rewrites bytes 0 to 10 of the header buffer (at least 512 bytes).
void buildCopierHeader(std::span<std::uint8_t> header, std::uint8_t romType, std::uint8_t mapMode,
                       std::int16_t sizeMbit, FlagsByte flags);

}  // namespace ctlx
