#include <algorithm>
#include <cstring>
#include <optional>

#include "analysis/analysis.h"
#include "image/copier_header.h"

namespace ctlx {
namespace {

// Offsets inside the 32-byte internal header.
constexpr std::size_t internalHeaderSize = 32;
constexpr std::size_t nameOffset = 0;
constexpr std::size_t mapModeOffset = 21;
constexpr std::size_t romTypeOffset = 22;
constexpr std::size_t romSizeOffset = 23;
constexpr std::size_t sramSizeOffset = 24;
constexpr std::size_t countryOffset = 25;
constexpr std::size_t makerOffset = 26;
constexpr std::size_t versionOffset = 27;
constexpr std::size_t complementLowOffset = 28;
constexpr std::size_t complementHighOffset = 29;
constexpr std::size_t checksumLowOffset = 30;
constexpr std::size_t checksumHighOffset = 31;
static_assert(nameOffset + cardNameLength == mapModeOffset, "the name runs up to the map-mode byte");
static_assert(checksumHighOffset + 1 == internalHeaderSize, "the fields fill the 32 bytes");

// What each plausibility test is worth; a reading that passes all of them scores 100.
constexpr std::int16_t mapModePoints = 20;
constexpr std::int16_t romTypePoints = 15;
constexpr std::int16_t romSizePoints = 15;
constexpr std::int16_t sramSizePoints = 10;
constexpr std::int16_t countryPoints = 10;
constexpr std::int16_t makerPoints = 5;
constexpr std::int16_t namePoints = 5;
constexpr std::int16_t checksumPoints = 20;
constexpr std::int16_t perfectScore = 100;
static_assert(mapModePoints + romTypePoints + romSizePoints + sramSizePoints + countryPoints + makerPoints +
                  namePoints + checksumPoints ==
              perfectScore);

constexpr int complementSum = 0xFF;

// The LOCK ROM fallback and the family rule leave these map modes.
constexpr std::uint8_t illegalMapMode = 0;
constexpr std::uint8_t assumedLockRom = 1;
constexpr std::int16_t fallbackBonus = 10;
constexpr std::int16_t discardedScore = -1;

std::int16_t scoreMapMode(HeaderCandidate& candidate)
{
    candidate.modeText = mapModeText(candidate.mapMode);
    if (!isKnownMapMode(candidate.mapMode)) {
        candidate.mapMode = illegalMapMode;
        return 0;
    }
    return mapModePoints;
}

// A code that its table does not name outright scores nothing and is brought to the table's last row.
std::int16_t scoreTableCode(TableField field, std::uint8_t& code, std::int16_t points)
{
    const bool named = namesCode(field, code);
    code = tableCode(field, code);
    return named ? points : 0;
}

std::int16_t scoreName(const HeaderCandidate& candidate)
{
    // The length runs to the first zero byte, so a name holding one falls short.
    const auto end = candidate.name.begin() + cardNameLength;
    return std::find(candidate.name.begin(), end, '\0') == end ? namePoints : 0;
}

std::int16_t scoreChecksum(const HeaderCandidate& candidate)
{
    // Plain integer sums: both pairs must each make 0xFF, not merely agree with each other.
    const int lowSum = candidate.complementLow + candidate.checksumLow;
    const int highSum = candidate.complementHigh + candidate.checksumHigh;
    return lowSum == highSum && lowSum == complementSum ? checksumPoints : 0;
}

IoStatus writeCardName(FileHandle& source, std::int32_t position, const CardNameWrite& cardName)
{
    if (!seekFile(source, position + static_cast<std::int32_t>(nameOffset)) || !writeAll(source, cardName.newName)) {
        return fileFailure(source);
    }
    return {};
}

void copyCardName(const CardNameWrite& cardName, HeaderCandidate& reading)
{
    reading.name.fill('\0');
    const std::size_t length = std::min(cardName.newName.size(), cardNameLength);
    std::memcpy(reading.name.data(), cardName.newName.data(), length);
}

bool inCardNameMode(const CardNameWrite& cardName)
{
    return cardName.mode == CardNameMode::on;
}

// The passes over the two positions decide where a new name goes, but it is written only once the
// confidence is known: until then it lies over the file's bytes at that position, so that every
// reading sees what the file would hold.
struct NamePlacement {
    const CardNameWrite& cardName;
    std::optional<std::int32_t> position{};
};

IoStatus readScored(FileHandle& source, std::int32_t position, const NamePlacement& placement,
                    HeaderCandidate& reading, std::int16_t& score)
{
    std::array<std::uint8_t, internalHeaderSize> bytes{};
    if (!seekFile(source, position) || !readExact(source, bytes)) {
        return fileFailure(source);
    }
    if (placement.position == position) {
        const std::size_t length = std::min(placement.cardName.newName.size(), cardNameLength);
        std::memcpy(bytes.data() + nameOffset, placement.cardName.newName.data(), length);
    }
    reading = parseCandidate(bytes, position);
    score = scoreCandidate(reading);
    return {};
}

// The name goes where the winning reading lies, and is shown as that reading's name.
void placeWinningName(NamePlacement& placement, HeaderCandidate& reading)
{
    if (!inCardNameMode(placement.cardName)) {
        return;
    }
    placement.position = reading.position;
    copyCardName(placement.cardName, reading);
}

// The passes over the two positions; the working reading ends as the one that stands.
IoStatus chooseReading(FileHandle& source, const ImageLayout& layout, NamePlacement& placement, CartridgeInfo& info)
{
    const std::int32_t lowPosition = layout.headerLength + lowHeaderOffset;
    const std::int32_t highPosition = layout.headerLength + highHeaderOffset;
    HeaderCandidate& reading = info.reading;
    for (;;) {
        IoStatus status = readScored(source, lowPosition, placement, reading, info.scoreLow);
        if (!status.ok) {
            return status;
        }
        if (info.scoreLow == perfectScore) {
            placeWinningName(placement, reading);
        }
        // A perfect low reading ends the first pass; the second pass always ends here.
        if (info.scoreLow > info.scoreHigh && (info.scoreHigh != 0 || info.scoreLow == perfectScore)) {
            return {};
        }
        status = readScored(source, highPosition, placement, reading, info.scoreHigh);
        if (!status.ok) {
            return status;
        }
        // A tie lets the high reading stand, so the name goes where that reading lies.
        if (info.scoreHigh >= info.scoreLow) {
            placeWinningName(placement, reading);
            return {};
        }
        // The low reading wins after all: it is read again, and then sees the new name.
        info.scoreHigh = discardedScore;
        info.scoreLow = 0;
        if (inCardNameMode(placement.cardName)) {
            placement.position = lowPosition;
        }
    }
}

// What chooseReading found, with what the reading's position and map mode say on top of the scores.
void settleReading(const ImageLayout& layout, Language language, CartridgeInfo& info)
{
    HeaderCandidate& reading = info.reading;
    const bool highStands = info.scoreHigh > info.scoreLow;
    // A high reading that wins with an illegal map-mode byte is most likely a tampered LOCK ROM image.
    if (highStands && reading.mapMode == illegalMapMode) {
        info.scoreHigh = static_cast<std::int16_t>(info.scoreHigh + fallbackBonus);
        reading.modeText = lockRomFallbackText(language);
        reading.mapMode = assumedLockRom;
    }
    // An MGD-family LOCK ROM image keeps its header at the low position (its blocks reordered);
    // one whose header reads at the high position is in linear order, so nothing is to be reordered.
    if (highStands && !layout.isSwcFamily) {
        reading.mapMode = illegalMapMode;
    }
    info.confidence = std::max(info.scoreLow, info.scoreHigh);
}

IoStatus scoreReadings(FileHandle& source, const ImageLayout& layout, NamePlacement& placement, Language language,
                       CartridgeInfo& info)
{
    info.scoreLow = 0;
    info.scoreHigh = 0;
    info.confidence = 0;
    IoStatus status = chooseReading(source, layout, placement, info);
    if (status.ok) {
        settleReading(layout, language, info);
    }
    return status;
}

}  // namespace

HeaderCandidate parseCandidate(std::span<const std::uint8_t, 32> bytes, std::int32_t position)
{
    static_assert(decltype(bytes)::extent == internalHeaderSize);
    HeaderCandidate candidate;
    candidate.position = position;
    // Every byte of the name is kept, line feeds and zeros included; the terminator follows.
    std::memcpy(candidate.name.data(), bytes.data() + nameOffset, cardNameLength);
    candidate.name[cardNameLength] = '\0';
    candidate.mapMode = bytes[mapModeOffset];
    candidate.romType = bytes[romTypeOffset];
    candidate.romSize = bytes[romSizeOffset];
    candidate.romSizeCode = bytes[romSizeOffset];
    candidate.sramSize = bytes[sramSizeOffset];
    candidate.country = bytes[countryOffset];
    candidate.maker = bytes[makerOffset];
    candidate.version = bytes[versionOffset];
    candidate.complementLow = bytes[complementLowOffset];
    candidate.complementHigh = bytes[complementHighOffset];
    candidate.checksumLow = bytes[checksumLowOffset];
    candidate.checksumHigh = bytes[checksumHighOffset];
    return candidate;
}

IoStatus readCandidate(FileHandle& source, std::int32_t position, HeaderCandidate& candidate)
{
    std::array<std::uint8_t, internalHeaderSize> bytes{};
    if (!seekFile(source, position) || !readExact(source, bytes)) {
        return fileFailure(source);
    }
    candidate = parseCandidate(bytes, position);
    return {};
}

std::int16_t scoreCandidate(HeaderCandidate& candidate)
{
    std::int16_t score = scoreMapMode(candidate);
    score = static_cast<std::int16_t>(score + scoreTableCode(TableField::romType, candidate.romType, romTypePoints));
    score = static_cast<std::int16_t>(score + scoreTableCode(TableField::romSize, candidate.romSize, romSizePoints));
    if (isPlausibleSramSize(candidate.sramSize)) {
        score = static_cast<std::int16_t>(score + sramSizePoints);
    }
    score = static_cast<std::int16_t>(score + scoreTableCode(TableField::country, candidate.country, countryPoints));
    if (isKnownMaker(candidate.maker)) {
        score = static_cast<std::int16_t>(score + makerPoints);
    }
    score = static_cast<std::int16_t>(score + scoreName(candidate));
    score = static_cast<std::int16_t>(score + scoreChecksum(candidate));
    candidate.score = score;
    return score;
}

IoStatus selectHeader(FileHandle& source, const ImageLayout& layout, const CardNameWrite& cardName,
                      Language language, CartridgeInfo& info)
{
    NamePlacement placement{cardName};
    IoStatus status = scoreReadings(source, layout, placement, language, info);
    info.cardName = CardNameOutcome::notAsked;
    if (!status.ok || !placement.position) {
        return status;
    }
    if (info.confidence > trustedConfidence) {
        info.cardName = CardNameOutcome::written;
        return writeCardName(source, *placement.position, cardName);
    }
    // Not trusted: nothing is written, and the report shows the file as it is.
    const CardNameWrite noName;
    NamePlacement asItIs{noName};
    status = scoreReadings(source, layout, asItIs, language, info);
    info.cardName = CardNameOutcome::leftAlone;
    return status;
}

void decideMultiFile(ImageLayout& layout, const CartridgeInfo& info)
{
    const int claimed = claimedMbit(info.reading.romSize);
    const int size = layout.sizeMbit;
    const bool moreParts =
        copier::saysMorePartsFollow(layout.copierHeader);
    bool multiFile = claimed > size || moreParts;
    if (layout.isSwcFamily) {
        // The SWC header says it outright.
        if (!moreParts) {
            multiFile = false;
        }
    } else {
        // Images of 10, 12 and 20 Mbit carry the next larger size code and are still whole.
        if ((claimed == 16 || claimed == 24) && (size == 20 || size == 10 || size == 12)) {
            multiFile = false;
        }
        if (claimed - 8 >= size) {
            multiFile = true;
        }
    }
    layout.multiFile = multiFile;
}

}  // namespace ctlx
