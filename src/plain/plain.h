// plain: writes the plain form of a cartridge, its data alone in the cartridge's own block order
// (no copier header; an MGD LOCK ROM image's blocks put back in order), the form emulators, FPGA
// consoles, flash carts and dump lists use. Reads the image as the catalog does and copies it with
// the image module's block copy; the output is made, committed or removed by the run's file set,
// never by name here. Draws nothing.
#pragma once

#include <string>
#include <string_view>

#include "joinsplit/joinsplit.h"

namespace ctlx {

constexpr std::string_view plainWord = "--plain";

// Writes the plain form of source into target; 0 when it is complete under the target's name, 1
// when it is not (the reason on standard error, one line naming the file, and the target as it was).
int runPlain(RunFiles& files, const std::string& source, const std::string& target);

}  // namespace ctlx
