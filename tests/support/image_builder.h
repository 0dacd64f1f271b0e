// Test support: builds cartridge images, with a plausible internal header where it is asked for and
// data blocks that name their own index, and a scratch directory per test. The one image builder of
// the tests, the sample maker, the benchmark and the fuzzers; it spells out the image's offsets on
// its own rather than taking them from the code under test, so that a wrong constant there shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace ctlx::testing {

// Where things lie in an image and in its headers.
namespace image {

constexpr std::size_t blockBytes = 32768;  // the unit of the LOCK ROM order and of the block pattern
constexpr std::size_t mbitBytes = 131072;
constexpr std::size_t blocksPerMbit = mbitBytes / blockBytes;

// The internal header: 32 bytes at one of two places in the linear data.
constexpr std::size_t lowHeaderOffset = 0x7FC0;
constexpr std::size_t highHeaderOffset = 0xFFC0;
constexpr std::size_t internalHeaderBytes = 32;
constexpr std::size_t nameAt = 0;
constexpr std::size_t nameBytes = 21;
constexpr std::size_t mapModeAt = 21;
constexpr std::size_t romTypeAt = 22;
constexpr std::size_t romSizeAt = 23;
constexpr std::size_t sramSizeAt = 24;
constexpr std::size_t countryAt = 25;
constexpr std::size_t makerAt = 26;
constexpr std::size_t versionAt = 27;
constexpr std::size_t complementAt = 28;  // 16-bit little-endian, the checksum's complement
constexpr std::size_t checksumAt = 30;    // 16-bit little-endian

// The SWC family's copier header before the data.
constexpr std::size_t copierHeaderBytes = 512;
constexpr std::size_t swcSizeAt = 0;  // 16-bit little-endian, in 8 KiB units
constexpr std::size_t swcSizeUnitsPerMbit = 16;
constexpr std::size_t swcFlagsAt = 2;
constexpr std::uint8_t swcMoreParts = 0x40;  // in the flags: more parts of the set follow
constexpr std::size_t swcSignatureAt = 8;
constexpr std::uint8_t swcSignature[] = {0xAA, 0xBB, 0x04};

}  // namespace image

enum class CopierFamily { mgd, swc };
enum class HeaderAt { low, high, none };

struct ImageSpec {
    int sizeMbit = 8;
    CopierFamily family = CopierFamily::mgd;
    HeaderAt headerAt = HeaderAt::low;
    std::string name = "SAMPLE CARTRIDGE     ";  // padded or cut to 21 bytes
    std::uint8_t mapMode = 0x20;
    std::uint8_t romType = 0;
    std::uint8_t romSize = 10;  // 8 Mbit
    std::uint8_t sramSize = 0;
    std::uint8_t country = 1;
    std::uint8_t maker = 0x01;
    std::uint8_t version = 0;
    std::uint16_t checksum = 0x1234;
    bool validChecksum = true;
    std::uint8_t copierFlags = 0;  // byte 2 of the SWC copier header (image::swcMoreParts: more parts follow)
    int tailBytes = 0;             // bytes past the whole Mbit (they count as copier header)
};

// The linear image data (no copier header) with the internal header placed as asked. Every 32 KiB
// block starts with its own index as a 16-bit little-endian number and is filled with a pattern of it.
std::vector<std::uint8_t> makeImageData(const ImageSpec& recipe);

// One block of makeImageData(recipe), for writing a large image without holding it.
void fillDataBlock(std::span<std::uint8_t, image::blockBytes> block, std::size_t index, const ImageSpec& recipe);

// The whole file: SWC copier header (512 bytes) or none, then the data, then any tail bytes.
std::vector<std::uint8_t> makeImageFile(const ImageSpec& recipe);

// The 32-byte internal header described by the recipe.
std::vector<std::uint8_t> makeInternalHeader(const ImageSpec& recipe);

// Marks the start of a copier header as the SWC family's: its signature, and the more-parts flag
// where asked for. The header must hold at least the signature.
void markSwcHeader(std::span<std::uint8_t> header, bool moreParts);

// The MGD LOCK ROM order of linear data: the odd 32 KiB blocks first, then the even ones.
std::vector<std::uint8_t> toMgdLockRomOrder(const std::vector<std::uint8_t>& linear);

// The linear block that a file in the MGD LOCK ROM order holds at a block position.
std::size_t mgdLockRomBlockAt(std::size_t position, std::size_t blocks);

enum class BlockOrder { linear, mgdLockRom };

// Writes the file of makeImageFile(recipe), its data in the given order, a block at a time, so that
// even a large image needs memory for one block only. False when the file cannot be written; errno
// tells why.
bool streamImageFile(const std::filesystem::path& path, const ImageSpec& recipe, BlockOrder order);

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);
// Bytes in which no two 4 KiB pages and few nearby offsets agree, so that a stretch read from the
// wrong place or put in the wrong place shows.
std::vector<std::uint8_t> patternedBytes(std::size_t size);

// A fresh empty directory under the system's temporary directory, removed when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace ctlx::testing
