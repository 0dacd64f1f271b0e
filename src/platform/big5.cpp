#include "platform/big5.h"

#include <iconv.h>

namespace ctlx {
namespace {

const iconv_t noConverter = reinterpret_cast<iconv_t>(-1);

// The whole input converted, or nothing; the converter is reset before and holds no state after.
std::optional<std::string> convert(iconv_t converter, std::string_view input)
{
    if (converter == noConverter || input.empty()) {
        return std::nullopt;
    }
    std::string in(input);
    char output[16] = {};
    char* inPointer = in.data();
    char* outPointer = output;
    std::size_t inLeft = in.size();
    std::size_t outLeft = sizeof output;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    return std::string(output, static_cast<std::size_t>(outPointer - output));
}

// glibc's "BIG5" holds ETen's box-drawing glyphs (F9FE is its ▓, where "BIG5-HKSCS" has another
// character); its "BIG5-HKSCS" holds ETen's extension rows. Each is used only where it agrees with
// ETen.
iconv_t big5Decoder()
{
    static const iconv_t converter = iconv_open("UTF-8", "BIG5");
    return converter;
}

iconv_t etenRowsDecoder()
{
    static const iconv_t converter = iconv_open("UTF-8", "BIG5-HKSCS");
    return converter;
}

iconv_t big5Encoder()
{
    static const iconv_t converter = iconv_open("BIG5", "UTF-8");
    return converter;
}

iconv_t etenRowsEncoder()
{
    static const iconv_t converter = iconv_open("BIG5-HKSCS", "UTF-8");
    return converter;
}

bool isPairInEtenRows(const std::string& bytes)
{
    return bytes.size() == 2 && inEtenRows(static_cast<std::uint8_t>(bytes[0]), static_cast<std::uint8_t>(bytes[1]));
}

}  // namespace

bool inEtenRows(std::uint8_t lead, std::uint8_t trail)
{
    const unsigned code = static_cast<unsigned>(lead) * 256u + trail;
    return code >= etenRowsFirst && code <= etenRowsLast;
}

std::string big5PairToUtf8(std::uint8_t lead, std::uint8_t trail)
{
    const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    const std::optional<std::string> text =
        convert(inEtenRows(lead, trail) ? etenRowsDecoder() : big5Decoder(), std::string_view(pair, 2));
    return text.value_or(std::string());
}

std::optional<std::string> utf8CharacterToBig5(std::string_view utf8)
{
    std::size_t characters = 0;
    for (const char byte : utf8) {
        characters += (static_cast<std::uint8_t>(byte) & 0xC0) != 0x80 ? 1 : 0;
    }
    if (characters != 1) {
        return std::nullopt;
    }
    // Plain Big5 first, so that a character it holds keeps its usual code; what "BIG5" puts in the
    // extension rows comes from private-use code points, which no one types for ETen's characters.
    if (std::optional<std::string> bytes = convert(big5Encoder(), utf8);
        bytes && (bytes->size() == 1 || (bytes->size() == 2 && !isPairInEtenRows(*bytes)))) {
        return bytes;
    }
    if (std::optional<std::string> bytes = convert(etenRowsEncoder(), utf8); bytes && isPairInEtenRows(*bytes)) {
        return bytes;
    }
    return std::nullopt;
}

}  // namespace ctlx
