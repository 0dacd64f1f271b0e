#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "analysis/analysis.h"
#include "image/copier_header.h"
#include "platform/file_io.h"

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

// The LOCK ROM fallback and the family rule leave these map modes.
constexpr std::uint8_t illegalMapMode = 0;
constexpr std::uint8_t assumedLockRom = 1;
constexpr std::int16_t fallbackBonus = 10;
constexpr std::int16_t discardedScore = -1;
constexpr std::int16_t perfectScore = 100;
constexpr int complementSum = 0xFF;
// Size codes up to 8 (2 Mbit) are smaller than any the table names; 14 (64 Mbit) is its largest.
constexpr std::uint8_t largestSmallSizeCode = 8;
constexpr std::uint8_t largestSizeCode = 14;

bool hasKnownMapMode(const HeaderCandidate& reading)
{
    return isKnownMapMode(reading.mapMode);
}

bool hasKnownRomType(const HeaderCandidate& reading)
{
    return namesCode(TableField::romType, reading.romType);
}

bool hasKnownRomSize(const HeaderCandidate& reading)
{
    return namesCode(TableField::romSize, reading.romSize);
}

bool hasPlausibleSramSize(const HeaderCandidate& reading)
{
    return isPlausibleSramSize(reading.sramSize);
}

bool hasKnownCountry(const HeaderCandidate& reading)
{
    return namesCode(TableField::country, reading.country);
}

bool hasKnownMaker(const HeaderCandidate& reading)
{
    return isKnownMaker(reading.maker);
}

bool hasWholeName(const HeaderCandidate& reading)
{
    // The length runs to the first zero byte, so a name holding one falls short.
    const auto end = reading.name.begin() + cardNameLength;
    return std::find(reading.name.begin(), end, '\0') == end;
}

bool hasComplementingChecksum(const HeaderCandidate& reading)
{
    // Plain integer sums: both pairs must each make 0xFF, not merely agree with each other.
    const int lowSum = reading.complementLow + reading.checksumLow;
    const int highSum = reading.complementHigh + reading.checksumHigh;
    return lowSum == highSum && lowSum == complementSum;
}

// The plausibility tests and what each is worth; a reading that passes all of them scores 100.
struct PlausibilityTest {
    std::int16_t points;
    bool (*passes)(const HeaderCandidate&);
};

// clang-format off
constexpr std::array<PlausibilityTest, 8> plausibilityTests{{
    {20, hasKnownMapMode},
    {15, hasKnownRomType},
    {15, hasKnownRomSize},
    {10, hasPlausibleSramSize},
    {10, hasKnownCountry},
    {5,  hasKnownMaker},
    {5,  hasWholeName},
    {20, hasComplementingChecksum},
}};
// clang-format on

constexpr int pointsOfAllTests()
{
    int sum = 0;
    for (const PlausibilityTest& test : plausibilityTests) {
        sum += test.points;
    }
    return sum;
}
static_assert(pointsOfAllTests() == perfectScore);

// The points of a reading. Bringing its codes to their tables' rows changes none of them: a code
// brought to a table's last row is still one that the table does not name outright.
std::int16_t pointsOf(const HeaderCandidate& reading)
{
    std::int16_t points = 0;
    for (const PlausibilityTest& test : plausibilityTests) {
        if (test.passes(reading)) {
            points = static_cast<std::int16_t>(points + test.points);
        }
    }
    return points;
}

// A perfect low reading ends the choice before the high position is read.
bool standsAlone(std::int16_t lowPoints)
{
    return lowPoints == perfectScore;
}

bool lowStands(HeaderOutcome outcome)
{
    return outcome == HeaderOutcome::lowAlone || outcome == HeaderOutcome::lowWins;
}

bool inCardNameMode(const CardNameWrite& cardName)
{
    return cardName.mode == CardNameMode::on;
}

// The new name over the reading's own, as the file holds it once the name is written.
void placeCardName(const CardNameWrite& cardName, HeaderCandidate& reading)
{
    const std::size_t length = std::min(cardName.newName.size(), cardNameLength);
    std::memcpy(reading.name.data(), cardName.newName.data(), length);
}

// A low reading that wins after all is weighed once more with the new name where it goes, and may
// gain or lose the name's points (and with them the trust); the other outcomes keep the points
// they were chosen by.
HeaderChoice weighWithName(HeaderChoice choice, const HeaderCandidate& named)
{
    if (choice.outcome == HeaderOutcome::lowWins) {
        choice.scoreLow = pointsOf(named);
        choice.confidence = choice.scoreLow;
    }
    return choice;
}

// The reading that stands, as the report and the operations see it.
void settleReading(const HeaderChoice& choice, HeaderCandidate reading, const ImageLayout& layout, Language language,
                   CartridgeInfo& info)
{
    scoreCandidate(reading);
    if (choice.lockRomAssumed) {
        reading.modeText = lockRomFallbackText(language);
        reading.mapMode = assumedLockRom;
    }
    // An MGD-family LOCK ROM image keeps its header at the low position (its blocks reordered);
    // one whose header reads at the high position is in linear order, so nothing is to be reordered.
    if (choice.outcome == HeaderOutcome::highWins && !layout.isSwcFamily) {
        reading.mapMode = illegalMapMode;
    }
    info.reading = std::move(reading);
    info.scoreLow = choice.scoreLow;
    info.scoreHigh = choice.scoreHigh;
    info.confidence = choice.confidence;
}

