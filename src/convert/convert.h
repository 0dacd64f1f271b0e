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

// Byte 2 of a header being built: started from zero, or (at the end of a join) the first part's
// flags kept with the more-parts bit turned over.
enum class FlagsByte { fresh, morePartsFlipped };

// Rewrites bytes 0 to 10 of the header buffer (at least 512 bytes).
void buildCopierHeader(std::span<std::uint8_t> header, std::uint8_t romType, std::uint8_t mapMode,
                       std::int16_t sizeMbit, FlagsByte flags);

// Whether the blocks draw progress cells: never; armed (a block draws a cell while skip >= 0, else
// skip += 1); or armed by the first block, which draws nothing. The values are those the copier
// has always been given.
enum class CellMode : std::int16_t { off = 100, armed = 99, armOnFirst = 0 };

IoStatus copyBlocks(std::span<std::uint8_t> buffer, FileHandle& source, FileHandle& destination,
                    std::int32_t baseOffset, std::int16_t count, std::int16_t skip, CellMode cellMode,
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
