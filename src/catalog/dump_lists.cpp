#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "catalog/catalog.h"
#include "platform/file_io.h"

namespace ctlx {
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
// A list is read whole; the largest published ones are a few MiB.
constexpr std::int64_t largestListSize = std::int64_t{256} << 20;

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

// Logiqx XML: <game name="..."> (or <machine>) holding <rom name= size= crc= md5= sha1=/>.
struct XmlReading {
    DumpList& list;
    bool inGame = false;
};

void XMLCALL onXmlStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto& reading = *static_cast<XmlReading*>(data);
    const std::string_view element = name;
    if (isGameElement(element)) {
        DumpGame& game = reading.list.games.emplace_back();
        for (std::size_t i = 0; attributes[i] != nullptr; i += 2) {
            if (std::string_view(attributes[i]) == "name") {
                game.name = attributes[i + 1];
            }
        }
        reading.inGame = true;
    } else if (element == "rom" && reading.inGame) {
        DumpRom& rom = reading.list.games.back().roms.emplace_back();
        for (std::size_t i = 0; attributes[i] != nullptr; i += 2) {
            setRomField(rom, attributes[i], attributes[i + 1]);
        }
    }
}

void XMLCALL onXmlEnd(void* data, const XML_Char* name)
{
    if (isGameElement(name)) {
        static_cast<XmlReading*>(data)->inGame = false;
    }
}

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// One document, given as the pieces it is made of (expat takes each as it comes).
std::string parseXmlDocument(std::initializer_list<std::string_view> pieces, DumpList& list)
{
    const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate("UTF-8"));
    if (!parser) {
        return "no memory left for the XML parser";
    }
    // No entity of a DTD is read from anywhere: a list is data, never a way to reach other files.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    XmlReading reading{list};
    XML_SetUserData(parser.get(), &reading);
    XML_SetElementHandler(parser.get(), onXmlStart, onXmlEnd);
    // Fed in pieces of at most 1 MiB: expat takes its lengths as int.
    constexpr std::size_t feed = 1 << 20;
    const std::string_view* lastPiece = pieces.end() - 1;
    for (const std::string_view& text : pieces) {
        for (std::size_t at = 0;; at += feed) {
            const std::size_t length = at < text.size() ? std::min(feed, text.size() - at) : 0;
            const bool end = at + length >= text.size();
            const bool last = end && &text == lastPiece;
            if (XML_Parse(parser.get(), text.data() + at, static_cast<int>(length), last ? 1 : 0) != XML_STATUS_OK) {
                return "line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                       XML_ErrorString(XML_GetErrorCode(parser.get()));
            }
            if (end) {
                break;
            }
        }
    }
    return {};
}

// A long list is parsed in stretches at once, one a processor: each cut just before a game's
// element and closed as a document of its own by the list's root element. The parse of the whole
// takes over where a stretch does not stand alone (a comment or an entity across a cut), and it
// gives the line of a real error.
constexpr std::size_t stretchesFrom = 256 * 1024;
constexpr unsigned mostStretches = 8;

// The name of the document's root element: the first element after the declaration, the doctype
// and any comments.
std::string_view rootElementOf(std::string_view text)
{
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (at + 1 < text.size() && (std::isalpha(static_cast<unsigned char>(text[at + 1])) || text[at + 1] == '_')) {
            const std::size_t end = text.find_first_of(" \t\r\n/>", at + 1);
            return end == std::string_view::npos ? std::string_view{} : text.substr(at + 1, end - at - 1);
        }
    }
    return {};
}

// Where a stretch may start at or after `from`: the next game's element.
std::size_t gameElementFrom(std::string_view text, std::size_t from)
{
    std::size_t best = std::string_view::npos;
    for (const std::string_view element : {std::string_view("<game "), std::string_view("<machine ")}) {
        best = std::min(best, text.find(element, from));
    }
    return best;
}

