// The images that the examples of the README and the manual page name, made in the folder given:
// the sample (GAME.SMC, and the same image as GAME.MGD), a 16 Mbit image to split in 8 Mbit parts
// (BIGGAME.MGD), a small image whose header reading is doubtful (ODDGAME.SMC), for /F, and a set
// of two SWC-family parts to join (GAME.1, GAME.2); game.sfc is the sample again, for a wildcard.
// For --json, --dat and --plain: one LOCK ROM cartridge in its three forms (LOCK.MGD, LOCK.SWC and
// the plain LOCK.SFC), a 32 KiB homebrew image (HOMEBREW.SMC) and a dump list in Logiqx XML that
// lists the cartridge by its CRC32 and size, and a game no image is (snes.xml).
#include <zlib.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/image_builder.h"

namespace {

namespace fs = std::filesystem;
using ctlx::testing::ImageSpec;

ImageSpec sample()
{
    ImageSpec recipe;
    recipe.name = "CTLX SAMPLE IMAGE";  // as make-sample-image names it
    return recipe;
}

// A 2 Mbit dump of the kind /F is for: the ROM size code says 2 Mbit (code 8), and the header
// reading is doubtful (an unknown map mode and maker, a checksum pair that does not agree).
ImageSpec doubtful()
{
    ImageSpec recipe;
    recipe.sizeMbit = 2;
    recipe.name = "ODD GAME";
    recipe.romSize = 8;
    recipe.mapMode = 0x7F;
    recipe.country = 0x7F;
    recipe.maker = 0xFE;
    recipe.validChecksum = false;
    return recipe;
}

ImageSpec lockRom()
{
    ImageSpec recipe;
    recipe.name = "LOCK";
    recipe.headerAt = ctlx::testing::HeaderAt::high;
    recipe.mapMode = 0x21;
    recipe.country = 0;  // Japan
    return recipe;
}

void writeDumpList(const fs::path& file, const std::vector<std::uint8_t>& plain)
{
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08lx", crc32(0L, plain.data(), static_cast<uInt>(plain.size())));
    std::ofstream list(file, std::ios::binary);
    list << "<?xml version=\"1.0\"?>\n"
         << "<datafile>\n"
         << "\t<header><name>Example list</name></header>\n"
         << "\t<game name=\"Lock (Japan)\">\n"
         << "\t\t<rom name=\"Lock (Japan).sfc\" size=\"" << plain.size() << "\" crc=\"" << crc << "\"/>\n"
         << "\t</game>\n"
         << "\t<game name=\"Never Dumped (USA)\">\n"
         << "\t\t<rom name=\"Never Dumped (USA).sfc\" size=\"1048576\" crc=\"00000001\"/>\n"
         << "\t</game>\n"
         << "</datafile>\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: make-example-images FOLDER\n", stderr);
        return 2;
    }
    try {
        const fs::path folder = argv[1];
        ImageSpec big = sample();
        big.sizeMbit = 16;
        big.romSize = 11;
        ctlx::testing::writeFile(folder / "GAME.SMC", ctlx::testing::makeImageFile(sample()));
        ctlx::testing::writeFile(folder / "GAME.MGD", ctlx::testing::makeImageFile(sample()));
        ctlx::testing::writeFile(folder / "game.sfc", ctlx::testing::makeImageFile(sample()));
        ctlx::testing::writeFile(folder / "BIGGAME.MGD", ctlx::testing::makeImageFile(big));
        ctlx::testing::writeFile(folder / "ODDGAME.SMC", ctlx::testing::makeImageFile(doubtful()));
        ImageSpec part = sample();
        part.family = ctlx::testing::CopierFamily::swc;
        part.sizeMbit = 4;
        part.copierFlags = ctlx::testing::image::swcMoreParts;
        ctlx::testing::writeFile(folder / "GAME.1", ctlx::testing::makeImageFile(part));
        part.copierFlags = 0;
        ctlx::testing::writeFile(folder / "GAME.2", ctlx::testing::makeImageFile(part));
        const std::vector<std::uint8_t> plain = ctlx::testing::makeImageData(lockRom());
        ctlx::testing::writeFile(folder / "LOCK.SFC", plain);
        ctlx::testing::writeFile(folder / "LOCK.MGD", ctlx::testing::toMgdLockRomOrder(plain));
        ImageSpec swc = lockRom();
        swc.family = ctlx::testing::CopierFamily::swc;
        ctlx::testing::writeFile(folder / "LOCK.SWC", ctlx::testing::makeImageFile(swc));
        writeDumpList(folder / "snes.xml", plain);
        ImageSpec homebrew = sample();
        homebrew.name = "HOMEBREW";
        homebrew.sizeMbit = 1;  // cut to its first 32 KiB below
        std::vector<std::uint8_t> small = ctlx::testing::makeImageData(homebrew);
        small.resize(32768);
        ctlx::testing::writeFile(folder / "HOMEBREW.SMC", small);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "make-example-images: %s\n", failure.what());
        return 1;
    }
    return 0;
}
