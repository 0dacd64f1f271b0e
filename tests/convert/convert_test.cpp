#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "platform/heap.h"
#include "platform/platform_state.h"
#include "support/fault_plan.h"
#include "support/image_builder.h"
#include "support/manual_clock.h"

namespace ctlx {
namespace {

using testing::CopierFamily;
using testing::HeaderAt;
using testing::ImageSpec;
using testing::makeImageData;
using testing::makeImageFile;
using testing::readFile;
using testing::ScratchDir;
using testing::toMgdLockRomOrder;
using testing::writeFile;

constexpr std::size_t blockBytes = 32768;
constexpr int startRow = 12;  // the conversion starts on the row below the report
constexpr int firstCellColumn = 5;
constexpr std::uint8_t englishCell = 0xDB;
constexpr std::uint8_t emptyEnglishCell = 0xB0;

using Bytes = std::vector<std::uint8_t>;

ImageSpec recipe(int sizeMbit, CopierFamily family, std::uint8_t mapMode, std::uint8_t romType = 0)
{
    ImageSpec image;
    image.sizeMbit = sizeMbit;
    image.family = family;
    image.mapMode = mapMode;
    image.romType = romType;
    image.headerAt = (mapMode & 0x01) != 0 ? HeaderAt::high : HeaderAt::low;
    return image;
}

// The file of an MGD-family image as the copier stores it: LOCK ROM images with odd blocks first.
Bytes mgdFile(const ImageSpec& image)
{
    const Bytes linear = makeImageData(image);
    return (image.mapMode & 0x01) != 0 ? toMgdLockRomOrder(linear) : linear;
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t length)
{
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(from + length)};
}

Bytes concat(Bytes first, const Bytes& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

Bytes swcHeader(std::uint8_t size0, std::uint8_t size1, std::uint8_t flags)
{
    Bytes header(copierHeaderSize, 0);
    header[0] = size0;
    header[1] = size1;
    header[2] = flags;
    header[8] = 0xAA;
    header[9] = 0xBB;
    header[10] = 0x04;
    return header;
}

struct Source {
    Bytes file;
    bool isSwcFamily = false;
    std::uint8_t mapMode = 0x20;
    std::uint8_t romType = 0;
    std::int32_t measuredSize = -1;  // the size the layout was measured on, when the file is cut short
};

struct Options {
    Language language = Language::english;
    bool joinFinished = false;
    bool readOnlyTarget = false;
    std::optional<FaultPlan> fault;  // set once the files are open, so it counts the conversion's calls only
};

struct Outcome {
    Status status;
    Bytes target;
    std::string sourceName;
    std::string targetName;
};

// Lays the source out as the analysis does before a conversion: geometry from the size, the copier
// header buffer holding the file's first headerLength bytes, the family and the reading's codes.
Outcome convert(const Source& source, const Options& options = {})
{
    resetPlatformState();
    useManualClock();
    moveCursor(30, startRow);

    ScratchDir dir;
    const std::string sourceName = (dir / "GAME.SRC").string();
    const std::string targetName = (dir / "GAME.OUT").string();
    writeFile(sourceName, source.file);
    FileHandle sourceFile;
    FileHandle targetFile;
    EXPECT_TRUE(openFile(sourceFile, sourceName, OpenMode::read));
    if (options.readOnlyTarget) {
        writeFile(targetName, {});
        EXPECT_TRUE(openFile(targetFile, targetName, OpenMode::read));
    } else {
        EXPECT_TRUE(createFresh(targetFile, targetName));
    }

    ImageLayout layout;
    measureImage(source.measuredSize >= 0 ? source.measuredSize : static_cast<std::int32_t>(source.file.size()),
                 layout);
    const auto headerLength = static_cast<std::size_t>(layout.headerLength);
    layout.copierHeader = heapAllocate(std::max(headerLength, copierHeaderSize));
    std::copy_n(source.file.begin(), headerLength, layout.copierHeader.begin());
    layout.isSwcFamily = source.isSwcFamily;
    CartridgeInfo cartridge;
    cartridge.reading.mapMode = source.mapMode;
    cartridge.reading.romType = source.romType;

    ConvertJob job{sourceFile,          targetFile, layout, cartridge, OperationWindow{.language = options.language},
                   options.joinFinished};
    Outcome outcome;
    setFaultPlan(options.fault);
    outcome.status = convertImage(job);
    setFaultPlan(std::nullopt);
    outcome.sourceName = sourceName;
    outcome.targetName = targetName;
    letGo(sourceFile);
    static_cast<void>(closeFile(targetFile));
    outcome.target = readFile(targetName);
    return outcome;
}

std::string rowBytes(int row, int firstColumn, int lastColumn)
{
    std::string bytes;
    for (int column = firstColumn; column <= lastColumn; ++column) {
        bytes.push_back(static_cast<char>(cellCharacter(column, row)));
    }
    return bytes;
}

// How many of the bar's cells are drawn, counted from its left end.
int drawnCells(int row)
{
    int cells = 0;
    while (cells < 50 && cellCharacter(firstCellColumn + cells, row) == englishCell) {
        ++cells;
    }
    return cells;
}

struct VariantCase {
    const char* label;
    Source source;
    Bytes expected;
};

TEST(ConvertImage, WritesEachVariantByteForByte)
{
    const ImageSpec lockRom2 = recipe(2, CopierFamily::mgd, 0x21, 2);
    const ImageSpec swc8 = recipe(8, CopierFamily::swc, 0x20);
    const ImageSpec mgd8 = recipe(8, CopierFamily::mgd, 0x20, 2);
    const ImageSpec swcLockRom2 = recipe(2, CopierFamily::swc, 0x21);
    const std::vector<VariantCase> cases{
        {"MGD LOCK ROM 2 Mbit: header with the LOCK ROM bit, then linear order",
         {mgdFile(lockRom2), false, 0x21, 2},
         concat(swcHeader(0x20, 0x00, 0x30), makeImageData(lockRom2))},
        {"SWC 8 Mbit: the data bytes only",
         {makeImageFile(swc8), true, 0x20, 0},
         slice(makeImageFile(swc8), 512, 8 * 131072)},
        {"MGD 8 Mbit backup RAM: a new header, then the data in source order",
         {mgdFile(mgd8), false, 0x20, 2},
         concat(swcHeader(0x80, 0x00, 0x20), mgdFile(mgd8))},
        {"SWC LOCK ROM 2 Mbit: odd blocks first, no header",
         {makeImageFile(swcLockRom2), true, 0x21, 0},
         toMgdLockRomOrder(makeImageData(swcLockRom2))},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome outcome = convert(c.source);
        EXPECT_TRUE(outcome.status.ok()) << outcome.status.message();
        ASSERT_EQ(outcome.target.size(), c.expected.size());
        EXPECT_TRUE(outcome.target == c.expected);
    }
}

TEST(ConvertImage, PutsMgdLockRomBlocksBackInLinearOrder)
{
    // n = 8: the target's data blocks are the source file's blocks 4, 0, 5, 1, 6, 2, 7, 3.
    const Bytes source = mgdFile(recipe(2, CopierFamily::mgd, 0x21));
    const Outcome outcome = convert({source, false, 0x21, 0});
    ASSERT_TRUE(outcome.status.ok()) << outcome.status.message();
    ASSERT_EQ(outcome.target.size(), 512 + 8 * blockBytes);
    EXPECT_EQ(outcome.target[2], 0x10);
    const int sourceBlocks[] = {4, 0, 5, 1, 6, 2, 7, 3};
    for (int position = 0; position < 8; ++position) {
        SCOPED_TRACE(position);
        EXPECT_EQ(outcome.target[512 + position * blockBytes], position) << "each block names its linear index";
        EXPECT_TRUE(slice(outcome.target, 512 + position * blockBytes, blockBytes) ==
                    slice(source, static_cast<std::size_t>(sourceBlocks[position]) * blockBytes, blockBytes));
    }
}

TEST(ConvertImage, RoundTripOfLockRomGivesTheOriginalBack)
{
    const Bytes original = mgdFile(recipe(4, CopierFamily::mgd, 0x21, 5));
    const Outcome toSwc = convert({original, false, 0x21, 5});
    ASSERT_TRUE(toSwc.status.ok()) << toSwc.status.message();
    const Outcome back = convert({toSwc.target, true, 0x21, 5});
    ASSERT_TRUE(back.status.ok()) << back.status.message();
    EXPECT_TRUE(back.target == original);
}

TEST(ConvertImage, TakesDataFromPastAnOddHeaderLength)
{
    // 12 Mbit plus 40,000 bytes: 7,232 bytes count as copier header, 48 blocks follow, and the 49th
    // block (not a whole Mbit) comes along after them unchanged; it once stayed behind. Bytes 11
    // to 511 of the new header are the source's own, and its size is still the 12 whole Mbit.
    Bytes prefix(7232);
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        prefix[i] = static_cast<std::uint8_t>(i % 251 + 1);
    }
    const Bytes data = makeImageData(recipe(12, CopierFamily::mgd, 0x20));
    const Bytes file = concat(concat(prefix, data), Bytes(blockBytes, 0xEE));
    ASSERT_EQ(file.size(), 12u * 131072 + 40000);

    const Outcome outcome = convert({file, false, 0x20, 0});

    ASSERT_TRUE(outcome.status.ok()) << outcome.status.message();
    Bytes header = swcHeader(0xC0, 0x00, 0x00);
    std::copy(prefix.begin() + 11, prefix.begin() + 512, header.begin() + 11);
    ASSERT_EQ(outcome.target.size(), 512 + 49 * blockBytes);
    EXPECT_TRUE(slice(outcome.target, 0, 512) == header);
    EXPECT_TRUE(slice(outcome.target, 512, 48 * blockBytes) == data);
    EXPECT_TRUE(slice(outcome.target, 512 + 48 * blockBytes, blockBytes) == Bytes(blockBytes, 0xEE));
}

// Three blocks that are not part of any whole Mbit, each filled with its own byte.
Bytes tailBlocks()
{
    Bytes tail;
    for (std::uint8_t fill : {0xE1, 0xE2, 0xE3}) {
        tail = concat(tail, Bytes(blockBytes, fill));
    }
    return tail;
}

TEST(ConvertImage, CarriesTheWholeBlocksPastTheLastMbitUnchangedInEveryVariant)
{
    // These blocks were once dropped: the target ended at the last whole Mbit. The copier header
    // still gives the whole Mbit only.
    const ImageSpec lockRom2 = recipe(2, CopierFamily::mgd, 0x21, 2);
    const ImageSpec swc8 = recipe(8, CopierFamily::swc, 0x20);
    const ImageSpec mgd8 = recipe(8, CopierFamily::mgd, 0x20, 2);
    const ImageSpec swcLockRom2 = recipe(2, CopierFamily::swc, 0x21);
    const Bytes tail = tailBlocks();
    const std::vector<VariantCase> cases{
        {"MGD LOCK ROM to SWC",
         {concat(mgdFile(lockRom2), tail), false, 0x21, 2},
         concat(concat(swcHeader(0x20, 0x00, 0x30), makeImageData(lockRom2)), tail)},
        {"SWC to MGD",
         {concat(makeImageFile(swc8), tail), true, 0x20, 0},
         concat(slice(makeImageFile(swc8), 512, 8 * 131072), tail)},
        {"MGD to SWC",
         {concat(mgdFile(mgd8), tail), false, 0x20, 2},
         concat(concat(swcHeader(0x80, 0x00, 0x20), mgdFile(mgd8)), tail)},
        {"SWC LOCK ROM to MGD",
         {concat(makeImageFile(swcLockRom2), tail), true, 0x21, 0},
         concat(toMgdLockRomOrder(makeImageData(swcLockRom2)), tail)},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome outcome = convert(c.source);
        EXPECT_TRUE(outcome.status.ok()) << outcome.status.message();
        ASSERT_EQ(outcome.target.size(), c.expected.size());
        EXPECT_TRUE(outcome.target == c.expected);
        // Converted back, the data are the image's (an SWC header is built anew, so only its data count).
        const Outcome back = convert({outcome.target, !c.source.isSwcFamily, c.source.mapMode, c.source.romType});
        const std::size_t skip = c.source.isSwcFamily ? 512 : 0;
        EXPECT_TRUE(slice(back.target, skip, back.target.size() - skip) ==
                    slice(c.source.file, skip, c.source.file.size() - skip));
    }
}

TEST(ConvertImage, WritesOnlyTheFirst512BytesOfALongCopierHeader)
{
    Bytes prefix(1024);
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        prefix[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    const Bytes data = makeImageData(recipe(1, CopierFamily::mgd, 0x20));
    const Outcome outcome = convert({concat(prefix, data), false, 0x20, 1});

    ASSERT_TRUE(outcome.status.ok()) << outcome.status.message();
    Bytes header = swcHeader(0x10, 0x00, 0x02);
    std::copy(prefix.begin() + 11, prefix.begin() + 512, header.begin() + 11);
    EXPECT_TRUE(outcome.target == concat(header, data));
}

struct BarCase {
    const char* label;
    Source source;
};

TEST(ConvertImage, FillsTheWholeBarAndEndsIt)
{
    const std::vector<BarCase> cases{
        {"8 Mbit LOCK ROM, MGD to SWC", {mgdFile(recipe(8, CopierFamily::mgd, 0x21)), false, 0x21, 0}},
        {"8 Mbit LOCK ROM, SWC to MGD", {makeImageFile(recipe(8, CopierFamily::swc, 0x21)), true, 0x21, 0}},
        {"8 Mbit, MGD to SWC", {mgdFile(recipe(8, CopierFamily::mgd, 0x20)), false, 0x20, 0}},
        {"32 Mbit, SWC to MGD", {makeImageFile(recipe(32, CopierFamily::swc, 0x20)), true, 0x20, 0}},
        {"32 Mbit LOCK ROM, MGD to SWC", {mgdFile(recipe(32, CopierFamily::mgd, 0x21)), false, 0x21, 0}},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome outcome = convert(c.source);
        ASSERT_TRUE(outcome.status.ok()) << outcome.status.message();
        const int barRow = startRow + 2;
        EXPECT_EQ(drawnCells(barRow), 50);
        EXPECT_EQ(cellCharacter(firstCellColumn + 50, barRow), 0xBA) << "the frame's right edge stays";
        EXPECT_EQ(cellAttribute(firstCellColumn, barRow) & 0x0F, 14) << "cells are yellow";
        EXPECT_EQ(rowBytes(barRow, 58, 63), "(100%)");
        EXPECT_EQ(cursorRow(), barRow);
    }
}

TEST(ConvertImage, DrawsSeparatorHeadingAndBarOnSuccessiveRows)
{
    const Outcome outcome = convert({mgdFile(recipe(2, CopierFamily::mgd, 0x20)), false, 0x20, 0});
    ASSERT_TRUE(outcome.status.ok()) << outcome.status.message();
    EXPECT_EQ(cellCharacter(1, startRow), 0xCC);
    EXPECT_EQ(cellCharacter(65, startRow), 0xB9);
    EXPECT_EQ(rowBytes(startRow + 1, 5, 57), "Converting Image File : MGD FORMAT ===> SWC FORMAT !!");
    EXPECT_EQ(cellCharacter(4, startRow + 2), 0xBA);
    EXPECT_EQ(rowBytes(startRow + 2, 58, 63), "(100%)");
}

TEST(ConvertImage, DrawsNoSeparatorAfterAJoin)
{
    Options afterJoin;
    afterJoin.joinFinished = true;
    const Outcome outcome = convert({makeImageFile(recipe(2, CopierFamily::swc, 0x20)), true, 0x20, 0}, afterJoin);
    ASSERT_TRUE(outcome.status.ok()) << outcome.status.message();
    EXPECT_EQ(rowBytes(startRow, 1, 4), "    ");
    EXPECT_EQ(rowBytes(startRow, 5, 57), "Converting Image File : SWC FORMAT ===> MGD FORMAT !!");
    EXPECT_EQ(rowBytes(startRow + 1, 58, 63), "(100%)");
}

struct ChineseCase {
    const char* label;
    Source source;
    std::string heading;
};

TEST(ConvertImage, WritesTheBig5HeadingAndWholeGlyphsInChinese)
{
    Options chinese;
    chinese.language = Language::chinese;
    const std::vector<ChineseCase> cases{
        {"8 Mbit LOCK ROM, MGD to SWC",
         {mgdFile(recipe(8, CopierFamily::mgd, 0x21)), false, 0x21, 0},
         // 轉  換  檔  案  中 : 遊戲博士格式 ===> 超魔寶格式 !!
         // clang-format off
         "\xC2\xE0  \xB4\xAB  \xC0\xC9  \xAE\xD7  \xA4\xA4 : \xB9" "C\xC0\xB8\xB3\xD5\xA4h\xAE\xE6\xA6\xA1 ===> "
         // clang-format on
         "\xB6W\xC5]\xC4_\xAE\xE6\xA6\xA1 !!"},
        {"32 Mbit, SWC to MGD",
         {makeImageFile(recipe(32, CopierFamily::swc, 0x20)), true, 0x20, 0},
         // 轉  換  檔  案  中 : 超魔寶格式 ===> 遊戲博士格式 !!
         // clang-format off
         "\xC2\xE0  \xB4\xAB  \xC0\xC9  \xAE\xD7  \xA4\xA4 : \xB6W\xC5]\xC4_\xAE\xE6\xA6\xA1 ===> \xB9" "C\xC0\xB8"
         // clang-format on
         "\xB3\xD5\xA4h\xAE\xE6\xA6\xA1 !!"},
    };
    std::string glyphs;
    for (int i = 0; i < 25; ++i) {
        glyphs += "\xA2\x69";
    }
    for (const ChineseCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome outcome = convert(c.source, chinese);
        ASSERT_TRUE(outcome.status.ok()) << outcome.status.message();
        const int headingEnd = 5 + static_cast<int>(c.heading.size()) - 1;
        EXPECT_EQ(rowBytes(startRow + 1, 5, headingEnd), c.heading);
        EXPECT_EQ(rowBytes(startRow + 2, 5, 54), glyphs);
        EXPECT_EQ(cellAttribute(54, startRow + 2) & 0x0F, 14);
        EXPECT_EQ(rowBytes(startRow + 2, 58, 63), "(100%)");
    }
}

struct PauseCase {
    const char* label;
    Source source;
    int stepCells;    // cells after the pre-fill (or without it) that pause
    int stepPauseMs;  // their pause
    int prefillCells;
};

TEST(ConvertImage, PausesAfterEachChineseCell)
{
    // Separator 60 ms, heading 90 ms, bar frame 80 ms; then the cells. Without a pre-fill, a LOCK ROM
    // conversion draws its first cell without the pause.
    const std::vector<PauseCase> cases{
        {"8 Mbit LOCK ROM: 34 pre-filled, 16 steps",
         {mgdFile(recipe(8, CopierFamily::mgd, 0x21)), false, 0x21, 0},
         16,
         30,
         34},
        {"8 Mbit linear: 18 pre-filled, 32 copier cells",
         {mgdFile(recipe(8, CopierFamily::mgd, 0x20)), false, 0x20, 0},
         32,
         50,
         18},
        {"32 Mbit linear: 50 copier cells",
         {makeImageFile(recipe(32, CopierFamily::swc, 0x20)), true, 0x20, 0},
         50,
         50,
         0},
        {"32 Mbit LOCK ROM to SWC: the first cell unpaused",
         {mgdFile(recipe(32, CopierFamily::mgd, 0x21)), false, 0x21, 0},
         49,
         30,
         0},
        {"32 Mbit LOCK ROM to MGD: the first cell unpaused",
         {makeImageFile(recipe(32, CopierFamily::swc, 0x21)), true, 0x21, 0},
         49,
         30,
         0},
    };
    Options chinese;
    chinese.language = Language::chinese;
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome outcome = convert(c.source, chinese);
        ASSERT_TRUE(outcome.status.ok()) << outcome.status.message();
        std::vector<int> expected{60, 90, 80};
        expected.insert(expected.end(), static_cast<std::size_t>(c.prefillCells), 30);
        expected.insert(expected.end(), static_cast<std::size_t>(c.stepCells), c.stepPauseMs);
        EXPECT_EQ(clockState().pausesMs, expected);
    }
}

TEST(ConvertImage, MakesNoPauseInEnglish)
{
    const Outcome outcome = convert({mgdFile(recipe(8, CopierFamily::mgd, 0x21)), false, 0x21, 0});
    ASSERT_TRUE(outcome.status.ok()) << outcome.status.message();
    EXPECT_TRUE(clockState().pausesMs.empty());
}

struct CutCase {
    const char* label;
    ImageSpec image;
    int blocksPresent;           // the source file ends 100 bytes into this block
    int expectedCells;           // cells on the bar when the missing block is reached
    std::size_t expectedTarget;  // bytes in the target: the header and the pieces written
};

TEST(ConvertImage, StopsAtAMissingBlockWithTheBarWhereTheCopyGotTo)
{
    // The source is measured whole but cut short, so the first piece that needs a missing block
    // shows how far the bar had gone: the pre-fill alone, or the cells of the pieces written. The
    // target's pieces end on 256 KiB boundaries, so the first holds 256 KiB less the header.
    // clang-format off
    const std::vector<CutCase> cases{
        {"8 Mbit LOCK ROM: the first piece needs block 16",  recipe(8, CopierFamily::mgd, 0x21),  16, 34,  512},
        {"8 Mbit LOCK ROM: the first piece's three pairs",   recipe(8, CopierFamily::mgd, 0x21),  20, 37,  262144},
        {"32 Mbit: the nine pieces before block 78's",       recipe(32, CopierFamily::mgd, 0x20), 78,  0,  9 * 262144},
        {"32 Mbit: block 78 draws the first cell",           recipe(32, CopierFamily::mgd, 0x20), 80,  1, 10 * 262144},
        {"32 Mbit LOCK ROM: 11 silent steps written",        recipe(32, CopierFamily::mgd, 0x21), 78,  0,  3 * 262144},
        {"32 Mbit LOCK ROM: step 14 draws the first cell",   recipe(32, CopierFamily::mgd, 0x21), 80,  1,  4 * 262144},
    };
    // clang-format on
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes whole = mgdFile(c.image);
        const Bytes cut = slice(whole, 0, static_cast<std::size_t>(c.blocksPresent) * blockBytes + 100);
        Source source{cut, false, c.image.mapMode, 0, static_cast<std::int32_t>(whole.size())};

        const Outcome outcome = convert(source);

        EXPECT_FALSE(outcome.status.ok());
        EXPECT_EQ(outcome.status.message().rfind(outcome.sourceName + ": ", 0), 0u) << outcome.status.message();
        const int barRow = startRow + 2;
        EXPECT_EQ(drawnCells(barRow), c.expectedCells);
        EXPECT_EQ(cellCharacter(firstCellColumn + c.expectedCells, barRow), emptyEnglishCell);
        EXPECT_EQ(rowBytes(barRow, 58, 63), "      ") << "no end mark on a failed conversion";
        EXPECT_EQ(outcome.target.size(), c.expectedTarget);
    }
}