std::string parseXmlList(std::string_view text, DumpList& list)
{
    const unsigned processors = std::max(1U, std::thread::hardware_concurrency());
    const unsigned count = std::min(processors, mostStretches);
    const std::string_view root = rootElementOf(text);
    if (text.size() < stretchesFrom || count < 2 || root.empty()) {
        return parseXmlDocument({text}, list);
    }
    std::vector<std::size_t> cuts{0};
    for (unsigned k = 1; k < count; ++k) {
        const std::size_t cut = gameElementFrom(text, std::max(cuts.back() + 1, text.size() / count * k));
        if (cut == std::string_view::npos) {
            break;
        }
        cuts.push_back(cut);
    }
    cuts.push_back(text.size());
    // Appended piece by piece: GCC 12 warns falsely about a string built from a literal at -O3.
    std::string open = "<";
    open += root;
    open += '>';
    std::string close = "</";
    close += root;
    close += '>';
    std::vector<DumpList> parts(cuts.size() - 1);
    std::vector<std::string> failures(parts.size());
    auto parseStretch = [&](std::size_t i) {
        const std::string_view stretch = text.substr(cuts[i], cuts[i + 1] - cuts[i]);
        const bool first = i == 0;
        const bool last = i + 1 == parts.size();
        failures[i] = parseXmlDocument({first ? std::string_view{} : std::string_view(open), stretch,
                                        last ? std::string_view{} : std::string_view(close)},
                                       parts[i]);
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        try {
            threads.emplace_back(parseStretch, i);
        } catch (const std::system_error&) {
            parseStretch(i);  // no thread to be had: parsed here
        }
    }
    parseStretch(0);
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::string& failure : failures) {
        if (!failure.empty()) {
            return parseXmlDocument({text}, list);
        }
    }
    for (DumpList& part : parts) {
        std::move(part.games.begin(), part.games.end(), std::back_inserter(list.games));
    }
    return {};
}

// clrmamepro text: blocks of `word ( key value ... )`, values bare or in double quotes, a rom a
// block of its own inside a game.
struct TextToken {
    enum class Kind { open, close, word, end } kind = Kind::end;
    std::string_view text;
    int line = 1;
};

class TextTokens {
public:
    explicit TextTokens(std::string_view text) : text_(text) {}

    // The next token, or an error for a quote that does not close.
    std::optional<TextToken> next()
    {
        skipBlanks();
        TextToken token;
        token.line = line_;
        if (at_ >= text_.size()) {
            return token;
        }
        const char c = text_[at_];
        if (c == '(' || c == ')') {
            token.kind = c == '(' ? TextToken::Kind::open : TextToken::Kind::close;
            token.text = text_.substr(at_++, 1);
            return token;
        }
        token.kind = TextToken::Kind::word;
        if (c == '"') {
            const std::size_t close = text_.find('"', at_ + 1);
            const std::size_t lineEnd = text_.find('\n', at_ + 1);
            if (close == std::string_view::npos || close > lineEnd) {
                return std::nullopt;
            }
            token.text = text_.substr(at_ + 1, close - at_ - 1);
            at_ = close + 1;
            return token;
        }
        const std::size_t start = at_;
        while (at_ < text_.size() && !isBlank(text_[at_]) && text_[at_] != '(' && text_[at_] != ')') {
            ++at_;
        }
        token.text = text_.substr(start, at_ - start);
        return token;
    }
    int line() const { return line_; }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
    void skipBlanks()
    {
        for (; at_ < text_.size() && isBlank(text_[at_]); ++at_) {
            line_ += text_[at_] == '\n' ? 1 : 0;
        }
    }
    std::string_view text_;
    std::size_t at_ = 0;
    int line_ = 1;
};

std::string textFailure(int line, const std::string& what)
{
    return "line " + std::to_string(line) + ": " + what;
}

using Pair = std::pair<std::string_view, std::string_view>;

