// convert: builds the SWC copier header, moves all bulk data in 32 KiB blocks, and converts an image
// between the two copier families (LOCK ROM block orders included) with its progress bar. Works on
// streams the driver opened; never opens, renames or removes a file.
#pragma once

#include <cstdint>
#include <span>

#include "analysis/layout.h"
#include "console/console.h"
#include "platform/files.h"

namespace ctlx {

// Rewrites bytes 0 to 10 of the header buffer (at least 512 bytes); flipMoreParts exactly 1 keeps
// byte 2 and inverts its more-parts bit, any other value starts byte 2 from zero.
void buildCopierHeader(std::span<std::uint8_t> header, std::uint8_t romType, std::uint8_t mapMode,
                       std::int16_t sizeMbit, std::int16_t flipMoreParts);

// cellMode: 100 no cells; 99 armed (a block draws a cell while skip >= 0, else skip += 1); any other
// value arms on the first block.
constexpr std::int16_t cellsOff = 100;
constexpr std::int16_t cellsArmed = 99;
constexpr std::int16_t cellsArmOnFirst = 0;  // one of the other values: the first block only arms

IoStatus copyBlocks(std::span<std::uint8_t> buffer, FileHandle& source, FileHandle& destination,
                    std::int32_t baseOffset, std::int16_t count, std::int16_t skip, std::int16_t cellMode,
                    Language language);

struct ConvertJob {
    FileHandle& source;
    FileHandle& target;
    ImageLayout& layout;
    const CartridgeInfo& cartridge;
    std::span<std::uint8_t> copyBuffer;
    Language language = Language::english;
    bool joinFinished = false;  // a join already drew the separator row
};

// The conversion of the variant that the source's family and LOCK ROM bit choose.
IoStatus convertImage(ConvertJob& job);

}  // namespace ctlx
