/*
 * Turns the catalog's results into lines of JSON text, returned without a line end. The three
 * public functions each build an ordered JSON value, for an image, for the closing counts or for a
 * list that failed, and pass it through lineOf, so the output settings are the same for all of
 * them. An image's line comes from entryObject, which sets the displayed wording beside the raw
 * codes it rests on, with the dump list result added after it. No state is kept between calls, and
 * nothing is written to a stream here.
 */
#include <nlohmann/json.hpp>

#include <cstdio>

#include "catalog/catalog.h"
#include "platform/big5.h"
#include "platform/screen_text.h"

namespace ctlx {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::uint8_t nbspByte = 0xFF;  // shown blank, as the transcript shows it
constexpr char32_t replacementCharacter = U'\uFFFD';

// Two lower-case digits a byte, in the order the bytes lie. The cast to unsigned char matters:
// where char is signed, 0x80 would widen to ffffff80 and be cut to "ff" by the three-byte buffer.
std::string hexOf(std::span<const char> bytes)
{
    std::string text;
    for (const char byte : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(static_cast<unsigned char>(byte)));
        text += pair;
    }
    return text;
}

// The card name's bytes up to a zero as Big5 text (ASCII as it is); a byte that starts no Big5
// character, or a code with none, is the replacement character.
std::string big5Text(std::string_view name)
{
    std::string text;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(name[i]);
        if (byte < 0x80) {
            text += static_cast<char>(byte);
            continue;
        }
        // A lead byte in the last place has no partner, so the size test comes before the look at
        // the next byte.
        if (i + 1 < name.size() && isBig5LeadByte(byte) && isBig5TrailByte(static_cast<std::uint8_t>(name[i + 1]))) {
            const std::string pair = big5PairToUtf8(byte, static_cast<std::uint8_t>(name[i + 1]));
            if (!pair.empty()) {
                text += pair;
                // Steps over the trail byte. When no pair is made, i moves by one byte only, so an
                // ASCII letter after a bad lead byte is still kept.
                ++i;
                continue;
            }
        }
        appendUtf8(text, replacementCharacter);
    }
    return text;
}

// The card name field as the English window shows it: code page 437 glyphs, its blank bytes blank.
std::string codePage437Text(std::string_view field)
{
    // Unlike big5Text this does not stop at a zero: every byte gives one character, so the columns
    // of the field are kept.
    std::string text;
    for (const char c : field) {
        const auto byte = static_cast<std::uint8_t>(c);
        appendUtf8(text, byte == 0 || byte == nbspByte ? U' ' : codePage437Glyph(byte));
    }
    return text;
}

// A view, not a copy: the array must outlive the span.
template <std::size_t length>
std::span<const char> bytesOf(const std::array<std::uint8_t, length>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), length};
}

Json shownWithCode(const std::string& shown, int code)
{
    return Json{{"shown", shown}, {"code", code}};
}

Json readingAt(std::int32_t position, std::int16_t points)
{
    return Json{{"position", position}, {"points", points}};
}

