/*
 * Derives the size fields of an image's layout from its file size.
 */
#include "analysis/analysis.h"

namespace ctlx {

void measureImage(std::int32_t fileSize, ImageLayout& layout)
{
    layout.fileSize = fileSize;
    // 1049088 bytes give 512 here, then 8 Mbit and 32 blocks.
    layout.headerLength = fileSize & 0x7FFF;
    layout.sizeMbit = static_cast<std::int16_t>(static_cast<std::uint32_t>(fileSize) >> 17);
    layout.blockCount = static_cast<std::int16_t>(layout.sizeMbit * 4);
}

IoStatus readCopierHeader(FileHandle&, ImageLayout&)
{
    return {};
}

}  // namespace ctlx
