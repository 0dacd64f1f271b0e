#include "support/display_presence.h"

#include "platform/locale.h"

namespace ctlx {
namespace {

bool displayPresent()
{
    return true;
}

bool displayAbsent()
{
    return false;
}

}  // namespace

void pretendChineseDisplay(std::optional<bool> present)
{
    // Empty differs from false, which installs displayAbsent.
    if (!present) {
        restoreLocaleCalls();
        return;
    }
    localeCalls().chineseDisplayPresent = *present ? displayPresent : displayAbsent;
}

}  // namespace ctlx
