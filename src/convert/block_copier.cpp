#include "convert/convert.h"

namespace ctlx {

IoStatus copyBlocks(std::span<std::uint8_t>, FileHandle&, FileHandle&, std::int32_t, std::int16_t, std::int16_t,
                    std::int16_t, Language)
{
    return {};
}

}  // namespace ctlx
