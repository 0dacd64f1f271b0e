/*
 * Builds a string from a printf-style format in two passes, one to measure and one to write, and
 * hands the attribute write on to the cursor call unchanged.
 */
#include "console/console.h"

#include <cstdarg>

namespace ctlx {

std::string formatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Measuring uses up a va_list, so it runs on a copy and leaves args for the writing pass.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

void selectVideoMemory() {}
void writeCharAttr(std::uint8_t character, std::uint8_t attribute, int count)
{
    writeCharAttrAtCursor(character, attribute, count);
}
void drawFrame(int, int, int, int, std::uint8_t, std::uint8_t) {}
void drawWideFrame(int, int, int, int, int) {}
void slideScreenRight(int, int) {}
void clearScreenMemory() {}
void drawSeparator(Language) {}
void drawSideRow(int, Language) {}
void drawBarFrame(int, Language) {}
void drawBarEnd(int) {}
void drawProgressCell(int, Language) {}
int queryChineseDisplay(char, int)
{
    return 0;
}

}  // namespace ctlx
