// For the terminal tests: the ranges of code points that the program draws two columns wide, as
// "first last" in hexadecimal a line, from the program's own width function (the system's wcwidth),
// so that the scripts count columns as the program does instead of keeping a table of their own.
#include <cstdio>

#include "platform/screen_text.h"

int main()
{
    constexpr char32_t lastCodePoint = 0x10FFFF;
    bool inRange = false;
    char32_t first = 0;
    for (char32_t codePoint = 0; codePoint <= lastCodePoint + 1; ++codePoint) {
        const bool wide = codePoint <= lastCodePoint && ctlx::terminalColumns(codePoint) == 2;
        if (wide && !inRange) {
            first = codePoint;
        } else if (!wide && inRange) {
            std::printf("%X %X\n", static_cast<unsigned>(first), static_cast<unsigned>(codePoint - 1));
        }
        inRange = wide;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
