// Fuzzing support: a few hundred bytes of fuzz data stand for a whole cartridge image of 1 Mbit or
// more, so that the corpus stays small while the analysis sees real sizes, both header positions
// and every kind of copier header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "support/image_builder.h"

namespace ctlx::fuzzing {

// The fuzz data, consumed from the front; an exhausted reader gives zeros.
class FuzzReader {
public:
    explicit FuzzReader(std::span<const std::uint8_t> data) : data_(data) {}
    std::uint8_t byte()
    {
        return data_.empty() ? 0 : take(1)[0];
    }
    std::span<const std::uint8_t> take(std::size_t count)
    {
        const std::size_t n = count < data_.size() ? count : data_.size();
        const auto piece = data_.first(n);
        data_ = data_.subspan(n);
        return piece;
    }
    std::span<const std::uint8_t> rest() { return take(data_.size()); }

private:
    std::span<const std::uint8_t> data_;
};

// Layout of the compact form: one size byte (bits 0-2: 1 to 8 Mbit, small sizes twice as likely; bits 3-4: no copier header,
// 512 bytes, 1,024 bytes, or the length in the next two bytes; bit 5: the SWC signature; bit 6: the
// more-parts flag), the two length bytes, 64 bytes around each internal header position, then the
// copier header's own bytes; the rest of the file is zero.
// Each window starts 16 bytes before its header, so that the bytes around it are fuzzed too.
constexpr std::size_t headerWindow = 64;
constexpr std::size_t windowLead = 16;
constexpr std::size_t lowWindowStart = testing::image::lowHeaderOffset - windowLead;
constexpr std::size_t highWindowStart = testing::image::highHeaderOffset - windowLead;

inline std::vector<std::uint8_t> expandImage(FuzzReader& in)
{
    const std::uint8_t shape = in.byte();
    const std::uint8_t lengthLow = in.byte();
    const std::uint8_t lengthHigh = in.byte();
    constexpr std::size_t sizesMbit[] = {1, 1, 2, 2, 3, 4, 6, 8};
    const std::size_t sizeMbit = sizesMbit[shape & 0x07];
    std::size_t headerLength = 0;
    switch ((shape >> 3) & 0x03) {
    case 0: headerLength = 0; break;
    case 1: headerLength = 512; break;
    case 2: headerLength = 1024; break;
    default: headerLength = (lengthLow | (lengthHigh << 8)) & 0x7FFF; break;
    }
    std::vector<std::uint8_t> image(sizeMbit * testing::image::mbitBytes + headerLength, 0);
    for (const std::size_t start : {lowWindowStart, highWindowStart}) {
        const auto window = in.take(headerWindow);
        std::copy(window.begin(), window.end(), image.begin() + static_cast<std::ptrdiff_t>(headerLength + start));
    }
    const auto header = in.take(headerLength);
    std::copy(header.begin(), header.end(), image.begin());
    constexpr std::size_t signatureEnd = testing::image::swcSignatureAt + sizeof testing::image::swcSignature;
    if ((shape & 0x20) != 0 && headerLength >= signatureEnd) {
        testing::markSwcHeader(std::span(image).first(headerLength), false);
    }
    if ((shape & 0x40) != 0 && headerLength > testing::image::swcFlagsAt) {
        image[testing::image::swcFlagsAt] |= testing::image::swcMoreParts;
    }
    return image;
}

}  // namespace ctlx::fuzzing