TEST(ConvertImage, WriteFailureNamesTheTarget)
{
    Options readOnly;
    readOnly.readOnlyTarget = true;
    const std::vector<BarCase> cases{
        {"the copier header write", {mgdFile(recipe(2, CopierFamily::mgd, 0x21)), false, 0x21, 0}},
        {"a LOCK ROM block write", {makeImageFile(recipe(2, CopierFamily::swc, 0x21)), true, 0x21, 0}},
        {"a linear block write", {makeImageFile(recipe(2, CopierFamily::swc, 0x20)), true, 0x20, 0}},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome outcome = convert(c.source, readOnly);
        EXPECT_FALSE(outcome.status.ok());
        EXPECT_EQ(outcome.status.message(), outcome.targetName + ": " + std::strerror(EBADF));
        EXPECT_TRUE(outcome.target.empty());
    }
}

TEST(ConvertImage, KeepsTheBarWithinItsCellsWhenTheBlockCountOverflowed)
{
    // 1 GiB measures as 8192 Mbit, whose 32768 blocks do not fit the 16-bit count: it comes in
    // negative, nothing is copied, and the pre-fill must not run past the bar.
    Source source{mgdFile(recipe(1, CopierFamily::mgd, 0x20)), false, 0x20, 0, 1 << 30};
    const Outcome outcome = convert(source);
    ASSERT_TRUE(outcome.status.ok()) << outcome.status.message();
    EXPECT_EQ(outcome.target.size(), 512u);
    EXPECT_EQ(drawnCells(startRow + 2), 50);
    EXPECT_EQ(rowBytes(startRow + 2, 58, 63), "(100%)");
    EXPECT_EQ(cursorRow(), startRow + 2);
}

