// Writes the small images that the outside fault walk runs every command on, into a directory:
// GAME.MGD and GAME.SWC (4 Mbit), LOCK.MGD and LOCK.SWC (4 Mbit LOCK ROM, in each family's block
// order) and a set of two 2 Mbit SWC parts PART.1 and PART.2. Small, so that a walk of every call stays short.
// Usage: make-walk-images DIRECTORY
#include <cstdio>
#include <exception>
#include <filesystem>

#include "support/image_builder.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: make-walk-images DIRECTORY\n", stderr);
        return 2;
    }
    using namespace ctlx::testing;
    const std::filesystem::path dir = argv[1];
    try {
        ImageSpec recipe;
        recipe.sizeMbit = 4;
        recipe.romSize = 9;  // 4 Mbit
        writeFile(dir / "GAME.MGD", makeImageFile(recipe));
        ImageSpec swc = recipe;
        swc.family = CopierFamily::swc;
        writeFile(dir / "GAME.SWC", makeImageFile(swc));
        ImageSpec lockRom = recipe;
        lockRom.headerAt = HeaderAt::high;
        lockRom.mapMode = 0x21;
        writeFile(dir / "LOCK.MGD", toMgdLockRomOrder(makeImageData(lockRom)));
        ImageSpec lockRomSwc = lockRom;
        lockRomSwc.family = CopierFamily::swc;
        writeFile(dir / "LOCK.SWC", makeImageFile(lockRomSwc));
        ImageSpec part = swc;
        part.sizeMbit = 2;
        ImageSpec first = part;
        first.copierFlags = image::swcMoreParts;
        writeFile(dir / "PART.1", makeImageFile(first));
        writeFile(dir / "PART.2", makeImageFile(part));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "make-walk-images: %s\n", failure.what());
        return 1;
    }
    return 0;
}