// The inside of a block, up to its closing parenthesis: each key's value (a word), or a nested
// block handed to onBlock with its key (a block no one takes is passed over).
template <typename OnPair, typename OnBlock>
std::string readBlock(TextTokens& tokens, OnPair&& onPair, OnBlock&& onBlock)
{
    for (;;) {
        const std::optional<TextToken> key = tokens.next();
        if (!key) {
            return textFailure(tokens.line(), "a quoted value does not end on its line");
        }
        if (key->kind == TextToken::Kind::close) {
            return {};
        }
        if (key->kind != TextToken::Kind::word) {
            return textFailure(key->line, key->kind == TextToken::Kind::end ? "the list ends inside a block"
                                                                            : "a block without a key");
        }
        const std::optional<TextToken> value = tokens.next();
        if (!value) {
            return textFailure(tokens.line(), "a quoted value does not end on its line");
        }
        if (value->kind == TextToken::Kind::open) {
            if (std::string failure = onBlock(key->text); !failure.empty()) {
                return failure;
            }
            continue;
        }
        if (value->kind != TextToken::Kind::word) {
            return textFailure(value->line, "the key " + std::string(key->text) + " has no value");
        }
        onPair(Pair{key->text, value->text});
    }
}

std::string skipBlock(TextTokens& tokens)
{
    return readBlock(
        tokens, [](const Pair&) {}, [&tokens](std::string_view) { return skipBlock(tokens); });
}

std::string readGameBlock(TextTokens& tokens, DumpGame& game)
{
    return readBlock(
        tokens,
        [&game](const Pair& pair) {
            if (pair.first == "name") {
                game.name = pair.second;
            }
        },
        [&tokens, &game](std::string_view key) {
            if (key != "rom") {
                return skipBlock(tokens);
            }
            DumpRom& rom = game.roms.emplace_back();
            return readBlock(
                tokens, [&rom](const Pair& pair) { setRomField(rom, pair.first, pair.second); },
                [&tokens](std::string_view) { return skipBlock(tokens); });
        });
}

std::string parseTextList(std::string_view text, DumpList& list)
{
    TextTokens tokens(text);
    for (;;) {
        const std::optional<TextToken> word = tokens.next();
        if (!word) {
            return textFailure(tokens.line(), "a quoted value does not end on its line");
        }
        if (word->kind == TextToken::Kind::end) {
            return {};
        }
        const std::optional<TextToken> open = tokens.next();
        if (word->kind != TextToken::Kind::word || !open || open->kind != TextToken::Kind::open) {
            return textFailure(word->line, "not a dump list in Logiqx XML or clrmamepro text");
        }
        std::string failure;
        if (isGameElement(word->text)) {
            failure = readGameBlock(tokens, list.games.emplace_back());
        } else {
            failure = skipBlock(tokens);
        }
        if (!failure.empty()) {
            return failure;
        }
    }
}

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

std::string parseDumpList(std::string_view text, DumpList& list)
{
    if (text.starts_with(byteOrderMark)) {
        text.remove_prefix(byteOrderMark.size());
    }
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && text[first] == '<') {
        return parseXmlList(text, list);
    }
    return parseTextList(text, list);
}

std::string openDumpList(const std::string& file, OpenDumpList& opened)
{
    opened.file = file;
    if (Status status = openRegularForReading(opened.handle, file); !status) {
        return failureText(status.failure());
    }
    const Result<std::int64_t> measured = measureFile(opened.handle);
    opened.size = measured ? *measured : -1;
    std::string failure;
    if (!measured) {
        failure = failureText(measured.failure());
    } else if (opened.size > largestListSize) {
        failure = "the file is 256 MiB or larger, too large for a dump list";
    }
    if (!failure.empty()) {
        letGo(opened.handle);
    }
    return failure;
}

std::string readDumpList(OpenDumpList& opened, DumpList& list)
{
    list.file = opened.file;
    std::string text(static_cast<std::size_t>(opened.size), '\0');
    const std::span<std::uint8_t> bytes{reinterpret_cast<std::uint8_t*>(text.data()), text.size()};
    if (Status read = readAt(opened.handle, 0, bytes); !read) {
        return read.kind() == FailureKind::endedEarly ? "the file ended before the size it had when it was measured"
                                                      : failureText(read.failure());
    }
    return parseDumpList(text, list);
}

std::string loadDumpList(const std::string& file, DumpList& list)
{
    OpenDumpList opened;
    std::string failure = openDumpList(file, opened);
    if (failure.empty()) {
        failure = readDumpList(opened, list);
        letGo(opened.handle);
    }
    list.file = file;
    return failure;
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