struct FaultCase {
    const char* label;
    Source source;
    FaultPlan fault;
    bool namesSource;
    std::size_t bytesWritten;
};

TEST(ConvertImage, StopsAtAFailingCallAndNamesItsFile)
{
    const Bytes swcLockRom = makeImageFile(recipe(8, CopierFamily::swc, 0x21));
    const Bytes mgdLockRom = mgdFile(recipe(8, CopierFamily::mgd, 0x21));
    const Bytes mgdLinear = mgdFile(recipe(8, CopierFamily::mgd, 0x20));
    const std::vector<FaultCase> cases{
        {"the copier header write", {mgdLockRom, false, 0x21, 0}, {FileCall::write, 1, ENOSPC}, false, 0},
        {"a LOCK ROM read in the second pass",
         {swcLockRom, true, 0x21, 0},
         {FileCall::read, 20, EIO},
         true,
         16 * blockBytes},
        {"the target's space, disk full", {mgdLinear, false, 0x20, 0}, {FileCall::reserve, 1, ENOSPC}, false, 512},
        {"a linear piece's write", {mgdLinear, false, 0x20, 0}, {FileCall::write, 4, ENOSPC}, false, 2 * 262144},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.label);
        Options faulty;
        faulty.fault = c.fault;
        const Outcome outcome = convert(c.source, faulty);
        EXPECT_FALSE(outcome.status.ok());
        const std::string& culprit = c.namesSource ? outcome.sourceName : outcome.targetName;
        EXPECT_EQ(outcome.status.message(), culprit + ": " + std::strerror(c.fault.error));
        EXPECT_EQ(outcome.target.size(), c.bytesWritten);
        EXPECT_EQ(rowBytes(startRow + 2, 58, 63), "      ");
    }
}