// Always eight digits, leading zeros kept: 0x1A2B gives "00001a2b". The ninth char is the
// terminator.
std::string hex32(std::uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

Json entryObject(const CatalogEntry& entry)
{
    const ImageLayout& layout = entry.layout;
    const CartridgeInfo& info = entry.cartridge;
    const HeaderCandidate& raw = entry.stored;
    const ReportValues& shown = entry.shown;
    const std::int32_t lowPosition = layout.headerLength + lowHeaderOffset;
    const std::string_view nameField(raw.name.data(), cardNameLength);
    // With no zero in the field, find gives npos and substr takes the whole field.
    const std::string_view name = nameField.substr(0, nameField.find('\0'));
    // The low byte comes first: 0x34 and 0x12 make 0x1234, written in the JSON as the decimal
    // number 4660.
    const int storedChecksum = raw.checksumLow | raw.checksumHigh << 8;
    const int storedComplement = raw.complementLow | raw.complementHigh << 8;
    // ordered_json writes keys in the order they are first assigned, so moving a line below
    // changes the output.
    Json object;
    object["file"] = entry.file;
    object["size"] = layout.fileSize;
    object["header_length"] = layout.headerLength;
    object["family"] = layout.isSwcFamily ? "SWC" : "MGD";
    object["multi_file"] = layout.multiFile;
    object["low_reading"] = readingAt(lowPosition, info.scoreLow);
    object["high_reading"] = readingAt(layout.headerLength + highHeaderOffset, info.scoreHigh);
    // Anything but the low position is told as "high".
    object["chosen"] = info.reading.position == lowPosition ? "low" : "high";
    object["confidence"] = info.confidence;
    object["trusted"] = shown.trusted;
    object["information_access"] = shownWithCode(shown.access, info.confidence);
    object["file_name"] = Json{{"shown", shown.fileName}};
    object["file_size"] =
        Json{{"shown", shown.fileSize}, {"mbit", layout.sizeMbit}, {"header_length", layout.headerLength}};
    object["card_name"] =
        Json{{"shown", codePage437Text(shown.cardName)}, {"hex", hexOf(nameField)}, {"text", big5Text(name)}};
    object["file_mode"] = shownWithCode(shown.fileMode, raw.mapMode);
    object["rom_type"] = shownWithCode(shown.romType, raw.romType);
    object["maximum_rom"] = shownWithCode(shown.maximumRom, raw.romSize);
    object["external_ram"] = shownWithCode(shown.externalRam, raw.sramSize);
    object["country"] = shownWithCode(shown.country, raw.country);
    // The video system follows from the country byte, so both carry the same code.
    object["video_system"] = shownWithCode(shown.videoSystem, raw.country);
    object["maker"] = shownWithCode(shown.maker, raw.maker);
    object["version"] = shownWithCode(shown.version, raw.version);
    // The code is the sum of the two low bytes, not a stored byte: checksum 0x1234 with complement
    // 0xEDCB gives 0x34 + 0xCB = 255.
    object["checksum_use"] = Json{{"shown", shown.checksumUse}, {"code", raw.complementLow + raw.checksumLow}};
    object["image_format"] = Json{{"shown", shown.imageFormat}};
    object["checksum"] = Json{{"stored", storedChecksum},
                              {"complement", storedComplement},
                              {"computed", entry.identity.computedChecksum},
                              {"matches", entry.identity.computedChecksum == storedChecksum}};
    const CartridgeIdentity& identity = entry.identity;
    object["crc32"] = hex32(identity.crc32);
    object["md5"] = hexOf(bytesOf(identity.md5));
    object["sha1"] = hexOf(bytesOf(identity.sha1));
    object["sha256"] = hexOf(bytesOf(identity.sha256));
    object["stored_crc32"] = hex32(identity.storedCrc32);
    object["copier_header"] = copierHeaderKindName(entry.copierHeader);
    if (!entry.parts.empty()) {
        object["parts"] = entry.parts;
    }
    return object;
}

Json matchObject(const std::optional<DumpMatch>& match)
{
    if (!match) {
        return Json{{"match", false}};
    }
    return Json{{"match", true}, {"game", match->game}, {"rom", match->rom}, {"dat", match->list}};
}

// A name that is not UTF-8 (any byte may make a file name, and a list may hold any bytes) still
// makes valid JSON.
std::string lineOf(const Json& object)
{
    // Indent -1 keeps the object on one line, and a line break inside a name is escaped. The
    // replace handler puts U+FFFD for invalid UTF-8, where the default one would throw.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string catalogLine(const CatalogEntry& entry)
{
    Json object;
    // A failed image gives only its name and the reason, with no "dat" key even when lists were
    // asked for, since its other fields hold no result.
    if (!entry.error.empty()) {
        object["file"] = entry.file;
        object["error"] = entry.error;
    } else {
        object = entryObject(entry);
        if (entry.listsAsked) {
            object["dat"] = matchObject(entry.match);
        }
    }
    return lineOf(object);
}

std::string summaryLine(const CatalogSummary& summary)
{
    const Json counts{{"images", summary.images},
                      {"matched", summary.matched},
                      {"unmatched", summary.unmatched},
                      {"games", summary.games},
                      {"missing", summary.missing}};
    return lineOf(Json{{"summary", counts}});
}

std::string listErrorLine(const std::string& file, const std::string& error)
{
    // Here "dat" is the list's name as a string; in an image's line the same key holds the match
    // object.
    return lineOf(Json{{"dat", file}, {"error", error}});
}

}  // namespace ctlx
