/*
 * Defines an overload that takes a byte span and leaves its contents unchanged.
 */
#include "convert/convert.h"

namespace ctlx {

void buildCopierHeader(std::span<std::uint8_t>, std::uint8_t, std::uint8_t, std::int16_t, std::int16_t) {}

}  // namespace ctlx
