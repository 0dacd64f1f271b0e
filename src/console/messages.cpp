// Formatting of the system's printf-style message texts.
#include <cctype>
#include <cstdarg>
#include <vector>

#include "console/console.h"
#include "platform/screen_text.h"

namespace ctlx {
namespace {

// What stands for the middle of a name shortened to its row.
constexpr std::string_view elision = "...";

// The length of the UTF-8 sequence that starts the text, or 0 where none does (a stray or
// over-long byte, a surrogate, past U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    char32_t codePoint = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    constexpr char32_t smallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    return codePoint < smallestOfLength[length] || codePoint > 0x10FFFF || surrogate ? 0 : length;
}

// The name in the pieces it may be cut between: its characters when it is valid UTF-8, else its
// Big5 pairs and single bytes.
std::vector<std::string_view> cuttablePieces(std::string_view name)
{
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = utf8SequenceLength(name.substr(at));
        if (length == 0) {
            pieces.clear();
            break;
        }
        pieces.push_back(name.substr(at, length));
        at += length;
    }
    if (!pieces.empty() || name.empty()) {
        return pieces;
    }
    for (std::size_t at = 0; at < name.size();) {
        const bool pair = at + 1 < name.size() && isBig5LeadByte(static_cast<std::uint8_t>(name[at])) &&
                          isBig5TrailByte(static_cast<std::uint8_t>(name[at + 1]));
        pieces.push_back(name.substr(at, pair ? 2 : 1));
        at += pair ? 2 : 1;
    }
    return pieces;
}

// Where the extension starts: at the last dot of the last component, not a leading one, while it
// leaves room for the elision and a piece of the name on each side of it; else no extension.
std::size_t extensionStart(const std::vector<std::string_view>& pieces, std::size_t cells)
{
    std::size_t bytes = 0;
    for (std::size_t i = pieces.size(); i-- > 1;) {
        const std::string_view piece = pieces[i];
        bytes += piece.size();
        if (piece == "/" || piece == "\\" || pieces[i - 1] == "/" || pieces[i - 1] == "\\") {
            break;
        }
        if (piece == ".") {
            return bytes + elision.size() + 2 <= cells ? i : pieces.size();
        }
    }
    return pieces.size();
}

}  // namespace

std::string fitFileName(std::string_view name, std::size_t cells)
{
    if (name.size() <= cells) {
        return std::string(name);
    }
    const std::vector<std::string_view> pieces = cuttablePieces(name);
    const std::size_t stemEnd = extensionStart(pieces, cells);
    if (cells <= elision.size()) {
        return std::string(elision.substr(0, cells));
    }
    std::string extension;
    for (std::size_t i = stemEnd; i < pieces.size(); ++i) {
        extension += pieces[i];
    }
    std::size_t budget = cells - elision.size() - extension.size();
    // The head takes the larger half: the start of a name is what a reader looks for.
    const std::size_t headBudget = budget - budget / 2;
    std::string head;
    std::size_t first = 0;
    while (first < stemEnd && head.size() + pieces[first].size() <= headBudget) {
        head += pieces[first++];
    }
    budget -= head.size();
    std::string tail;
    std::size_t last = stemEnd;
    while (last > first && tail.size() + pieces[last - 1].size() <= budget) {
        tail.insert(0, pieces[--last]);
    }
    return head + std::string(elision) + tail + extension;
}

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