// In card-name mode the name goes where the reading that stands lies, when the confidence it then
// shows is trusted; otherwise the reading is the file's as it is.
void settleWithNewName(const HeaderChoice& choice, HeaderCandidate standing, const CardNameWrite& cardName,
                       const ImageLayout& layout, Language language, CartridgeInfo& info)
{
    HeaderCandidate named = standing;
    placeCardName(cardName, named);
    const HeaderChoice namedChoice = weighWithName(choice, named);
    if (namedChoice.confidence <= trustedConfidence) {
        settleReading(choice, std::move(standing), layout, language, info);
        info.cardName = CardNameOutcome::leftAlone;
        return;
    }
    // The reading keeps the points it was weighed by, and shows the new name.
    const bool weighedNamed = choice.outcome == HeaderOutcome::lowWins;
    settleReading(namedChoice, weighedNamed ? std::move(named) : std::move(standing), layout, language, info);
    placeCardName(cardName, info.reading);
    info.cardName = CardNameOutcome::written;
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

Status readCandidate(FileHandle& source, std::int32_t position, HeaderCandidate& candidate)
{
    std::array<std::uint8_t, internalHeaderSize> bytes{};
    if (Status read = readAt(source, position, bytes); !read) {
        return read;
    }
    candidate = parseCandidate(bytes, position);
    return {};
}

std::int16_t scoreCandidate(HeaderCandidate& candidate)
{
    candidate.score = pointsOf(candidate);
    candidate.modeText = mapModeText(candidate.mapMode);
    if (!isKnownMapMode(candidate.mapMode)) {
        candidate.mapMode = illegalMapMode;
    }
    candidate.romType = tableCode(TableField::romType, candidate.romType);
    candidate.romSize = tableCode(TableField::romSize, candidate.romSize);
    candidate.country = tableCode(TableField::country, candidate.country);
    return candidate.score;
}

HeaderChoice chooseHeader(const HeaderCandidate& low, const std::optional<HeaderCandidate>& high)
{
    HeaderChoice choice;
    choice.scoreLow = pointsOf(low);
    choice.position = low.position;
    if (standsAlone(choice.scoreLow) || !high) {
        choice.outcome = HeaderOutcome::lowAlone;
        choice.confidence = choice.scoreLow;
        return choice;
    }
    choice.scoreHigh = pointsOf(*high);
    if (choice.scoreHigh < choice.scoreLow) {
        choice.outcome = HeaderOutcome::lowWins;
        choice.scoreHigh = discardedScore;
        choice.confidence = choice.scoreLow;
        return choice;
    }
    choice.position = high->position;
    choice.outcome = choice.scoreHigh == choice.scoreLow ? HeaderOutcome::tie : HeaderOutcome::highWins;
    if (choice.outcome == HeaderOutcome::highWins && !isKnownMapMode(high->mapMode)) {
        choice.lockRomAssumed = true;
        choice.scoreHigh = static_cast<std::int16_t>(choice.scoreHigh + fallbackBonus);
    }
    choice.confidence = choice.scoreHigh;
    return choice;
}

Status selectHeader(FileHandle& source, const ImageLayout& layout, const CardNameWrite& cardName, Language language,
                    CartridgeInfo& info)
{
    info.cardName = CardNameOutcome::notAsked;
    HeaderCandidate low;
    std::optional<HeaderCandidate> high;
    Status status = readCandidate(source, layout.headerLength + lowHeaderOffset, low);
    if (status.ok() && !standsAlone(pointsOf(low))) {
        status = readCandidate(source, layout.headerLength + highHeaderOffset, high.emplace());
    }
    if (!status.ok()) {
        return status;
    }
    const HeaderChoice choice = chooseHeader(low, high);
    HeaderCandidate standing = lowStands(choice.outcome) ? low : *high;
    // A low reading that wins after all is read once more, as runs always have read it, so that a
    // disk failing there fails the run there.
    if (choice.outcome == HeaderOutcome::lowWins) {
        status = readCandidate(source, low.position, standing);
        if (!status.ok()) {
            return status;
        }
    }
    if (inCardNameMode(cardName)) {
        settleWithNewName(choice, std::move(standing), cardName, layout, language, info);
    } else {
        settleReading(choice, std::move(standing), layout, language, info);
    }
    return {};
}

Status writeCardName(FileHandle& source, const HeaderCandidate& reading, const CardNameWrite& cardName)
{
    return writeAt(source, reading.position + static_cast<std::int32_t>(nameOffset), cardName.newName);
}

void decideMultiFile(ImageLayout& layout, const CartridgeInfo& info)
{
    const int claimed = claimedMbit(info.reading.romSize);
    const int size = layout.sizeMbit;
    const bool moreParts = copier::saysMorePartsFollow(layout.copierHeader);
    if (!layout.isSwcFamily && !moreParts) {
        // The table reads every code outside 9..14 as 128 Mbit, which would take any complete small
        // image for the first part of a set and glue whatever file follows it in name onto it. A
        // code up to 8 denotes its real size; one above 14 denotes no cartridge at all.
        const std::uint8_t code = info.reading.romSizeCode;
        if (code <= largestSmallSizeCode) {
            layout.multiFile = (std::int64_t{1024} << code) > std::int64_t{size} * mbitSize;
            return;
        }
        if (code > largestSizeCode) {
            layout.multiFile = false;
            return;
        }
    }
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
