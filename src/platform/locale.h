// platform/locale: the Chinese display system, present when the locale names zh_TW or zh_HK, and
// the emulated video BIOS calls by which the program asks for it.
#pragma once

#include <cstdint>
#include <optional>

namespace ctlx {

// LC_ALL, else LC_CTYPE, else LANG names zh_TW or zh_HK, whatever its encoding.
bool chineseDisplayPresent();

// The locale's encoding is Big5 itself, so standard output gets Big5 rather than UTF-8.
bool localeEncodingIsBig5();

// The locale's encoding is UTF-8.
bool localeEncodingIsUtf8();

// Tests decide presence without touching the environment; nullopt goes back to the locale.
void overrideChineseDisplay(std::optional<bool> present);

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
