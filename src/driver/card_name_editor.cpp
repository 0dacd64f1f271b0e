#include "driver/driver.h"

namespace ctlx {

std::array<std::uint8_t, 22> readNewCardName(NameKeys)
{
    std::array<std::uint8_t, 22> name{};
    name.fill(' ');
    name[21] = 0;
    return name;
}

}  // namespace ctlx
