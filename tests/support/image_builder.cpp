/*
 * Turns a recipe into the bytes of a cartridge image, in memory or straight into a file, and holds
 * the file and scratch-directory helpers that go with it. Both ways of making an image go through
 * fillDataBlock, which needs only the recipe and a block's index, so blocks can be made in any
 * order and still agree. A file is put together as copier header, data, tail. The streaming way
 * picks the blocks in their final order as it writes, while toMgdLockRomOrder rearranges data
 * already held in memory.
 */
#include "support/image_builder.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

namespace ctlx::testing {
namespace {

using namespace image;

void putLittle16(std::uint8_t* at, unsigned value)
{
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

std::size_t headerOffset(HeaderAt at)
{
    return at == HeaderAt::low ? lowHeaderOffset : highHeaderOffset;
}

// The SWC copier header, or nothing for the MGD family; then any tail bytes come after the data.
std::vector<std::uint8_t> copierHeader(const ImageSpec& recipe)
{
    std::vector<std::uint8_t> header;
    if (recipe.family == CopierFamily::swc) {
        header.assign(copierHeaderBytes, 0);
        // The size goes in as 8 KiB units: 8 Mbit gives 8 * 16 = 128, stored as the bytes 80 00.
        putLittle16(header.data() + swcSizeAt, static_cast<unsigned>(recipe.sizeMbit) * swcSizeUnitsPerMbit);
        header[swcFlagsAt] = recipe.copierFlags;
        // Passing false leaves the flags byte as the recipe gave it, so a recipe that sets the
        // more-parts bit itself keeps it.
        markSwcHeader(header, false);
    }
    return header;
}

std::vector<std::uint8_t> tail(const ImageSpec& recipe)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < recipe.tailBytes; ++i) {
        // The values run from E0 to EF and start again every 16 bytes.
        bytes.push_back(static_cast<std::uint8_t>(0xE0 + (i & 0x0F)));
    }
    return bytes;
}

std::size_t dataBytes(const ImageSpec& recipe)
{
    return static_cast<std::size_t>(recipe.sizeMbit) * mbitBytes;
}

}  // namespace

std::vector<std::uint8_t> makeInternalHeader(const ImageSpec& recipe)
{
    std::vector<std::uint8_t> header(internalHeaderBytes, 0);
    std::string name = recipe.name;
    // "CTLX SAMPLE IMAGE" has 17 characters and gets four spaces; a longer name loses what lies
    // past byte 21.
    name.resize(nameBytes, ' ');
    std::copy(name.begin(), name.end(), header.begin() + nameAt);
    header[mapModeAt] = recipe.mapMode;
    header[romTypeAt] = recipe.romType;
    header[romSizeAt] = recipe.romSize;
    header[sramSizeAt] = recipe.sramSize;
    header[countryAt] = recipe.country;
    header[makerAt] = recipe.maker;
    header[versionAt] = recipe.version;
    const std::uint16_t checksum = recipe.checksum;
    // A valid pair adds up to 0xFFFF: 0x1234 goes with 0xEDCB. For an invalid one the checksum is
    // stored twice, which can never pass, since no number equals its own complement. The cast
    // drops the upper bits that ~ sets after promotion to int.
    const std::uint16_t complement = recipe.validChecksum ? static_cast<std::uint16_t>(~checksum) : checksum;
    putLittle16(header.data() + complementAt, complement);
    putLittle16(header.data() + checksumAt, checksum);
    return header;
}

void fillDataBlock(std::span<std::uint8_t, blockBytes> block, std::size_t index, const ImageSpec& recipe)
{
    // The fill is cut to a byte: block 2 is filled with 15, block 37 with 260 - 256 = 4. Fills
    // come round after 256 blocks, and the index written over the first two bytes tells such
    // blocks apart.
    std::fill(block.begin(), block.end(), static_cast<std::uint8_t>(index * 7 + 1));
    putLittle16(block.data(), static_cast<unsigned>(index));
    if (recipe.headerAt == HeaderAt::none) {
        return;
    }
    const std::size_t offset = headerOffset(recipe.headerAt);
    // The low header falls in block 0 and the high one (0xFFC0) in block 1, both at 0x7FC0 within
    // the block, so its 32 bytes never cross a block's end. Data too short to hold the header, as
    // with a size of 0, goes without one.
    if (offset / blockBytes == index && dataBytes(recipe) >= offset + internalHeaderBytes) {
        const auto header = makeInternalHeader(recipe);
        std::copy(header.begin(), header.end(), block.begin() + static_cast<std::ptrdiff_t>(offset % blockBytes));
    }
}

