// The XML form of the dump lists, read with expat, a long list in stretches on several threads.
// Apart from the text form, with which it shares only the fields of a rom and the names of a
// game's element (dump_lists.cpp), and the one room of the lists that needs expat and threads.
#include <expat.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_internal.h"

namespace ctlx {
namespace {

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
Status parseXmlDocument(std::initializer_list<std::string_view> pieces, DumpList& list)
{
    const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate("UTF-8"));
    if (!parser) {
        return refusal({}, "no memory left for the XML parser");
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
                return refusal({}, "line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                                       XML_ErrorString(XML_GetErrorCode(parser.get())));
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

}  // namespace

Status parseXmlList(std::string_view text, DumpList& list)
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
    std::vector<Status> failures(parts.size());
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
    for (const Status& failure : failures) {
        if (!failure) {
            return parseXmlDocument({text}, list);
        }
    }
    for (DumpList& part : parts) {
        std::move(part.games.begin(), part.games.end(), std::back_inserter(list.games));
    }
    return {};
}

}  // namespace ctlx
