/*
 * Builds 32-byte cartridge headers with known defects and checks how they are parsed, scored,
 * weighed against each other, renamed on disk and used to tell a split image from a whole one. The
 * expected scores add 20 points each for checksum and map mode, 15 each for ROM type and ROM size,
 * 10 each for SRAM size and country, and 5 each for maker and name. The first tests need only byte
 * arrays; later ones write a TestImage to disk and open it through OpenImage. Faults are armed
 * after OpenImage is built, because its constructor already reads the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "platform/heap.h"
#include "support/fault_plan.h"
#include "support/image_builder.h"

namespace ctlx {
namespace {

using testing::ImageSpec;
using testing::ScratchDir;

using HeaderBytes = std::array<std::uint8_t, 32>;

// A header that passes every test: the builder's defaults (Normal ROM, 8 Mbit, U.S.A, NINTENDO,
// a 21-character name and complementing checksum pairs).
HeaderBytes perfectHeader(const std::string& name = "PERFECT CARTRIDGE    ")
{
    ImageSpec recipe;
    // The builder pads a short name with spaces to 21 characters, so "LOW NAME" is read back with
    // 13 spaces behind it.
    recipe.name = name;
    const std::vector<std::uint8_t> bytes = testing::makeInternalHeader(recipe);
    HeaderBytes header{};
    // The copy is bounded by the source alone, so the builder must return no more than the 32
    // bytes that the array holds.
    std::copy(bytes.begin(), bytes.end(), header.begin());
    return header;
}

// Parses and scores in one go for the tests that need both results. The candidate comes back as
// scoring left it, with its mode text set and codes outside the tables replaced, not as the bytes
// were parsed.
HeaderCandidate scored(const HeaderBytes& bytes, std::int16_t& score)
{
    HeaderCandidate candidate = parseCandidate(bytes, 0x7FC0);
    score = scoreCandidate(candidate);
    return candidate;
}

std::string nameOf(const HeaderCandidate& candidate)
{
    // The explicit length keeps zeros inside the name; building the string from the pointer alone
    // would end it at the first one.
    return std::string(candidate.name.data(), cardNameLength);
}

// Each byte holds 0x40 plus its own offset, so a field read from the wrong place shows a wrong
// value. Offsets 0 to 20 give the name from '@' (0x40) to 'T' (0x54), offset 21 gives map mode
// 0x55, and offset 31 gives the high checksum byte 0x5F.
TEST(ParseCandidate, TakesEveryFieldFromItsOffset)
{
    HeaderBytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(0x40 + i);
    }
    const HeaderCandidate candidate = parseCandidate(bytes, 0x81C0);
    EXPECT_EQ(candidate.position, 0x81C0);
    EXPECT_EQ(nameOf(candidate), std::string("@ABCDEFGHIJKLMNOPQRST"));
    // The name array has room for a terminator behind its 21 characters; without it the map mode
    // byte could run on into the text.
    EXPECT_EQ(candidate.name[21], '\0');
    EXPECT_EQ(candidate.mapMode, 0x55);
    EXPECT_EQ(candidate.romType, 0x56);
    EXPECT_EQ(candidate.romSize, 0x57);
    EXPECT_EQ(candidate.sramSize, 0x58);
    EXPECT_EQ(candidate.country, 0x59);
    EXPECT_EQ(candidate.maker, 0x5A);
    EXPECT_EQ(candidate.version, 0x5B);
    EXPECT_EQ(candidate.complementLow, 0x5C);
    EXPECT_EQ(candidate.complementHigh, 0x5D);
    EXPECT_EQ(candidate.checksumLow, 0x5E);
    EXPECT_EQ(candidate.checksumHigh, 0x5F);
}

// Parsing must hand the name over unaltered, since scoring looks for zeros in it. A parser that
// ended the name at a zero or replaced the line feed would fail here.
TEST(ParseCandidate, KeepsLineFeedsAndZerosOfTheName)
{
    HeaderBytes bytes = perfectHeader("LINE\nFEED");
    bytes[12] = 0x00;
    const HeaderCandidate candidate = parseCandidate(bytes, 0);
    // The length 21 is needed because the literal holds a zero: 9 characters of text, 3 spaces,
    // the zero and 8 spaces.
    EXPECT_EQ(nameOf(candidate), std::string("LINE\nFEED   \0        ", 21));
    EXPECT_EQ(candidate.mapMode, 0x20);
    EXPECT_EQ(candidate.romSize, 10);
    EXPECT_EQ(candidate.maker, 0x01);
}

// Changes one byte of a perfect header at a time, so the drop from 100 is the weight of that one
// test: ROM type 6 gives 85, hence 15 points. The last column shows what scoring leaves in the
// field: an illegal mode becomes 0, a ROM type above 5 becomes 6, a ROM size outside 9 to 14
// becomes 15 and a country above 13 becomes 14. An SRAM size out of range loses its points but
// keeps its value.
TEST(ScoreCandidate, AddsEachTestAndClampsOutOfRangeCodes)
{
    struct ScoreCase {
        const char* label;
        std::size_t offset;  // the byte changed in a perfect header
        std::uint8_t value;
        std::int16_t score;
        // Compared only for offsets 21 and up; in the rows that change the name it merely repeats
        // the byte written.
        std::uint8_t storedAs;
    };
    // clang-format off
    const ScoreCase cases[] = {
        {"normal ROM",            21, 0x20, 100, 0x20},
        {"normal LOCK ROM",       21, 0x21, 100, 0x21},
        {"fast ROM",              21, 0x30, 100, 0x30},
        {"fast LOCK ROM",         21, 0x31, 100, 0x31},
        {"illegal mode 0x80",     21, 0x80,  80, 0x00},
        {"illegal mode 0x01",     21, 0x01,  80, 0x00},
        {"illegal mode 0x00",     21, 0x00,  80, 0x00},
        {"ROM type 5",            22, 5,    100, 5},
        {"ROM type 6",            22, 6,     85, 6},
        {"ROM type 0xFF",         22, 0xFF,  85, 6},
        {"ROM size 9",            23, 9,    100, 9},
        {"ROM size 14",           23, 14,   100, 14},
        {"ROM size 8",            23, 8,     85, 15},
        {"ROM size 15",           23, 15,    85, 15},
        {"ROM size 16",           23, 16,    85, 15},
        {"SRAM size 7",           24, 7,    100, 7},
        {"SRAM size 8",           24, 8,     90, 8},
        {"SRAM size 0xFF",        24, 0xFF,  90, 0xFF},
        {"country 13",            25, 13,   100, 13},
        {"country 14",            25, 14,    90, 14},
        {"country 200",           25, 200,   90, 14},
        {"maker 0x00",            26, 0x00,  95, 0x00},
        {"maker 0xFE",            26, 0xFE,  95, 0xFE},
        {"maker 0xFF",            26, 0xFF, 100, 0xFF},
        {"zero in the name",      10, 0x00,  95, 0x00},
        {"zero as last letter",   20, 0x00,  95, 0x00},
        {"line feed in the name",  5, 0x0A, 100, 0x0A},
        {"version plays no part", 27, 0xEE, 100, 0xEE},
    };
    // clang-format on
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(c.label);
        HeaderBytes bytes = perfectHeader();
        bytes[c.offset] = c.value;
        HeaderCandidate candidate = parseCandidate(bytes, 0x7FC0);
        EXPECT_EQ(scoreCandidate(candidate), c.score);
        EXPECT_EQ(candidate.score, c.score);
        // Listed in the order of the header bytes 21 to 27, so that the offset less 21 picks the
        // field: offset 23 gives index 2, the ROM size. A change of this order would compare the
        // wrong fields.
        const std::uint8_t fields[] = {candidate.mapMode, candidate.romType, candidate.romSize, candidate.sramSize,
                                       candidate.country, candidate.maker,   candidate.version};
        if (c.offset >= 21) {
            EXPECT_EQ(fields[c.offset - 21], c.storedAs);
        }
    }
}

// The 20 points are given whole or not at all: each complement byte and its checksum byte must add
// up to 255. 0xCB + 0x34 and 0xED + 0x12 both do; with 0xEC in the high pair the sum is 254 and
// the points are lost, although the low pair is right. The row with two sums of 254 catches a test
// that only compares the pairs with each other.
TEST(ScoreCandidate, NeedsBothChecksumPairsToComplement)
{
    struct ChecksumCase {
        const char* label;
        std::uint8_t complementLow, complementHigh, checksumLow, checksumHigh;
        std::int16_t score;
    };
    // clang-format off
    const ChecksumCase cases[] = {
        {"both pairs 255",             0xCB, 0xED, 0x34, 0x12, 100},
        {"extremes 0xFF + 0x00",       0xFF, 0x00, 0x00, 0xFF, 100},
        {"low 255, high 254",          0xCB, 0xEC, 0x34, 0x12,  80},
        {"low 254, high 255",          0xCA, 0xED, 0x34, 0x12,  80},
        {"equal sums of 254",          0xCA, 0xEC, 0x34, 0x12,  80},
        {"no wrap: 0xFF + 0xFF",       0xFF, 0xFF, 0xFF, 0xFF,  80},
        {"all zero",                   0x00, 0x00, 0x00, 0x00,  80},
    };
    // clang-format on
    for (const ChecksumCase& c : cases) {
        SCOPED_TRACE(c.label);
        HeaderBytes bytes = perfectHeader();
        bytes[28] = c.complementLow;
        bytes[29] = c.complementHigh;
        bytes[30] = c.checksumLow;
        bytes[31] = c.checksumHigh;
        std::int16_t score = 0;
        scored(bytes, score);
        EXPECT_EQ(score, c.score);
    }
}

// The text follows the mode byte as it was read: 0x22 and 0xFF both give the illegal text,
// although scoring then replaces the mode itself with 0.
TEST(ScoreCandidate, SetsTheModeText)
{
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0x20, "Normal ROM"},          {0x21, "Normal ROM & LOCK ROM"}, {0x30, "FAST ROM"},
        {0x31, "FAST ROM & LOCK ROM"}, {0x22, "illegal mode !!"},       {0xFF, "illegal mode !!"},
    };
    for (const auto& [mode, text] : cases) {
        SCOPED_TRACE(static_cast<int>(mode));
        HeaderBytes bytes = perfectHeader();
        bytes[21] = mode;
        std::int16_t score = 0;
        EXPECT_EQ(scored(bytes, score).modeText, text);
    }
}

TEST(ScoreCandidate, ZeroBlockScores35)
{
    // Type 0, SRAM 0 and Japan are plausible; nothing else is.
    std::int16_t score = 0;
    // The sum is 15 for ROM type 0, 10 for SRAM size 0 and 10 for country 0. This is the floor
    // that header40 and header50 build on, and the score of any position a TestImage leaves
    // untouched.
    const HeaderCandidate candidate = scored(HeaderBytes{}, score);
    EXPECT_EQ(score, 35);
    EXPECT_EQ(candidate.romSize, 15);
    EXPECT_EQ(candidate.mapMode, 0);
}

// An image file held in memory, with a header written where asked, then put on disk.
struct TestImage {
    explicit TestImage(testing::CopierFamily family, int sizeMbit = 2)
    {
        ImageSpec recipe;
        recipe.sizeMbit = sizeMbit;
        recipe.family = family;
        recipe.headerAt = testing::HeaderAt::none;
        bytes = testing::makeImageFile(recipe);
        // Must be set before the first call of place, which adds it to each offset. Only the SWC
        // images here carry the 512 bytes in front of the ROM data.
        headerLength = family == testing::CopierFamily::swc ? 512 : 0;
        // Both positions start as zero blocks, scoring 35.
        place(lowHeaderOffset, HeaderBytes{});
        place(highHeaderOffset, HeaderBytes{});
    }

    // Takes an offset within the ROM data, not within the file, so the same test works with and
    // without a copier header. It changes only the bytes in memory, so it must be called before
    // the OpenImage is built, and the 32 bytes must fit inside the image.
    void place(std::int32_t offset, const HeaderBytes& header)
    {
        std::copy(header.begin(), header.end(), bytes.begin() + headerLength + offset);
    }

    std::vector<std::uint8_t> bytes;
    std::int32_t headerLength = 0;
};

// The image opened as the run opens it, measured and its copier header read.
struct OpenImage {
    OpenImage(const TestImage& image, OpenMode mode = OpenMode::read)
    {
        // Each opened image starts from an empty heap, so nothing that an earlier image in the
        // same test left there counts against this one.
        resetHeap();
        testing::writeFile(path(), image.bytes);
        EXPECT_TRUE(openFile(file, path(), mode));
        // The layout must be measured before the copier header is read, and both before select,
        // which relies on the layout to find where the ROM data starts.
        measureImage(static_cast<std::int32_t>(image.bytes.size()), layout);
        EXPECT_TRUE(readCopierHeader(file, layout).ok());
    }
    ~OpenImage()
    {
        // The fault plan outlives the object that it was armed for, so it is cleared here even
        // when a failed ASSERT leaves the test early. Otherwise the closing of the file and the
        // next test would run under it.
        setFaultPlan(std::nullopt);
        letGo(file);
    }
    std::string path() const { return (dir / "GAME.BIN").string(); }
    // Reads the file afresh by its path, so a test compares what reached the disk and not what the
    // open handle or the reading believes.
    std::vector<std::uint8_t> contents() const { return testing::readFile(dir / "GAME.BIN"); }

    // The choice, and the new name written where it found, as the run writes it.
    Status select(const CardNameWrite& cardName = {}, Language language = Language::english)
    {
        Status status = selectHeader(file, layout, cardName, language, info);
        // The outcome says written as soon as selectHeader has decided for the new name; the bytes
        // reach the file only in the call below. A failed write therefore shows in the status and
        // not in the outcome.
        if (status.ok() && info.cardName == CardNameOutcome::written) {
            status = writeCardName(file, info.reading, cardName);
        }
        return status;
    }

    ScratchDir dir;
    FileHandle file;
    ImageLayout layout;
    CartridgeInfo info;
};

// 70 points: no checksum, SRAM size out of range.
HeaderBytes header70(const std::string& name = "SEVENTY POINTS       ")
{
    HeaderBytes bytes = perfectHeader(name);
    bytes[24] = 9;
    // Breaks the high pair: 0x00 + 0x12 is not 255, which costs 20 points; SRAM size 9 costs
    // another 10.
    bytes[29] = 0x00;
    return bytes;
}

// 40 points: a zero block with a known maker.
HeaderBytes header40()
{
    HeaderBytes bytes{};
    // Adds the 5 points of the maker to the 35 of the zero block.
    bytes[26] = 0x01;
    return bytes;
}

// 50 points: a zero block with a valid ROM size.
HeaderBytes header50()
{
    HeaderBytes bytes{};
    // Adds the 15 points of the ROM size to the 35 of the zero block.
    bytes[23] = 10;
    return bytes;
}

// Takes the header by value, so the shared headers of a test stay as they are and calls can be
// nested to change several bytes.
HeaderBytes changed(HeaderBytes bytes, std::size_t offset, std::uint8_t value)
{
    bytes[offset] = value;
    return bytes;
}

// Covers the choice as a plain function of two parsed readings. A low score of 100 ends it without
// weighing the high one, equal scores go to the high reading, and otherwise the higher score
// stands. A high reading that wins with an illegal mode is taken for LOCK ROM and gains 10 points:
// 80 becomes 90, and a zero block's 35 becomes 45. A tie brings no such gain.
TEST(ChooseHeader, WeighsTheTwoReadingsWithoutReadingAnything)
{
    enum class Stands { low, high };
    struct ChoiceCase {
        const char* label;
        HeaderBytes low;
        std::optional<HeaderBytes> high;  // absent: not read
        HeaderOutcome outcome;
        Stands stands;
        std::int16_t scoreLow;
        // Three cases are told apart here: 0 for a high reading that was not weighed, -1 for one
        // that lost and was discarded, and otherwise its score with any LOCK ROM bonus.
        std::int16_t scoreHigh;
        // The score of the reading that stands, with the bonus if it was given.
        std::int16_t confidence;
        bool lockRomAssumed;
    };
    const HeaderBytes perfect = perfectHeader();
    const HeaderBytes empty{};  // a zero block: 35 points
    const HeaderBytes illegal80 = changed(perfect, 21, 0x80);
    const HeaderBytes zeroInName95 = changed(perfect, 4, 0x00);
    // Every test fails: an illegal mode, the catch-all ROM type, size and country, SRAM 8, maker 0,
    // a zero in the name and no checksum.
    HeaderBytes nothing = changed(changed(changed(changed(empty, 21, 0x80), 22, 6), 23, 8), 24, 8);
    nothing[25] = 14;
    // The rows in which the low reading must win on points start from this header and not from the
    // perfect one: a low score of 100 would end the choice before the high reading was weighed.
    // With ROM size 14 against 15 the scores are then 80 and 65.
    const HeaderBytes noChecksum80 = changed(perfect, 29, 0x00);
    // clang-format off
    const ChoiceCase cases[] = {
        {"perfect low, no high read",             perfect,  std::nullopt, HeaderOutcome::lowAlone, Stands::low,  100,   0, 100, false},
        {"perfect low, a perfect high unweighed", perfect,  perfect,      HeaderOutcome::lowAlone, Stands::low,  100,   0, 100, false},
        {"perfect low beside an empty high",      perfect,  empty,        HeaderOutcome::lowAlone, Stands::low,  100,   0, 100, false},
        {"no high read beside a doubtful low",    header70(), std::nullopt, HeaderOutcome::lowAlone, Stands::low, 70,  0,  70, false},
        {"empty low, perfect high",               empty,    perfect,      HeaderOutcome::highWins, Stands::high,  35, 100, 100, false},
        {"empty high is discarded",               header70(), empty,      HeaderOutcome::lowWins,  Stands::low,   70,  -1,  70, false},
        {"both empty: a tie",                     empty,    empty,        HeaderOutcome::tie,      Stands::high,  35,  35,  35, false},
        {"tie at 70",                             header70(), header70(), HeaderOutcome::tie,      Stands::high,  70,  70,  70, false},
        {"tie at 95",                             zeroInName95, zeroInName95, HeaderOutcome::tie,  Stands::high,  95,  95,  95, false},
        {"tie at 0: the high was read",           nothing,  nothing,      HeaderOutcome::tie,      Stands::high,   0,   0,   0, false},
        {"zero low, empty high: LOCK ROM",        nothing,  empty,        HeaderOutcome::highWins, Stands::high,   0,  45,  45, true},
        {"illegal mode wins high: LOCK ROM",      header50(), illegal80,  HeaderOutcome::highWins, Stands::high,  50,  90,  90, true},
        {"illegal mode on a tie: no LOCK ROM",    illegal80, illegal80,   HeaderOutcome::tie,      Stands::high,  80,  80,  80, false},
        {"illegal mode lower high is discarded",  zeroInName95, illegal80, HeaderOutcome::lowWins, Stands::low,   95,  -1,  95, false},
        {"ROM type 6 low, 5 high",                changed(perfect, 22, 6), changed(perfect, 22, 5), HeaderOutcome::highWins, Stands::high, 85, 100, 100, false},
        {"ROM size 14 low, 15 high",              changed(noChecksum80, 23, 14), changed(noChecksum80, 23, 15), HeaderOutcome::lowWins, Stands::low, 80, -1, 80, false},
        {"ROM size 8 low, 9 high",                changed(perfect, 23, 8), changed(perfect, 23, 9), HeaderOutcome::highWins, Stands::high, 85, 100, 100, false},
        {"SRAM 8 low, 7 high",                    changed(perfect, 24, 8), changed(perfect, 24, 7), HeaderOutcome::highWins, Stands::high, 90, 100, 100, false},
        {"country 14 low, 13 high",               changed(perfect, 25, 14), changed(perfect, 25, 13), HeaderOutcome::highWins, Stands::high, 90, 100, 100, false},
        {"country 13 low, 14 high",               changed(noChecksum80, 25, 13), changed(noChecksum80, 25, 14), HeaderOutcome::lowWins, Stands::low, 80, -1, 80, false},
    };
    // clang-format on
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.label);
        const HeaderCandidate low = parseCandidate(c.low, lowHeaderOffset);
        // Left empty when the row has no high header, which tells chooseHeader that the position
        // was not read; a zero block would be weighed as 35 points.
        std::optional<HeaderCandidate> high;
        if (c.high) {
            high = parseCandidate(*c.high, highHeaderOffset);
        }
        const HeaderChoice choice = chooseHeader(low, high);
        EXPECT_EQ(choice.outcome, c.outcome);
        EXPECT_EQ(choice.position, c.stands == Stands::low ? lowHeaderOffset : highHeaderOffset);
        EXPECT_EQ(choice.scoreLow, c.scoreLow);
        EXPECT_EQ(choice.scoreHigh, c.scoreHigh);
        EXPECT_EQ(choice.confidence, c.confidence);
        EXPECT_EQ(choice.lockRomAssumed, c.lockRomAssumed);
    }
}

// Both headers are perfect and differ only in their names, so the name shows which one was taken.
// A high score of 0 rather than -1 marks a reading that was not made.
TEST(SelectHeader, PerfectLowReadingEndsAtOnce)
{
    TestImage image(testing::CopierFamily::mgd);
    image.place(lowHeaderOffset, perfectHeader("LOW NAME"));
    image.place(highHeaderOffset, perfectHeader("HIGH NAME"));
    OpenImage open(image);
    // The second read would fail: the high position must not be read.
    setFaultPlan(FaultPlan{FileCall::read, 2, EIO});
    ASSERT_TRUE(open.select().ok());
    EXPECT_EQ(open.info.scoreLow, 100);
    EXPECT_EQ(open.info.scoreHigh, 0);
    EXPECT_EQ(open.info.confidence, 100);
    EXPECT_EQ(open.info.reading.position, lowHeaderOffset);
    EXPECT_EQ(nameOf(open.info.reading), "LOW NAME             ");
    EXPECT_EQ(open.info.reading.mapMode, 0x20);
    EXPECT_EQ(open.info.reading.modeText, "Normal ROM");
}

// When the high reading wins, an SWC image keeps the mode byte while an MGD image with a LOCK ROM
// mode gets 0. The text still names the mode found in the file, so mode and text deliberately
// differ in the MGD rows.
TEST(SelectHeader, HigherHighReadingStandsAndTheFamilyDecidesTheMapMode)
{
    struct FamilyCase {
        const char* label;
        testing::CopierFamily family;
        std::uint8_t mapMode;
        std::uint8_t expectedMapMode;
        const char* modeText;
    };
    // clang-format off
    const FamilyCase cases[] = {
        {"SWC normal LOCK ROM", testing::CopierFamily::swc, 0x21, 0x21, "Normal ROM & LOCK ROM"},
        {"SWC fast LOCK ROM",   testing::CopierFamily::swc, 0x31, 0x31, "FAST ROM & LOCK ROM"},
        {"MGD normal LOCK ROM", testing::CopierFamily::mgd, 0x21, 0x00, "Normal ROM & LOCK ROM"},
        {"MGD fast LOCK ROM",   testing::CopierFamily::mgd, 0x31, 0x00, "FAST ROM & LOCK ROM"},
    };
    // clang-format on
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.label);
        TestImage image(c.family);
        HeaderBytes high = perfectHeader("HIGH NAME");
        high[21] = c.mapMode;
        image.place(highHeaderOffset, high);
        OpenImage open(image);
        ASSERT_TRUE(open.select().ok());
        EXPECT_EQ(open.info.scoreLow, 35);
        EXPECT_EQ(open.info.scoreHigh, 100);
        EXPECT_EQ(open.info.confidence, 100);
        // The position counts from the start of the file, with the copier header included: 512
        // more for SWC, nothing for MGD.
        EXPECT_EQ(open.info.reading.position, image.headerLength + highHeaderOffset);
        EXPECT_EQ(nameOf(open.info.reading), "HIGH NAME            ");
        EXPECT_EQ(open.info.reading.mapMode, c.expectedMapMode);
        EXPECT_EQ(open.info.reading.modeText, c.modeText);
    }
}

// The high header loses 20 points for its mode and wins with 80 against 50; the fallback then adds
// 10, which gives the 90 expected below. The mode becomes 1 for SWC and 0 for MGD, whatever the
// language.
TEST(SelectHeader, IllegalModeAtTheWinningHighPositionFallsBackToLockRom)
{
    struct FallbackCase {
        const char* label;
        testing::CopierFamily family;
        Language language;
        std::uint8_t mapMode;
        std::string modeText;
    };
    // Spelled out to pin the exact English wording. The Chinese text comes from
    // lockRomFallbackText itself, so its rows check that the language is passed on, not what the
    // text says.
    const std::string english = "LOCK ROM & SomeBody Modify This File , Shit !!";
    const std::string chinese = lockRomFallbackText(Language::chinese);
    const FallbackCase cases[] = {
        {"SWC English", testing::CopierFamily::swc, Language::english, 1, english},
        {"SWC Chinese", testing::CopierFamily::swc, Language::chinese, 1, chinese},
        {"MGD English", testing::CopierFamily::mgd, Language::english, 0, english},
        {"MGD Chinese", testing::CopierFamily::mgd, Language::chinese, 0, chinese},
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.label);
        TestImage image(c.family);
        image.place(lowHeaderOffset, header50());
        HeaderBytes high = perfectHeader();
        // Decimal 80 is 0x50, which is not a legal mode any more than the 0x80 of the other tests.
        high[21] = 80;
        image.place(highHeaderOffset, high);
        OpenImage open(image);
        ASSERT_TRUE(open.select({}, c.language).ok());
        EXPECT_EQ(open.info.scoreLow, 50);
        EXPECT_EQ(open.info.scoreHigh, 90);
        EXPECT_EQ(open.info.confidence, 90);
        EXPECT_EQ(open.info.reading.mapMode, c.mapMode);
        EXPECT_EQ(open.info.reading.modeText, c.modeText);
    }
}

// The two headers of a row are the same but for the first letter, which is how the test knows
// which one stood. The changed letter does not move the score: a zero block still has zeros in the
// rest of its name and stays at 35.
TEST(SelectHeader, EqualScoresLetTheHighReadingStandUnchanged)
{
    struct TieCase {
        const char* label;
        HeaderBytes header;
        std::int16_t score;
        std::uint8_t mapMode;
        const char* modeText;
    };
    HeaderBytes lockRom70 = header70();
    lockRom70[21] = 0x21;
    HeaderBytes illegal80 = perfectHeader();
    illegal80[21] = 0x80;
    const TieCase cases[] = {
        // No family rule on a tie: an MGD image keeps its LOCK ROM bit.
        {"70 with LOCK ROM", lockRom70, 70, 0x21, "Normal ROM & LOCK ROM"},
        // No fallback on a tie either.
        {"80 with an illegal mode", illegal80, 80, 0x00, "illegal mode !!"},
        {"zero blocks", HeaderBytes{}, 35, 0x00, "illegal mode !!"},
    };
    for (const TieCase& c : cases) {
        SCOPED_TRACE(c.label);
        TestImage image(testing::CopierFamily::mgd);
        HeaderBytes low = c.header;
        low[0] = 'L';
        HeaderBytes high = c.header;
        high[0] = 'H';
        image.place(lowHeaderOffset, low);
        image.place(highHeaderOffset, high);
        OpenImage open(image);
        ASSERT_TRUE(open.select().ok());
        EXPECT_EQ(open.info.scoreLow, c.score);
        EXPECT_EQ(open.info.scoreHigh, c.score);
        EXPECT_EQ(open.info.confidence, c.score);
        EXPECT_EQ(open.info.reading.position, highHeaderOffset);
        EXPECT_EQ(open.info.reading.name[0], 'H');
        EXPECT_EQ(open.info.reading.mapMode, c.mapMode);
        EXPECT_EQ(open.info.reading.modeText, c.modeText);
    }
}

// A discarded high reading costs a third read, because the low header is fetched again before it
// is used. The reads are low, high, low, counted from the moment the plan is armed.
TEST(SelectHeader, LowerHighReadingIsDiscardedAndTheLowReadAgain)
{
    TestImage image(testing::CopierFamily::mgd);
    HeaderBytes low = header70("LOW NAME");
    low[21] = 0x21;
    image.place(lowHeaderOffset, low);
    image.place(highHeaderOffset, header40());
    OpenImage open(image);
    // The third read is the second low reading: failing it shows that it is made.
    setFaultPlan(FaultPlan{FileCall::read, 3, EIO});
    EXPECT_FALSE(open.select().ok());
    // The second run must succeed, and it starts over from the low reading with the same handle,
    // so a failed selection leaves nothing behind that disturbs the next.
    setFaultPlan(std::nullopt);
    ASSERT_TRUE(open.select().ok());
    EXPECT_EQ(open.info.scoreLow, 70);
    EXPECT_EQ(open.info.scoreHigh, -1);
    EXPECT_EQ(open.info.confidence, 70);
    EXPECT_EQ(open.info.reading.position, lowHeaderOffset);
    EXPECT_EQ(nameOf(open.info.reading), "LOW NAME             ");
    // The family rule does not touch a low reading.
    EXPECT_EQ(open.info.reading.mapMode, 0x21);
}

TEST(SelectHeader, ReadsAtTheCopierHeaderOffset)
{
    TestImage image(testing::CopierFamily::swc);
    image.place(lowHeaderOffset, perfectHeader("BEHIND THE HEADER"));
    OpenImage open(image);
    ASSERT_TRUE(open.select().ok());
    // The 512 is written out, so the check does not depend on the header length that TestImage
    // used to place the bytes.
    EXPECT_EQ(open.info.reading.position, 512 + lowHeaderOffset);
    EXPECT_EQ(open.info.confidence, 100);
    EXPECT_EQ(nameOf(open.info.reading), "BEHIND THE HEADER    ");
}

TEST(SelectHeader, ReadFailureNamesTheFile)
{
    TestImage image(testing::CopierFamily::mgd);
    OpenImage open(image);
    setFaultPlan(FaultPlan{FileCall::read, 1, EIO});
    const Status status = open.select();
    EXPECT_FALSE(status.ok());
    // The message is the name of the file, a colon and the C library's text for EIO, the error
    // that the plan injects.
    EXPECT_EQ(status.message(), open.file.name + ": Input/output error");
}

// The position is taken as given, with no copier header added and no need to be one of the two
// header places. The last check looks at offset 31, the final byte of the block, and so shows that
// the whole of it was read.
TEST(ReadCandidate, ReadsThe32BytesAtThePosition)
{
    TestImage image(testing::CopierFamily::mgd);
    image.place(0x1234, perfectHeader("ANYWHERE"));
    OpenImage open(image);
    HeaderCandidate candidate;
    ASSERT_TRUE(readCandidate(open.file, 0x1234, candidate).ok());
    EXPECT_EQ(candidate.position, 0x1234);
    EXPECT_EQ(nameOf(candidate), "ANYWHERE             ");
    EXPECT_EQ(candidate.checksumHigh, 0x12);
}

// One Mbit is 131,072 bytes and the MGD image has nothing in front, so only 16 of the 32 bytes are
// there. A partial header must fail rather than be scored with leftover bytes.
TEST(ReadCandidate, ShortReadAtTheEndIsAFailure)
{
    TestImage image(testing::CopierFamily::mgd, 1);
    OpenImage open(image);
    HeaderCandidate candidate;
    const Status status = readCandidate(open.file, 131'072 - 16, candidate);
    EXPECT_FALSE(status.ok());
    // A search that may match only at position 0 is a test for the beginning of the text; the
    // reason after the colon is left open.
    EXPECT_EQ(status.message().rfind(open.file.name + ": ", 0), 0u);
}

// --- card-name write-back ---

const std::string newName = "NEW NAME FOR THE CART";

// The new name is exactly 21 characters long and has no zero, so it fills the field and passes the
// name test. The bytes are static, so they stay valid after the return even if the result only
// refers to them.
CardNameWrite cardNameWrite()
{
    static const std::vector<std::uint8_t> bytes(newName.begin(), newName.end());
    return {CardNameMode::on, bytes};
}

// Gives the file as it should look after the write: a copy with 21 bytes replaced at a position
// counted from the start of the file. Comparing whole files against it also catches a write that
// strays outside the name.
std::vector<std::uint8_t> withNameAt(std::vector<std::uint8_t> bytes, std::int32_t position)
{
    std::copy(newName.begin(), newName.end(), bytes.begin() + position);
    return bytes;
}

enum class Outcome { perfectLow, highWins, lowWinsAfterReread, tie };

struct WriteBackCase {
    const char* label;
    Outcome outcome;
    HeaderBytes low;
    HeaderBytes high;
    std::int32_t writtenAt;  // header offset where the name lands
    std::int16_t scoreLow;
    std::int16_t scoreHigh;
};

// One row for each way a reading can come to stand, each ending above 60 points so that the name
// is allowed in. The scores are those reported with the new name in place: the third row starts at
// 65 and is expected at 70.
std::vector<WriteBackCase> writeBackCases()
{
    HeaderBytes lowWithZero = header70("ZERO");
    lowWithZero[4] = 0x00;  // 65 points: the name test fails until the new name is in place
    return {
        {"perfect low", Outcome::perfectLow, perfectHeader("OLD LOW"), perfectHeader("OLD HIGH"), lowHeaderOffset, 100,
         0},
        {"high wins", Outcome::highWins, header40(), perfectHeader("OLD HIGH"), highHeaderOffset, 40, 100},
        {"low wins after the re-read", Outcome::lowWinsAfterReread, lowWithZero, header40(), lowHeaderOffset, 70, -1},
        {"tie", Outcome::tie, header70("OLD LOW"), header70("OLD HIGH"), highHeaderOffset, 70, 70},
    };
}

// Runs each row with and without a copier header, since a write that forgot the 512 bytes would
// pass on MGD images alone. The reading in memory must carry the new name too, with its
// terminator, because reports are made from it.
TEST(SelectHeader, WritesTheNewNameWhereTheWinningReadingLies)
{
    for (const testing::CopierFamily family : {testing::CopierFamily::mgd, testing::CopierFamily::swc}) {
        for (const WriteBackCase& c : writeBackCases()) {
            SCOPED_TRACE(std::string(c.label) + (family == testing::CopierFamily::swc ? ", SWC" : ", MGD"));
            TestImage image(family);
            image.place(lowHeaderOffset, c.low);
            image.place(highHeaderOffset, c.high);
            OpenImage open(image, OpenMode::readWrite);
            ASSERT_TRUE(open.select(cardNameWrite()).ok());
            EXPECT_EQ(open.contents(), withNameAt(image.bytes, image.headerLength + c.writtenAt));
            EXPECT_EQ(open.info.scoreLow, c.scoreLow);
            EXPECT_EQ(open.info.scoreHigh, c.scoreHigh);
            EXPECT_EQ(open.info.reading.position, image.headerLength + c.writtenAt);
            EXPECT_EQ(nameOf(open.info.reading), newName);
            EXPECT_EQ(open.info.reading.name[cardNameLength], '\0');
        }
    }
}

// The gate of the other commands: a new name goes only into a reading the report trusts, judged by
// the confidence it shows (with the name in place); otherwise the file is left as it was and the
// reading is the file's own.
TEST(SelectHeader, NameGoesOnlyIntoAReadingAboveSixty)
{
    struct Case {
        const char* label;
        HeaderBytes low;
        HeaderBytes high;
        CardNameOutcome outcome;
        std::int16_t confidence;  // what the report shows
    };
    HeaderBytes low55 = header50();
    // The limit is strict: 50 points and 5 for the maker make 55, the new name adds 5, and 60 is
    // not above sixty. The report then shows 55, the score of the file's own name.
    low55[26] = 0x01;  // a known maker: 55, and 60 once a name without a zero is in place
    HeaderBytes low60 = header70("ZERO");
    low60[4] = 0x00;
    // Starts from 70, loses 5 for the zero in the name and 5 for the maker, and passes the limit
    // only through the 5 points that the new name brings back.
    low60[26] = 0x00;  // no maker: 60, and 65 once the name is in place
    // clang-format off
    const Case cases[] = {
        {"a zero block wins low",             header50(), header40(), CardNameOutcome::leftAlone, 50},
        {"high wins at 60 with its LOCK ROM bonus", header40(), header50(), CardNameOutcome::leftAlone, 60},
        {"60 with the name is not trusted",   low55,      header40(), CardNameOutcome::leftAlone, 55},
        {"65 with the name is trusted",       low60,      header40(), CardNameOutcome::written,   65},
        {"a tie at 70 is trusted",            header70(), header70(), CardNameOutcome::written,   70},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestImage image(testing::CopierFamily::swc);
        image.place(lowHeaderOffset, c.low);
        image.place(highHeaderOffset, c.high);
        // Holds what a run without a new name reports for the same image. A refused name must lead
        // to the same scores, position and name.
        CartridgeInfo asItIs;
        {
            // The inner scope closes this image before the second one resets the heap and opens
            // its own file.
            OpenImage plain(image);
            ASSERT_TRUE(plain.select().ok());
            EXPECT_EQ(plain.info.cardName, CardNameOutcome::notAsked);
            asItIs = plain.info;
        }
        OpenImage open(image, OpenMode::readWrite);
        ASSERT_TRUE(open.select(cardNameWrite()).ok());
        EXPECT_EQ(open.info.cardName, c.outcome);
        EXPECT_EQ(open.info.confidence, c.confidence);
        if (c.outcome == CardNameOutcome::written) {
            EXPECT_EQ(open.contents(), withNameAt(image.bytes, open.info.reading.position));
            EXPECT_EQ(nameOf(open.info.reading), newName);
            // The comparisons below belong to refused names only; a written one changes the name
            // and may raise the score above the plain run's.
            continue;
        }
        EXPECT_EQ(open.contents(), image.bytes);
        EXPECT_EQ(open.info.scoreLow, asItIs.scoreLow);
        EXPECT_EQ(open.info.scoreHigh, asItIs.scoreHigh);
        EXPECT_EQ(open.info.confidence, asItIs.confidence);
        EXPECT_EQ(open.info.reading.position, asItIs.reading.position);
        EXPECT_EQ(nameOf(open.info.reading), nameOf(asItIs.reading)) << "the name the file holds";
    }
}

// Comparing the contents afterwards could not reveal a write that was later taken back; the armed
// fault makes even a first attempt fail the selection. The low header wins here with 50 points, or
// 55 with the new name, which is under the limit either way.
TEST(SelectHeader, UntrustedReadingIsNeverWrittenNotEvenOnce)
{
    // A write fault armed at the first write would fail the run if any write were tried.
    TestImage image(testing::CopierFamily::mgd);
    image.place(lowHeaderOffset, header50());
    image.place(highHeaderOffset, header40());
    OpenImage open(image, OpenMode::readWrite);
    setFaultPlan(FaultPlan{FileCall::write, 1, ENOSPC});
    ASSERT_TRUE(open.select(cardNameWrite()).ok());
    EXPECT_EQ(open.info.cardName, CardNameOutcome::leftAlone);
    EXPECT_EQ(open.contents(), image.bytes);
}

// A score that reaches 100 only through the new name must not be mistaken for a low reading that
// was perfect from the start. The high score tells them apart: -1 means that it was weighed at 40
// against 95 and discarded, while an immediate end would leave 0.
TEST(SelectHeader, RereadThatBecomesPerfectWritesAndCopiesOnceMore)
{
    TestImage image(testing::CopierFamily::mgd);
    HeaderBytes low = perfectHeader("ZERO");
    low[4] = 0x00;  // 95 points until the new name is in place
    image.place(lowHeaderOffset, low);
    image.place(highHeaderOffset, header40());
    OpenImage open(image, OpenMode::readWrite);
    ASSERT_TRUE(open.select(cardNameWrite()).ok());
    EXPECT_EQ(open.info.scoreLow, 100);
    EXPECT_EQ(open.info.scoreHigh, -1);
    EXPECT_EQ(open.info.confidence, 100);
    EXPECT_EQ(nameOf(open.info.reading), newName);
    EXPECT_EQ(open.contents(), withNameAt(image.bytes, lowHeaderOffset));
}

// The file is opened for writing on purpose, so that only the missing request, and not the open
// mode, keeps it unchanged.
TEST(SelectHeader, WithoutCardNameModeTheFileStaysUnchanged)
{
    for (const WriteBackCase& c : writeBackCases()) {
        SCOPED_TRACE(c.label);
        TestImage image(testing::CopierFamily::mgd);
        image.place(lowHeaderOffset, c.low);
        image.place(highHeaderOffset, c.high);
        OpenImage open(image, OpenMode::readWrite);
        ASSERT_TRUE(open.select().ok());
        EXPECT_EQ(open.contents(), image.bytes);
        EXPECT_NE(nameOf(open.info.reading), newName);
    }
}

// Each way to a winning reading must pass on the error of the write that follows it. The fault
// hits the first write, before a byte of the name has landed, so the file must still equal the
// image.
TEST(SelectHeader, FailedNameWriteIsReported)
{
    for (const WriteBackCase& c : writeBackCases()) {
        SCOPED_TRACE(c.label);
        TestImage image(testing::CopierFamily::mgd);
        image.place(lowHeaderOffset, c.low);
        image.place(highHeaderOffset, c.high);
        OpenImage open(image, OpenMode::readWrite);
        setFaultPlan(FaultPlan{FileCall::write, 1, ENOSPC});
        const Status status = open.select(cardNameWrite());
        EXPECT_FALSE(status.ok());
        EXPECT_EQ(status.message(), open.file.name + ": No space left on device");
        EXPECT_EQ(open.contents(), image.bytes);
    }
}

// Choosing a name to write does not depend on how the file was opened: the perfect header passes
// the limit, and the failure comes from the write itself, as the C library's text for EBADF.
TEST(SelectHeader, NameWriteToAReadOnlySourceFails)
{
    TestImage image(testing::CopierFamily::mgd);
    image.place(lowHeaderOffset, perfectHeader());
    OpenImage open(image, OpenMode::read);
    const Status status = open.select(cardNameWrite());
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), open.file.name + ": Bad file descriptor");
    EXPECT_EQ(open.contents(), image.bytes);
}

// For MGD an image smaller than its header claims is one of several parts, as 8 of 16 Mbit is, but
// 10 or 12 of 16 and 20 of 24 count as whole. The more-parts bit also makes a part of an image
// whose sizes agree or whose code denotes no size, yet it does not overrule those exceptions. For
// SWC the bit alone decides: 32 Mbit against a claimed 8 is still a part when it is set.
TEST(DecideMultiFile, FollowsTheFamilyRules)
{
    struct PartsCase {
        const char* label;
        bool swc;
        bool morePartsBit;
        std::uint8_t romSize;  // as the header holds it
        std::int16_t sizeMbit;
        bool multiFile;
    };
    // clang-format off
    const PartsCase cases[] = {
        {"MGD 16 claimed, 8",       false, false, 11,   8, true},
        {"MGD 16 claimed, 11",      false, false, 11,  11, true},
        {"MGD 16 claimed, 15",      false, false, 11,  15, true},
        {"MGD 16 claimed, 10",      false, false, 11,  10, false},
        {"MGD 16 claimed, 12",      false, false, 11,  12, false},
        {"MGD 16 claimed, 16",      false, false, 11,  16, false},
        {"MGD 16 claimed, 20",      false, false, 11,  20, false},
        {"MGD 24 claimed, 20",      false, false, 12,  20, false},
        {"MGD 24 claimed, 10",      false, false, 12,  10, true},
        {"MGD 24 claimed, 12",      false, false, 12,  12, true},
        {"MGD 24 claimed, 16",      false, false, 12,  16, true},
        {"MGD 24 claimed, 23",      false, false, 12,  23, true},
        {"MGD 24 claimed, 24",      false, false, 12,  24, false},
        {"MGD 4 claimed, 3",        false, false,  9,   3, true},
        {"MGD 4 claimed, 4",        false, false,  9,   4, false},
        {"MGD 8 claimed, 7",        false, false, 10,   7, true},
        {"MGD 8 claimed, 8",        false, false, 10,   8, false},
        {"MGD 8 claimed, 16",       false, false, 10,  16, false},
        {"MGD 32 claimed, 20",      false, false, 13,  20, true},
        {"MGD 32 claimed, 32",      false, false, 13,  32, false},
        {"MGD 64 claimed, 63",      false, false, 14,  63, true},
        // Codes outside 9..14 read as 128 Mbit, but an image is joined only by what a code denotes:
        // up to 8 its real size, above 14 none, so such an image is one file.
        {"MGD code 15, 127",        false, false, 15, 127, false},
        {"MGD code 16, 8",          false, false, 16,   8, false},
        {"MGD code 255, 1",         false, false, 255,  1, false},
        {"MGD code 7 (1), 1",       false, false,  7,   1, false},
        {"MGD code 8 (2), 2",       false, false,  8,   2, false},
        {"MGD code 8 (2), 1",       false, false,  8,   1, true},
        {"MGD code 0, 1",           false, false,  0,   1, false},
        {"MGD code 5, 3",           false, false,  5,   3, false},
        {"MGD bit, code 7, 1",      false, true,   7,   1, true},
        {"MGD bit, code 16, 8",     false, true,  16,   8, true},
        {"MGD bit, sizes agree",    false, true,  10,   8, true},
        {"MGD bit, 10 of 16",       false, true,  11,  10, false},
        {"MGD bit, 20 of 24",       false, true,  12,  20, false},
        {"MGD bit, 12 of 24",       false, true,  12,  12, true},
        {"SWC bit set",             true,  true,  10,   8, true},
        {"SWC bit set, too big",    true,  true,  10,  32, true},
        {"SWC bit clear",           true,  false, 10,   8, false},
        {"SWC bit clear, too small", true, false, 15,   8, false},
        {"SWC bit clear, code 8",   true,  false,  8,   1, false},
        {"SWC bit clear, 10 of 24", true,  false, 12,  10, false},
    };
    // clang-format on
    for (const PartsCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::uint8_t> header(512, 0);
        // The more-parts bit is 0x40 in the third byte of the copier header; the other bytes stay
        // zero, so nothing else there can sway the result.
        header[2] = c.morePartsBit ? 0x40 : 0x00;
        ImageLayout layout;
        layout.copierHeader = header;
        layout.isSwcFamily = c.swc;
        layout.sizeMbit = c.sizeMbit;
        // Starts from the opposite of the expected answer, so a call that left the flag alone
        // would fail in every row.
        layout.multiFile = !c.multiFile;
        CartridgeInfo info;
        info.reading.romSizeCode = c.romSize;
        // Both forms are needed because scoring folds codes 8 and 15 alike into 15, while the rule
        // tells them apart: code 8 denotes 2 Mbit, so an image of 1 is a part, but code 15 denotes
        // no size to join up to.
        info.reading.romSize = tableCode(TableField::romSize, c.romSize);
        decideMultiFile(layout, info);
        EXPECT_EQ(layout.multiFile, c.multiFile);
    }
}

// 0xBF has every bit set except 0x40 and must give a single file, while 0x40 alone must give a
// part. A test for a nonzero byte, or for a neighbouring bit, would fail one of the two.
TEST(DecideMultiFile, LooksOnlyAtTheMorePartsBit)
{
    for (const std::uint8_t flags : {std::uint8_t{0x30}, std::uint8_t{0xBF}, std::uint8_t{0x40}, std::uint8_t{0xFF}}) {
        SCOPED_TRACE(static_cast<int>(flags));
        std::vector<std::uint8_t> header(512, 0);
        header[2] = flags;
        ImageLayout layout;
        layout.copierHeader = header;
        layout.isSwcFamily = true;
        // Agrees with ROM size code 10, which claims 8 Mbit, so the sizes give no reason of their
        // own to expect more parts.
        layout.sizeMbit = 8;
        CartridgeInfo info;
        info.reading.romSize = 10;
        info.reading.romSizeCode = 10;
        decideMultiFile(layout, info);
        EXPECT_EQ(layout.multiFile, (flags & 0x40) != 0);
    }
}

}  // namespace
}  // namespace ctlx
