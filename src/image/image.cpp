#include <algorithm>

#include "image/copier_header.h"
#include "image/image.h"
#include "platform/file_io.h"
#include "platform/heap.h"

namespace ctlx {
namespace {

// Whatever lies past whole 32 KiB blocks is taken as the copier header.
constexpr std::int32_t headerLengthMask = blockSize - 1;

}  // namespace

void measureImage(std::int32_t fileSize, ImageLayout& layout)
{
    layout.fileSize = fileSize;
    layout.headerLength = fileSize & headerLengthMask;
    // The shift is unsigned and the result kept in 16 bits, as the copier tools count sizes.
    layout.sizeMbit = static_cast<std::int16_t>(static_cast<std::uint32_t>(fileSize) >> mbitShift);
    layout.blockCount = static_cast<std::int16_t>(layout.sizeMbit * blocksPerMbit);
}

Status readCopierHeader(FileHandle& source, ImageLayout& layout)
{
    // The buffer never holds fewer than 512 bytes: the conversions later build a whole SWC header in it.
    const std::size_t length = static_cast<std::size_t>(layout.headerLength);
    layout.copierHeader = heapAllocate(std::max(length, copierHeaderSize));
    if (layout.copierHeader.empty()) {
        return refusal(source.name, "no memory left for the copier header");
    }
    std::fill(layout.copierHeader.begin(), layout.copierHeader.end(), std::uint8_t{0});
    layout.isSwcFamily = false;
    if (length == 0) {
        return {};
    }
    // A short read leaves the rest of the buffer zero; only an error fails.
    if (Status read = readAt(source, 0, layout.copierHeader.first(length));
        !read && read.kind() != FailureKind::endedEarly) {
        return read;
    }
    layout.isSwcFamily = copier::carriesSignature(layout.copierHeader, static_cast<std::size_t>(layout.headerLength));
    return {};
}

}  // namespace ctlx
