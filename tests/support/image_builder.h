// Test support: builds cartridge images in memory, with a plausible internal header where it is
// asked for and data blocks that name their own index, and a scratch directory per test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ctlx::testing {

enum class CopierFamily { mgd, swc };
enum class HeaderAt { low, high, none };

struct ImageSpec {
    int sizeMbit = 8;
    CopierFamily family = CopierFamily::mgd;
    HeaderAt headerAt = HeaderAt::low;
    std::string name = "SAMPLE CARTRIDGE     ";  // padded or cut to 21 bytes
    std::uint8_t mapMode = 0x20;
    std::uint8_t romType = 0;
    std::uint8_t romSize = 10;   // 8 Mbit
    std::uint8_t sramSize = 0;
    std::uint8_t country = 1;
    std::uint8_t maker = 0x01;
    std::uint8_t version = 0;
    bool validChecksum = true;
    std::uint8_t copierFlags = 0;  // byte 2 of the SWC copier header (0x40: more parts follow)
    int tailBytes = 0;             // bytes past the whole Mbit (they count as copier header)
};

// The linear image data (no copier header) with the internal header placed as asked. Every 32 KiB
// block starts with its own index as a 16-bit little-endian number and is filled with a pattern of it.
std::vector<std::uint8_t> makeImageData(const ImageSpec& recipe);

// The whole file: SWC copier header (512 bytes) or none, then the data, then any tail bytes.
std::vector<std::uint8_t> makeImageFile(const ImageSpec& recipe);

// The 32-byte internal header described by the recipe.
std::vector<std::uint8_t> makeInternalHeader(const ImageSpec& recipe);

// The MGD LOCK ROM order of linear data: the odd 32 KiB blocks first, then the even ones.
std::vector<std::uint8_t> toMgdLockRomOrder(const std::vector<std::uint8_t>& linear);

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);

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
