// The question put to a resident Chinese display system through the video BIOS interrupt.
#include "console/console.h"
#include "platform/locale.h"

namespace ctlx {
namespace {

constexpr std::uint16_t presenceCall = 0x9100;
constexpr std::uint16_t mainCallBase = 0x8000;
constexpr std::uint16_t chineseAnswerBit = 0x8000;  // bit 15 of DX

}  // namespace

bool queryChineseDisplay(char letter, PresenceCall presence)
{
    // One record serves both calls, in and out; only AX is ever loaded.
    VideoRegisters registers;
    if (presence == PresenceCall::first) {
        registers.ax = presenceCall;
        callVideoBios(registers);
        if (registers.ax == presenceCall) {
            return false;
        }
    }
    // The letter goes in sign-extended, as a char register load does; the letters used are ASCII,
    // which makes AH 80h and AL the letter.
    const int signedLetter = static_cast<signed char>(letter);
    registers.ax = static_cast<std::uint16_t>(mainCallBase + signedLetter);
    callVideoBios(registers);
    return (registers.dx & chineseAnswerBit) != 0;
}

}  // namespace ctlx
