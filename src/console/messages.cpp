// Formatting of the system's printf-style message texts.
#include <cctype>
#include <cstdarg>

#include "console/console.h"

namespace ctlx {

std::string formatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A failed measurement is negative and gives an empty string; the + 1 below lets the
    // terminator land on the string's own.
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

// Walks the format once, gathering plain text and writing it out before each name, so that text,
// padding and name reach the cursor in reading order.
void writeNamedText(std::string_view format, std::initializer_list<std::string_view> names, NameKind kind)
{
    const std::string_view* name = names.begin();
    std::string text;
    std::size_t i = 0;
    while (i < format.size()) {
        // A percent sign that ends the format has no directive after it and is kept as text.
        if (format[i] != '%' || i + 1 >= format.size()) {
            text += format[i++];
            continue;
        }
        ++i;
        if (format[i] == '%') {
            text += '%';
            ++i;
            continue;
        }
        const bool leftAligned = format[i] == '-';
        if (leftAligned) {
            ++i;
        }
        std::size_t width = 0;
        while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])) != 0) {
            width = width * 10 + static_cast<std::size_t>(format[i++] - '0');
        }
        ++i;  // the "s"
        // Names are taken in order; once they run out, a directive yields just its padding.
        const std::string_view value = name != names.end() ? *name++ : std::string_view();
        // For %-16s an 8-byte name gets 8 spaces after it; a name longer than the width gets none
        // and is not cut here.
        const std::string padding(value.size() < width ? width - value.size() : 0, ' ');
        writeText(text);
        text.clear();
        if (!leftAligned) {
            writeText(padding);
        }
        if (kind == NameKind::fileName) {
            writeFileName(value);
        } else {
            writeGlyphs(value);
        }
        if (leftAligned) {
            writeText(padding);
        }
    }
    writeText(text);
}

void showNamedMessage(Language language, const MessagePair& message, std::initializer_list<std::string_view> names,
                      NameKind kind)
{
    writeNamedText(language == Language::chinese ? message.chinese : message.english, names, kind);
    if (language == Language::chinese && message.pauseMs > 0) {
        pauseMs(message.pauseMs);
    }
}

}  // namespace ctlx
