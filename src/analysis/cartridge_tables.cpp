#include "analysis/analysis.h"

namespace ctlx {

const char* romTypeName(std::uint8_t) { return "???"; }
const char* romSizeText(std::uint8_t) { return "128"; }
int claimedMbit(std::uint8_t) { return 128; }
const char* countryName(std::uint8_t) { return "Unknown"; }
const char* videoSystemName(std::uint8_t) { return "Unknown"; }
int sramKbit(std::uint8_t) { return 0; }
const char* makerName(std::uint8_t) { return "Unknown"; }

}  // namespace ctlx
