#include "platform/locale.h"

namespace ctlx {
namespace {
std::optional<bool> presenceOverride;
}

bool chineseDisplayPresent()
{
    return presenceOverride.value_or(false);
}

bool localeEncodingIsBig5()
{
    return false;
}

void overrideChineseDisplay(std::optional<bool> present)
{
    presenceOverride = present;
}

void callVideoBios(VideoRegisters& registers)
{
    if (!chineseDisplayPresent()) {
        return;
    }
    if (registers.ax == 0x9100) {
        registers.ax = 0x0091;
    } else if ((registers.ax & 0xFF00) == 0x8000) {
        registers.dx |= 0x8000;
    }
}

}  // namespace ctlx