TEST(ConvertImage, SeeksNeitherFile)
{
    // The copier header, the data and the tail each go to their own offset of the target: a seek
    // that would fail is never made, in either direction and either block order.
    const std::vector<Source> sources{
        {mgdFile(recipe(8, CopierFamily::mgd, 0x21)), false, 0x21, 0},
        {makeImageFile(recipe(8, CopierFamily::swc, 0x20)), true, 0x20, 0},
    };
    for (const Source& source : sources) {
        Options faulty;
        faulty.fault = FaultPlan{FileCall::seek, 1, EIO};
        const Outcome outcome = convert(source, faulty);
        EXPECT_TRUE(outcome.status.ok()) << outcome.status.message();
    }
}

TEST(ConvertImage, LargerImagesOfEveryVariantMatchOnBothPaths)
{
    // 32 Mbit: a long silent run before the cells in the linear variants, 128 single blocks in the
    // LOCK ROM ones; each block's bytes differ, so a block out of place shows.
    const std::vector<VariantCase> cases{
        {"MGD LOCK ROM to SWC",
         {mgdFile(recipe(32, CopierFamily::mgd, 0x21, 2)), false, 0x21, 2},
         concat(swcHeader(0x00, 0x02, 0x30), makeImageData(recipe(32, CopierFamily::mgd, 0x21, 2)))},
        {"SWC LOCK ROM to MGD",
         {makeImageFile(recipe(32, CopierFamily::swc, 0x21)), true, 0x21, 0},
         toMgdLockRomOrder(makeImageData(recipe(32, CopierFamily::swc, 0x21)))},
        {"MGD to SWC",
         {mgdFile(recipe(32, CopierFamily::mgd, 0x20)), false, 0x20, 0},
         concat(swcHeader(0x00, 0x02, 0x00), mgdFile(recipe(32, CopierFamily::mgd, 0x20)))},
        {"SWC to MGD",
         {makeImageFile(recipe(32, CopierFamily::swc, 0x20)), true, 0x20, 0},
         slice(makeImageFile(recipe(32, CopierFamily::swc, 0x20)), 512, 32 * 131072)},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome outcome = convert(c.source);
        EXPECT_TRUE(outcome.status.ok()) << outcome.status.message();
        ASSERT_EQ(outcome.target.size(), c.expected.size());
        EXPECT_TRUE(outcome.target == c.expected);
        EXPECT_EQ(drawnCells(startRow + 2), 50);
    }
}

