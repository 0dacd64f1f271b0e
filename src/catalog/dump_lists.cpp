// The entries of the dump lists and their lookup, what both forms share: the fields of a rom as
// the lists write them, the names of a game's element, and the index an image's identity is
// looked up in. Apart from the readers of the forms and of the file, so that a field reads alike
// in either form and the lookup knows nothing of how a list was written.
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_internal.h"

namespace ctlx {
namespace {

// The value of each hexadecimal digit, either case; notHex for every other byte. A table, as a list
// of 4,000 games holds about 200,000 digits.
constexpr std::uint8_t notHex = 0xFF;
constexpr std::array<std::uint8_t, 256> hexValues = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(notHex);
    for (int i = 0; i < 10; ++i) {
        values['0' + i] = static_cast<std::uint8_t>(i);
    }
    for (int i = 0; i < 6; ++i) {
        values['a' + i] = static_cast<std::uint8_t>(10 + i);
        values['A' + i] = static_cast<std::uint8_t>(10 + i);
    }
    return values;
}();

// A hash as the lists write it, in hexadecimal of either case; anything else gives none.
template <std::size_t length>
std::optional<std::array<std::uint8_t, length>> parseHexBytes(std::string_view text)
{
    if (text.size() != 2 * length) {
        return std::nullopt;
    }
    std::array<std::uint8_t, length> bytes{};
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t high = hexValues[static_cast<unsigned char>(text[2 * i])];
        const std::uint8_t low = hexValues[static_cast<unsigned char>(text[2 * i + 1])];
        if (high == notHex || low == notHex) {
            return std::nullopt;
        }
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return bytes;
}

std::optional<std::uint32_t> parseCrc(std::string_view text)
{
    const std::optional<std::array<std::uint8_t, 4>> bytes = parseHexBytes<4>(text);
    if (!bytes) {
        return std::nullopt;
    }
    return std::uint32_t{(*bytes)[0]} << 24 | std::uint32_t{(*bytes)[1]} << 16 | std::uint32_t{(*bytes)[2]} << 8 |
           (*bytes)[3];
}

std::int64_t parseSize(std::string_view text)
{
    std::int64_t size = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    return error == std::errc{} && end == text.data() + text.size() && size >= 0 ? size : -1;
}

}  // namespace

// One field of a rom, as either form names it.
void setRomField(DumpRom& rom, std::string_view key, std::string_view value)
{
    if (key == "name") {
        rom.name = value;
    } else if (key == "size") {
        rom.size = parseSize(value);
    } else if (key == "crc") {
        rom.crc32 = parseCrc(value);
    } else if (key == "sha1") {
        rom.sha1 = parseHexBytes<sha1Length>(value);
    }
}

bool isGameElement(std::string_view name)
{
    return name == "game" || name == "machine";
}

namespace {

struct RomPlace {
    std::size_t list;
    std::size_t game;
    std::size_t rom;
};

using Sha1 = std::array<std::uint8_t, sha1Length>;

// A SHA-1 is spread evenly already: its first eight bytes are hash enough.
struct Sha1Hash {
    std::size_t operator()(const Sha1& sha1) const
    {
        std::size_t value = 0;
        std::memcpy(&value, sha1.data(), sizeof value);
        return value;
    }
};

// A rom without a size is keyed as size -1, which a lookup asks for after the image's own size.
std::uint64_t crcKey(std::uint32_t crc, std::int64_t size)
{
    return static_cast<std::uint64_t>(size + 1) << 32 | crc;
}

}  // namespace

struct DumpIndex {
    const std::vector<DumpList>* lists = nullptr;
    std::unordered_map<Sha1, RomPlace, Sha1Hash> bySha1;
    std::unordered_map<std::uint64_t, RomPlace> byCrcAndSize;  // the roms that give no SHA-1
    std::vector<std::vector<bool>> gameMatched;
};

void DumpIndexDeleter::operator()(DumpIndex* index) const
{
    delete index;
}

DumpIndexHandle indexDumpLists(const std::vector<DumpList>& lists)
{
    DumpIndexHandle index(new DumpIndex);
    index->lists = &lists;
    for (std::size_t l = 0; l < lists.size(); ++l) {
        const std::vector<DumpGame>& games = lists[l].games;
        index->gameMatched.emplace_back(games.size(), false);
        for (std::size_t g = 0; g < games.size(); ++g) {
            for (std::size_t r = 0; r < games[g].roms.size(); ++r) {
                const DumpRom& rom = games[g].roms[r];
                // The first list given, and the first rom in it, answers for a hash listed twice.
                if (rom.sha1) {
                    index->bySha1.try_emplace(*rom.sha1, RomPlace{l, g, r});
                } else if (rom.crc32) {
                    index->byCrcAndSize.try_emplace(crcKey(*rom.crc32, rom.size), RomPlace{l, g, r});
                }
            }
        }
    }
    return index;
}

std::optional<DumpMatch> matchIdentity(DumpIndex& index, const CartridgeIdentity& identity)
{
    std::optional<RomPlace> place;
    if (const auto found = index.bySha1.find(identity.sha1); found != index.bySha1.end()) {
        place = found->second;
    } else if (const auto sized = index.byCrcAndSize.find(crcKey(identity.crc32, identity.size));
               sized != index.byCrcAndSize.end()) {
        place = sized->second;
    } else if (const auto unsized = index.byCrcAndSize.find(crcKey(identity.crc32, -1));
               unsized != index.byCrcAndSize.end()) {
        place = unsized->second;
    }
    if (!place) {
        return std::nullopt;
    }
    index.gameMatched[place->list][place->game] = true;
    const DumpList& list = (*index.lists)[place->list];
    const DumpGame& game = list.games[place->game];
    return DumpMatch{game.name, game.roms[place->rom].name, list.file};
}

std::vector<std::string> unmatchedGames(const DumpIndex& index)
{
    std::vector<std::string> names;
    for (std::size_t l = 0; l < index.gameMatched.size(); ++l) {
        for (std::size_t g = 0; g < index.gameMatched[l].size(); ++g) {
            if (!index.gameMatched[l][g]) {
                names.push_back((*index.lists)[l].games[g].name);
            }
        }
    }
    return names;
}

}  // namespace ctlx
