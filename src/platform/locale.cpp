#include "platform/locale.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/platform_state.h"

namespace ctlx {
namespace {

bool chineseDisplayInLocale();
constexpr LocaleCalls realCalls{chineseDisplayInLocale};

struct LocaleModule {
    LocaleCalls calls = realCalls;
};
LocaleModule moduleState;

constexpr std::uint16_t presenceCall = 0x9100;
// What the display system answers to the presence call: anything but 9100h says it is there.
constexpr std::uint16_t presenceAnswer = 0x0091;
constexpr std::uint16_t mainCallHigh = 0x8000;
constexpr std::uint16_t highByteMask = 0xFF00;
constexpr std::uint16_t presentBit = 0x8000;

// The locales whose users the display system served: Taiwan and Hong Kong, traditional Chinese.
constexpr std::array<std::string_view, 2> chineseTerritories{"zh_tw", "zh_hk"};
// Codesets that are Big5 itself (HKSCS is Big5 with more characters), compared lower case without
// "-" and "_".
constexpr std::array<std::string_view, 2> big5Codesets{"big5", "big5hkscs"};

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The locale that decides character handling: LC_ALL, else LC_CTYPE, else LANG; an empty variable
// counts as unset, as the C library treats it.
std::string_view effectiveLocale()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return {};
}

// language_TERRITORY, before any ".codeset" or "@modifier".
std::string_view territoryPart(std::string_view locale)
{
    return locale.substr(0, locale.find_first_of(".@"));
}

std::string codesetPart(std::string_view locale)
{
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    const std::string_view codeset = locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
    std::string plain;
    for (const char c : codeset) {
        if (c != '-' && c != '_') {
            plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return plain;
}

bool chineseDisplayInLocale()
{
    const std::string territory = lowerCase(territoryPart(effectiveLocale()));
    return std::find(chineseTerritories.begin(), chineseTerritories.end(), territory) != chineseTerritories.end();
}

}  // namespace

bool chineseDisplayPresent()
{
    return moduleState.calls.chineseDisplayPresent();
}

LocaleCalls& localeCalls()
{
    return moduleState.calls;
}

const LocaleCalls& realLocaleCalls()
{
    return realCalls;
}

void restoreLocaleCalls()
{
    moduleState.calls = realCalls;
}

bool localeEncodingIsBig5()
{
    const std::string codeset = codesetPart(effectiveLocale());
    return std::find(big5Codesets.begin(), big5Codesets.end(), codeset) != big5Codesets.end();
}

bool localeEncodingIsUtf8()
{
    return codesetPart(effectiveLocale()) == "utf8";
}

void resetLocaleState()
{
    moduleState = LocaleModule{};
}

void callVideoBios(VideoRegisters& registers)
{
    if (!chineseDisplayPresent()) {
        return;
    }
    if (registers.ax == presenceCall) {
        registers.ax = presenceAnswer;
    } else if ((registers.ax & highByteMask) == mainCallHigh) {
        registers.dx |= presentBit;
    }
}

}  // namespace ctlx
