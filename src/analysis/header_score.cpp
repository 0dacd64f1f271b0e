#include "analysis/analysis.h"

namespace ctlx {

HeaderCandidate parseCandidate(std::span<const std::uint8_t, 32>, std::int32_t position)
{
    HeaderCandidate candidate;
    candidate.position = position;
    return candidate;
}

IoStatus readCandidate(FileHandle&, std::int32_t, HeaderCandidate&)
{
    return {};
}

std::int16_t scoreCandidate(HeaderCandidate&)
{
    return 0;
}

IoStatus selectHeader(FileHandle&, const ImageLayout&, const CardNameWrite&, Language, CartridgeInfo&)
{
    return {};
}

void decideMultiFile(ImageLayout&, const CartridgeInfo&) {}

}  // namespace ctlx
