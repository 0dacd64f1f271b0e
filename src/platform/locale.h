// platform/locale: the Chinese display system, present when the locale names zh_TW or zh_HK, and
// the emulated video BIOS calls by which the program asks for it.
#pragma once

#include <cstdint>

namespace ctlx {

// LC_ALL, else LC_CTYPE, else LANG names zh_TW or zh_HK, whatever its encoding.
bool chineseDisplayPresent();

// The locale's encoding is Big5 itself, so standard output gets Big5 rather than UTF-8.
bool localeEncodingIsBig5();

// The locale's encoding is UTF-8.
bool localeEncodingIsUtf8();

// Where chineseDisplayPresent asks, as a table that tests stand in for to decide presence without
// touching the environment (the program itself never does); resetPlatformState (platform_state.h)
// and restoreLocaleCalls put back the locale's own answer.
struct LocaleCalls {
    bool (*chineseDisplayPresent)();
};
LocaleCalls& localeCalls();
const LocaleCalls& realLocaleCalls();
void restoreLocaleCalls();

struct VideoRegisters {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
};

// Interrupt 10h as far as the program uses it: AX 9100h, the presence call, comes back changed only
// when the display system is present; AH 80h, the main call, sets bit 15 of DX when it is present.
// Absent, both leave the registers alone.
void callVideoBios(VideoRegisters& registers);

}  // namespace ctlx