TEST(ConvertImage, AFailingWriteAtEachPieceLeavesThePiecesBeforeIt)
{
    // An 8 Mbit LOCK ROM image: after the header (the first write) its 32 blocks go in five pieces
    // ending on 256 KiB boundaries of the target, each gathered from eight or nine places of the
    // source. The nth write failing leaves the pieces before it, and the cells of their whole pairs.
    const Bytes source = mgdFile(recipe(8, CopierFamily::mgd, 0x21));
    const auto bytesBefore = [](int write) { return write == 2 ? std::size_t{512} : std::size_t(write - 2) * 262144; };
    for (int nth = 2; nth <= 6; ++nth) {
        SCOPED_TRACE(nth);
        Options faulty;
        faulty.fault = FaultPlan{FileCall::write, nth, ENOSPC};
        const Outcome outcome = convert({source, false, 0x21, 0}, faulty);
        EXPECT_FALSE(outcome.status.ok());
        EXPECT_EQ(outcome.status.message(), outcome.targetName + ": " + std::strerror(ENOSPC));
        EXPECT_EQ(outcome.target.size(), bytesBefore(nth));
        const int blocks = static_cast<int>((bytesBefore(nth) - 512) / blockBytes);
        EXPECT_EQ(drawnCells(startRow + 2), 34 + blocks / 2);
        EXPECT_EQ(rowBytes(startRow + 2, 58, 63), "      ") << "no end mark on a failed conversion";
    }
}

}  // namespace
}  // namespace ctlx
