// Writes an MGD-family image for the benchmark: SIZE Mbit of blocks that each name their own index,
// with a valid internal header so that the conversion proceeds without /F. A LOCK ROM image keeps
// its blocks in the copier's order (odd blocks first), its header then read at the low position.
// The file is written a block at a time, so even a 256 MiB image needs no more than one block.
// Usage: make-bench-image FILE SIZE_MBIT normal|lockrom
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/image_builder.h"

namespace {

using ctlx::testing::BlockOrder;
using ctlx::testing::HeaderAt;
using ctlx::testing::ImageSpec;

constexpr const char* usage = "usage: make-bench-image FILE SIZE_MBIT normal|lockrom\n";
constexpr int largestSizeMbit = 8192;

// The size code of the internal header: 2^code KiB, kept within the codes a cartridge can carry.
std::uint8_t romSizeCode(int sizeMbit)
{
    std::uint8_t code = 9;
    while (code < 14 && (1 << (code - 7)) < sizeMbit) {
        ++code;
    }
    return code;
}

// A whole decimal number from 1 to the largest size, or 0.
int sizeOf(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > largestSizeMbit) {
        return 0;
    }
    return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 4 || argv[1][0] == '-' || argv[1][0] == '\0') {
        std::fputs(usage, stderr);
        return 2;
    }
    const int sizeMbit = sizeOf(argv[2]);
    const std::string modeName = argv[3];
    if (sizeMbit == 0 || (modeName != "normal" && modeName != "lockrom")) {
        std::fputs(usage, stderr);
        std::fprintf(stderr, "make-bench-image: SIZE_MBIT 1 to %d, mode normal or lockrom\n", largestSizeMbit);
        return 2;
    }
    const bool lockRom = modeName == "lockrom";
    ImageSpec recipe;
    recipe.sizeMbit = sizeMbit;
    recipe.name = "CTLX BENCH IMAGE";
    recipe.headerAt = lockRom ? HeaderAt::high : HeaderAt::low;
    recipe.mapMode = lockRom ? 0x21 : 0x20;
    recipe.romSize = romSizeCode(sizeMbit);
    recipe.checksum = 0x5A5A;
    if (!ctlx::testing::streamImageFile(argv[1], recipe, lockRom ? BlockOrder::mgdLockRom : BlockOrder::linear)) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
