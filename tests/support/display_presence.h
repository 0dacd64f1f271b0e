// Test support: the Chinese display system present or not whatever the environment says, standing
// in for the platform's locale calls (platform/locale.h) until restoreLocaleCalls or
// resetPlatformState puts back the locale's own answer.
#pragma once

#include <optional>

namespace ctlx {

// Present or absent as given; nothing puts back the locale's own answer.
void pretendChineseDisplay(std::optional<bool> present);

}  // namespace ctlx
