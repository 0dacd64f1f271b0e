// Writes an MGD-family image for the benchmark: SIZE Mbit of blocks that each name their own index,
// with a valid internal header so that the conversion proceeds without /F. A LOCK ROM image keeps
// its blocks in the copier's order (odd blocks first), its header then read at the low position.
// The file is written a block at a time, so even a 256 MiB image needs no more than one block.
// Usage: make-bench-image FILE SIZE_MBIT normal|lockrom
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t blockBytes = 32768;
constexpr int blocksPerMbit = 4;
constexpr std::size_t lowHeaderOffset = 0x7FC0;
constexpr std::size_t highHeaderOffset = 0xFFC0;

enum class MapMode { normal, lockRom };

// The size code of the internal header: 2^code KiB, kept within the codes a cartridge can carry.
std::uint8_t romSizeCode(int sizeMbit)
{
    std::uint8_t code = 9;
    while (code < 14 && (1 << (code - 7)) < sizeMbit) {
        ++code;
    }
    return code;
}

std::array<std::uint8_t, 32> internalHeader(int sizeMbit, MapMode mode)
{
    std::array<std::uint8_t, 32> header{};
    const char name[] = "CTLX BENCH IMAGE     ";
    std::memcpy(header.data(), name, 21);
    header[21] = mode == MapMode::lockRom ? 0x21 : 0x20;
    header[22] = 0;  // ROM
    header[23] = romSizeCode(sizeMbit);
    header[24] = 0;  // no SRAM
    header[25] = 1;  // USA
    header[26] = 0x01;
    header[27] = 0;
    const std::uint16_t checksum = 0x5A5A;
    const auto complement = static_cast<std::uint16_t>(~checksum);
    header[28] = static_cast<std::uint8_t>(complement & 0xFF);
    header[29] = static_cast<std::uint8_t>(complement >> 8);
    header[30] = static_cast<std::uint8_t>(checksum & 0xFF);
    header[31] = static_cast<std::uint8_t>(checksum >> 8);
    return header;
}

// The linear block that the file holds at a position: the copier keeps a LOCK ROM image's odd
// blocks first, then the even ones.
int linearBlockAt(int position, int blocks, MapMode mode)
{
    if (mode == MapMode::normal) {
        return position;
    }
    const int half = blocks / 2;
    return position < half ? 2 * position + 1 : 2 * (position - half);
}

void fillBlock(std::array<std::uint8_t, blockBytes>& block, int linear, int sizeMbit, MapMode mode)
{
    block.fill(static_cast<std::uint8_t>(linear * 7 + 1));
    block[0] = static_cast<std::uint8_t>(linear & 0xFF);
    block[1] = static_cast<std::uint8_t>(linear >> 8);
    const std::size_t headerAt = mode == MapMode::lockRom ? highHeaderOffset : lowHeaderOffset;
    if (static_cast<std::size_t>(linear) == headerAt / blockBytes) {
        const auto header = internalHeader(sizeMbit, mode);
        std::memcpy(block.data() + headerAt % blockBytes, header.data(), header.size());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make-bench-image FILE SIZE_MBIT normal|lockrom\n");
        return 2;
    }
    const int sizeMbit = std::atoi(argv[2]);
    const std::string modeName = argv[3];
    if (sizeMbit < 1 || sizeMbit > 8192 || (modeName != "normal" && modeName != "lockrom")) {
        std::fprintf(stderr, "make-bench-image: SIZE_MBIT 1 to 8192, mode normal or lockrom\n");
        return 2;
    }
    const MapMode mode = modeName == "lockrom" ? MapMode::lockRom : MapMode::normal;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    static std::array<std::uint8_t, blockBytes> block;
    const int blocks = sizeMbit * blocksPerMbit;
    for (int position = 0; position < blocks; ++position) {
        fillBlock(block, linearBlockAt(position, blocks, mode), sizeMbit, mode);
        if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) {
            std::perror(argv[1]);
            std::fclose(out);
            return 1;
        }
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
