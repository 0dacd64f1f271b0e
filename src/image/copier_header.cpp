#include <algorithm>
#include <array>
#include <cassert>

#include "image/copier_header.h"
#include "image/image.h"

namespace ctlx {
namespace {

using namespace copier;
constexpr std::uint8_t noBits = noFlags;

// The flag each ROM type of the internal header asks for; the index is the clamped type (0..6), and
// a type the scoring clamped to 6 has no memory the copier must know of.
// clang-format off
constexpr std::array<std::uint8_t, 7> romTypeFlags{
    noBits,        // 0 ROM
    ramBit,        // 1 ROM+RAM
    backupRamBit,  // 2 ROM+BackupRAM
    noBits,        // 3 ROM+DSP
    ramBit,        // 4 ROM+DSP+RAM
    backupRamBit,  // 5 ROM+DSP+BackupRAM
    noBits,        // 6 ???
};
// clang-format on
static_assert(signatureEnd == 11, "the builder owns bytes 0 to 10 only");

std::uint8_t flagsForRomType(std::uint8_t romType)
{
    return romType < romTypeFlags.size() ? romTypeFlags[romType] : noBits;
}

}  // namespace

void buildCopierHeader(std::span<std::uint8_t> header, std::uint8_t romType, std::uint8_t mapMode,
                       std::int16_t sizeMbit, FlagsByte flags)
{
    assert(header.size() >= copierHeaderSize);
    // The product is kept in 16 bits, so 4096 Mbit and more wrap around as the copiers expect.
    const auto units = static_cast<std::uint16_t>(static_cast<std::uint16_t>(sizeMbit) * unitsPerMbit);
    header[sizeUnitsLowAt] = static_cast<std::uint8_t>(units & 0xFF);
    header[sizeUnitsHighAt] = static_cast<std::uint8_t>(units >> 8);

    // Only the end of a join keeps the first part's flags, its more-parts bit turned over.
    header[flagsAt] =
        flags == FlagsByte::morePartsFlipped ? static_cast<std::uint8_t>(header[flagsAt] ^ morePartsBit) : noBits;
    for (std::size_t i = 0; i < reservedLength; ++i) {
        header[reservedAt + i] = 0;
    }
    std::copy(signature.begin(), signature.end(), header.begin() + signatureAt);

    // These only add bits: a flag kept by the flip stays set even where the image no longer asks for it.
    header[flagsAt] |= flagsForRomType(romType);
    if ((mapMode & lockRomMapBit) != 0) {
        header[flagsAt] |= lockRomBit;
    }
}

}  // namespace ctlx