std::vector<std::uint8_t> makeImageData(const ImageSpec& recipe)
{
    std::vector<std::uint8_t> data(dataBytes(recipe));
    // A Mbit is four whole blocks, so the last block is always full and the fixed-size span never
    // reaches past the data.
    for (std::size_t block = 0; block * blockBytes < data.size(); ++block) {
        fillDataBlock(std::span<std::uint8_t, blockBytes>(data.data() + block * blockBytes, blockBytes), block, recipe);
    }
    return data;
}

std::vector<std::uint8_t> makeImageFile(const ImageSpec& recipe)
{
    std::vector<std::uint8_t> file = copierHeader(recipe);
    const auto data = makeImageData(recipe);
    file.insert(file.end(), data.begin(), data.end());
    const auto after = tail(recipe);
    file.insert(file.end(), after.begin(), after.end());
    return file;
}

void markSwcHeader(std::span<std::uint8_t> header, bool moreParts)
{
    std::copy(std::begin(swcSignature), std::end(swcSignature), header.begin() + swcSignatureAt);
    if (moreParts) {
        header[swcFlagsAt] |= swcMoreParts;
    }
}

std::size_t mgdLockRomBlockAt(std::size_t position, std::size_t blocks)
{
    const std::size_t half = blocks / 2;
    // With 8 blocks, positions 0 to 3 give blocks 1, 3, 5, 7 and positions 4 to 7 give 0, 2, 4, 6.
    // An odd count works too: 5 blocks come out as 1, 3, 0, 2, 4.
    return position < half ? 2 * position + 1 : 2 * (position - half);
}

std::vector<std::uint8_t> toMgdLockRomOrder(const std::vector<std::uint8_t>& linear)
{
    const std::size_t blocks = linear.size() / blockBytes;
    std::vector<std::uint8_t> out;
    out.reserve(linear.size());
    for (std::size_t position = 0; position < blocks; ++position) {
        const auto* start = linear.data() + mgdLockRomBlockAt(position, blocks) * blockBytes;
        out.insert(out.end(), start, start + blockBytes);
    }
    return out;
}

bool streamImageFile(const std::filesystem::path& path, const ImageSpec& recipe, BlockOrder order)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    // An empty piece (no copier header, no tail) is not written: fwrite may not be given the null
    // pointer of an empty vector.
    const auto put = [out](std::span<const std::uint8_t> bytes) {
        return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    };
    bool written = put(copierHeader(recipe));
    // Static keeps 32 KiB off the stack, but all calls share the buffer, so two threads must not
    // stream at once. Nothing is left over from one block to the next, as fillDataBlock overwrites
    // it whole.
    static std::array<std::uint8_t, blockBytes> block;
    const std::size_t blocks = dataBytes(recipe) / blockBytes;
    for (std::size_t position = 0; written && position < blocks; ++position) {
        const std::size_t index = order == BlockOrder::mgdLockRom ? mgdLockRomBlockAt(position, blocks) : position;
        fillDataBlock(block, index, recipe);
        written = put(block);
    }
    written = written && put(tail(recipe));
    // Closing may change errno, so the value from a failed write is kept and put back. If the
    // close itself fails, its own errno stands; buffered data may meet a full disk only then.
    const int error = errno;
    if (std::fclose(out) != 0) {
        return false;
    }
    errno = error;
    return written;
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::vector<std::uint8_t> patternedBytes(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // 7 * 4096 is a multiple of 256, so the first term alone would repeat in every page. The
        // page number shifts each page by one: byte 0 of page 3 is 3.
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 4096) & 0xFF);
    }
    return bytes;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    // One read of the whole file: a byte at a time through the stream's iterators takes minutes
    // for the large images under the sanitizers.
    std::vector<std::uint8_t> contents;
    constexpr std::size_t piece = 1 << 20;
    std::size_t filled = 0;
    for (;;) {
        // Room is made before each read, and gcount tells how much of it was filled. A file of
        // exactly 1 MiB takes a second pass, which reads nothing and meets the end.
        contents.resize(filled + piece);
        in.read(reinterpret_cast<char*>(contents.data() + filled), static_cast<std::streamsize>(piece));
        filled += static_cast<std::size_t>(in.gcount());
        if (!in) {
            break;
        }
    }
    // Reaching the end also sets the fail bit, so only the bad bit counts as an error here.
    if (in.bad()) {
        throw std::runtime_error("cannot read " + path.string());
    }
    contents.resize(filled);
    return contents;
}

ScratchDir::ScratchDir()
{
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("ctlx-test-" + std::to_string(::getpid()) + "-" + std::to_string(device()));
        // False means the name is already taken, and another number is tried. The directory is
        // therefore new and this object's own, which is what lets the destructor remove everything
        // in it.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch directory");
}

ScratchDir::~ScratchDir()
{
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace ctlx::testing
