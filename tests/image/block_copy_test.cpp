#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "console/window.h"
#include "image/block_copy.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/heap.h"
#include "platform/platform_state.h"
#include "support/fault_plan.h"
#include "support/image_builder.h"
#include "support/manual_clock.h"
#include "support/pretend_file_system.h"

namespace ctlx {
namespace {

using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;

constexpr int barRow = 10;
constexpr int barColumn = 5;
constexpr std::size_t blockBytes = 32768;

// Source data of whole blocks, each naming its index in its first two bytes.
std::vector<std::uint8_t> blockData(int blocks)
{
    std::vector<std::uint8_t> data(static_cast<std::size_t>(blocks) * blockBytes);
    for (int block = 0; block < blocks; ++block) {
        auto* start = data.data() + static_cast<std::size_t>(block) * blockBytes;
        std::memset(start, block * 5 + 3, blockBytes);
        start[0] = static_cast<std::uint8_t>(block & 0xFF);
        start[1] = static_cast<std::uint8_t>(block >> 8);
    }
    return data;
}

class CopyFixture {
public:
    explicit CopyFixture(const std::vector<std::uint8_t>& sourceBytes)
    {
        resetPlatformState();
        // A file system that is not tmpfs, where a copy reserves its space first.
        testing::pretendExt4();
        useManualClock();
        buffer = heapAllocate(blockBytes);
        writeFile(sourcePath(), sourceBytes);
        EXPECT_TRUE(openFile(source, sourcePath().string(), OpenMode::read));
        EXPECT_TRUE(createFresh(destination, destinationPath().string()));
        moveCursor(barColumn, barRow);
    }
    ~CopyFixture()
    {
        letGo(source);
        letGo(destination);
    }
    std::filesystem::path sourcePath() const { return dir / "SOURCE.BIN"; }
    std::filesystem::path destinationPath() const { return dir / "TARGET.BIN"; }
    std::vector<std::uint8_t> written()
    {
        letGo(destination);
        return readFile(destinationPath());
    }
    // The bytes drawn on the bar row from its first cell on, up to the first blank.
    static std::string cells()
    {
        std::string drawn;
        for (int column = barColumn; column <= screenColumns && cellCharacter(column, barRow) != ' '; ++column) {
            drawn.push_back(static_cast<char>(cellCharacter(column, barRow)));
        }
        return drawn;
    }

    ScratchDir dir;
    FileHandle source;
    FileHandle destination;
    std::span<std::uint8_t> buffer;
};

// The copy as the conversion makes it: each block, once written, goes to the window, which draws
// the cell its bar's rule gives.
Status copyWithCells(CopyFixture& fixture, std::int32_t baseOffset, int count, const BarRule& rule,
                     Language language = Language::english, std::int64_t destinationStart = 0)
{
    const OperationWindow window{.language = language};
    BlockCopy copy{fixture.source, fixture.destination, baseOffset, count, BlockSequence::inOrder, destinationStart};
    return moveBlocks(copy, [&](int block) { drawBarStep(window, rule, block); });
}

// Every block draws its cell (a bar with a pre-fill), or the blocks from `first` on.
constexpr BarRule everyBlock{.stepPauseMs = 50};
constexpr BarRule blocksFrom(int first)
{
    return {.firstStep = first, .stepPauseMs = 50};
}
constexpr BarRule noCells{.silent = true};

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

struct CellCase {
    const char* label;
    std::int16_t count;
    BarRule rule;
    Language language;
    std::string expectedCells;
    std::vector<int> expectedPauses;
};

TEST(CopyBlocks, TellsTheWindowOfEachBlockForTheCellsOfItsRule)
{
    const std::string english = "\xDB";
    // The cases of the copier's cells before the window took them over, each with its rule.
    const std::vector<CellCase> cases{
        {"no blocks", 0, everyBlock, Language::english, "", {}},
        {"cells off", 6, noCells, Language::chinese, "", {}},
        {"cells off, English", 6, noCells, Language::english, "", {}},
        {"every block, Chinese: whole glyphs, each cell paused", 8, everyBlock, Language::chinese,
         repeated("\xA2\x69", 4), std::vector<int>(8, 50)},
        {"every block, English: no pauses", 8, everyBlock, Language::english, repeated(english, 8), {}},
        {"blocks 2 on draw", 6, blocksFrom(2), Language::chinese, repeated("\xA2\x69", 2), std::vector<int>(4, 50)},
        {"52 blocks: the last 50 draw", 52, blocksFrom(2), Language::english, repeated(english, 50), {}},
        {"block 0 only arms", 8, blocksFrom(1), Language::english, repeated(english, 7), {}},
        {"from block 1, Chinese: the first cell is block 1's trail byte", 3, blocksFrom(1), Language::chinese,
         "\x69\xA2", std::vector<int>(2, 50)},
        {"the split's parts draw no cell", 396, noCells, Language::english, "", {}},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::uint8_t> data = blockData(c.count);
        CopyFixture fixture(data);
        const Status status = copyWithCells(fixture, 0, c.count, c.rule, c.language);
        EXPECT_TRUE(status.ok()) << status.message();
        EXPECT_EQ(CopyFixture::cells(), c.expectedCells);
        EXPECT_EQ(clockState().pausesMs, c.expectedPauses);
        EXPECT_TRUE(fixture.written() == data);
    }
}

TEST(CopyBlocks, CopiesFromTheBaseOffset)
{
    std::vector<std::uint8_t> file(512, 0x5A);
    const std::vector<std::uint8_t> data = blockData(4);
    file.insert(file.end(), data.begin(), data.end());
    file.resize(file.size() + 1000, 0x77);  // bytes past the blocks asked for stay behind
    CopyFixture fixture(file);

    const Status status = copyBlocks(fixture.source, fixture.destination, 512, 4, 0);

    EXPECT_TRUE(status.ok()) << status.message();
    const std::vector<std::uint8_t> written = fixture.written();
    ASSERT_EQ(written.size(), 131072u);
    EXPECT_TRUE(written == std::vector<std::uint8_t>(file.begin() + 512, file.begin() + 131584));
}

TEST(CopyBlocks, NegativeCountCopiesNothing)
{
    CopyFixture fixture(blockData(2));
    const Status status = copyWithCells(fixture, 0, -4, everyBlock);
    EXPECT_TRUE(status.ok());
    EXPECT_TRUE(fixture.written().empty());
    EXPECT_EQ(CopyFixture::cells(), "");
}

TEST(CopyBlocks, ShortReadFailsNamingTheSourceAndWritesNoStaleBlock)
{
    // Eleven and a half blocks where twelve are asked for: the second piece (blocks 8 to 11) must not
    // go out with stale bytes, and no cell is drawn for it.
    std::vector<std::uint8_t> file = blockData(12);
    file.resize(11 * blockBytes + blockBytes / 2);
    CopyFixture fixture(file);

    const Status status = copyWithCells(fixture, 0, 12, everyBlock);

    EXPECT_EQ(status.message(), fixture.sourcePath().string() + ": " + std::strerror(EIO));
    EXPECT_TRUE(fixture.written() == std::vector<std::uint8_t>(file.begin(), file.begin() + 8 * blockBytes));
    EXPECT_EQ(CopyFixture::cells(), repeated("\xDB", 8));
}

TEST(CopyBlocks, ReadErrorFailsNamingTheSource)
{
    CopyFixture fixture(blockData(2));
    // A stream open for writing only cannot be read: the read itself fails, not merely comes up short.
    const std::string writeOnlyName = (fixture.dir / "WRITEONLY.BIN").string();
    FileHandle writeOnly;
    ASSERT_TRUE(openFile(writeOnly, writeOnlyName, OpenMode::createWrite));

    const Status status = copyBlocks(writeOnly, fixture.destination, 0, 2, 0);
    letGo(writeOnly);

    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), writeOnlyName + ": " + std::strerror(EBADF));
    EXPECT_TRUE(fixture.written().empty());
}

TEST(CopyBlocks, WriteErrorFailsNamingTheDestination)
{
    CopyFixture fixture(blockData(2));
    letGo(fixture.destination);
    ASSERT_TRUE(openFile(fixture.destination, fixture.destinationPath().string(), OpenMode::read));

    const Status status = copyWithCells(fixture, 0, 2, everyBlock);

    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), fixture.destinationPath().string() + ": " + std::strerror(EBADF));
    EXPECT_EQ(CopyFixture::cells(), "") << "no cell for a block that was not written";
}

TEST(CopyBlocks, ASourceOffsetBeforeTheFileFailsNamingTheSource)
{
    CopyFixture fixture(blockData(2));
    const Status status = copyBlocks(fixture.source, fixture.destination, -512, 2, 0);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), fixture.sourcePath().string() + ": " + std::strerror(EINVAL));
    EXPECT_TRUE(fixture.written().empty());
}

enum class Culprit { source, destination };

struct FaultCase {
    const char* label;
    std::int16_t count;
    FileCall call;
    int nth;
    int error;
    Culprit culprit;
    int blocksWritten;
};

TEST(CopyBlocks, StopsAtTheFirstFailingCallAndNamesItsFile)
{
    // 20 blocks go in three pieces of 8, 8 and 4 blocks, each one read and one write at its offset,
    // the destination's space reserved first.
    const std::vector<FaultCase> cases{
        {"the reservation, disk full", 20, FileCall::reserve, 1, ENOSPC, Culprit::destination, 0},
        {"the reservation, file too large", 20, FileCall::reserve, 1, EFBIG, Culprit::destination, 0},
        {"the first read", 20, FileCall::read, 1, EIO, Culprit::source, 0},
        {"the second read", 20, FileCall::read, 2, EIO, Culprit::source, 8},
        {"the third write, disk full", 20, FileCall::write, 3, ENOSPC, Culprit::destination, 16},
        {"the only write of a short copy", 6, FileCall::write, 1, ENOSPC, Culprit::destination, 0},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::uint8_t> data = blockData(c.count);
        CopyFixture fixture(data);
        setFaultPlan(FaultPlan{c.call, c.nth, c.error});
        const Status status = copyWithCells(fixture, 0, c.count, everyBlock);
        setFaultPlan(std::nullopt);

        EXPECT_FALSE(status.ok());
        const auto culprit = c.culprit == Culprit::source ? fixture.sourcePath() : fixture.destinationPath();
        EXPECT_EQ(status.message(), culprit.string() + ": " + std::strerror(c.error));
        EXPECT_EQ(CopyFixture::cells(), repeated("\xDB", c.blocksWritten)) << "a cell for each block written";
        const std::vector<std::uint8_t> written = fixture.written();
        EXPECT_TRUE(written == std::vector<std::uint8_t>(data.begin(), data.begin() + c.blocksWritten * blockBytes))
            << written.size();
    }
}

TEST(CopyBlocks, KeepsNoPositionOfEitherFile)
{
    // Every read and write names its offset: no seek is made, so none can fail or leave a file's
    // position where the next write would go astray.
    CopyFixture fixture(blockData(20));
    setFaultPlan(FaultPlan{FileCall::seek, 1, EIO});
    const Status status = copyWithCells(fixture, 0, 20, everyBlock);
    EXPECT_EQ(faultPlanCallsCounted(), 0);
    setFaultPlan(std::nullopt);
    EXPECT_TRUE(status.ok()) << status.message();
    EXPECT_TRUE(fixture.written() == blockData(20));
}

// The calls of one kind that a copy of 60 blocks after a 512-byte header makes.
int callsOfOneCopy(FileCall call)
{
    CopyFixture fixture(blockData(60));
    EXPECT_TRUE(writeAt(fixture.destination, 0, std::vector<std::uint8_t>(512, 0xEE)));
    setFaultPlan(FaultPlan{call, 1 << 30, EIO});
    EXPECT_TRUE(copyWithCells(fixture, 0, 60, blocksFrom(10), Language::english, 512).ok());
    const int calls = faultPlanCallsCounted();
    setFaultPlan(std::nullopt);
    return calls;
}

TEST(CopyBlocks, AFailingReadOrWriteAtEachPieceLeavesThePiecesBeforeIt)
{
    // After a 512-byte header the pieces end on 256 KiB boundaries of the target: the first holds
    // 256 KiB - 512 bytes (seven blocks and most of the eighth), the others 256 KiB, the last the
    // rest. Each is one read (the blocks follow one another in the source) and one write. Blocks
    // 10 to 59 draw a cell each once their piece is written.
    const std::vector<std::uint8_t> data = blockData(60);
    const std::vector<std::uint8_t> header(512, 0xEE);
    const auto dataBefore = [](int piece) { return piece == 1 ? 0 : (piece - 1) * 262144 - 512; };
    for (const auto& [call, error, culprit] : {std::tuple{FileCall::read, EIO, Culprit::source},
                                               std::tuple{FileCall::write, ENOSPC, Culprit::destination}}) {
        const int calls = callsOfOneCopy(call);
        EXPECT_EQ(calls, 8) << "60 blocks after the header make eight pieces";
        for (int nth = 1; nth <= calls; ++nth) {
            SCOPED_TRACE("call " + std::to_string(nth) + ", " + std::strerror(error));
            CopyFixture fixture(data);
            ASSERT_TRUE(writeAt(fixture.destination, 0, header));
            setFaultPlan(FaultPlan{call, nth, error});
            const Status status = copyWithCells(fixture, 0, 60, blocksFrom(10), Language::english, 512);
            setFaultPlan(std::nullopt);

            EXPECT_FALSE(status.ok());
            const auto named = culprit == Culprit::source ? fixture.sourcePath() : fixture.destinationPath();
            EXPECT_EQ(status.message(), named.string() + ": " + std::strerror(error));
            const int bytes = dataBefore(nth);
            EXPECT_EQ(CopyFixture::cells(), repeated("\xDB", std::max(0, bytes / 32768 - 10)));
            std::vector<std::uint8_t> expected = header;
            expected.insert(expected.end(), data.begin(), data.begin() + bytes);
            EXPECT_TRUE(fixture.written() == expected) << fixture.written().size();
        }
    }
}

TEST(CopyBlocks, ReadsAndWritesCutShortStillCopyEveryByte)
{
    // errno 0 makes the nth read or write come up short, as the system may: the rest must follow.
    const std::vector<std::uint8_t> data = blockData(60);
    for (const FileCall call : {FileCall::read, FileCall::write}) {
        const int calls = callsOfOneCopy(call);
        for (int nth = 1; nth <= calls; ++nth) {
            SCOPED_TRACE("call " + std::to_string(nth) + (call == FileCall::read ? ", a read" : ", a write"));
            CopyFixture fixture(data);
            setFaultPlan(FaultPlan{call, nth, 0});
            const Status status = copyWithCells(fixture, 0, 60, blocksFrom(10));
            setFaultPlan(std::nullopt);
            EXPECT_TRUE(status.ok()) << status.message();
            EXPECT_EQ(CopyFixture::cells(), repeated("\xDB", 50));
            EXPECT_TRUE(fixture.written() == data);
        }
    }
}

TEST(CopyBlocks, GathersBlocksThatDoNotFollowOneAnotherInTheSource)
{
    // The conversion's LOCK ROM orders: each target block is gathered from where its source block
    // lies, and the caller hears of every block once, in the target's order.
    struct Case {
        const char* label;
        BlockSequence sequence;
        int count;
        std::vector<int> expected;
    };
    const std::vector<Case> cases{
        {"in order", BlockSequence::inOrder, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"pairs from the halves", BlockSequence::pairsFromHalves, 8, {4, 0, 5, 1, 6, 2, 7, 3}},
        {"odds, then evens", BlockSequence::oddsThenEvens, 8, {1, 3, 5, 7, 0, 2, 4, 6}},
        {"odds, then evens, of an odd count", BlockSequence::oddsThenEvens, 5, {1, 3, 0, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<int> order;
        for (int k = 0; k < c.count; ++k) {
            order.push_back(sourceBlockOf(c.sequence, c.count, k));
        }
        EXPECT_EQ(order, c.expected);
        // Ten of them after a header, so that pieces cut blocks: every byte in its place.
        const int blocks = 10 * c.count;
        const std::vector<std::uint8_t> data = blockData(blocks);
        CopyFixture fixture(data);
        ASSERT_TRUE(writeAt(fixture.destination, 0, std::vector<std::uint8_t>(512, 0xEE)));
        BlockCopy copy{fixture.source, fixture.destination, 0, blocks, c.sequence, 512};
        std::vector<int> reported;
        ASSERT_TRUE(moveBlocks(copy, [&](int block) { reported.push_back(block); }).ok());
        std::vector<std::uint8_t> expected(512, 0xEE);
        for (int k = 0; k < blocks; ++k) {
            const auto from =
                data.begin() + sourceBlockOf(c.sequence, blocks, k) * static_cast<std::ptrdiff_t>(blockBytes);
            expected.insert(expected.end(), from, from + static_cast<std::ptrdiff_t>(blockBytes));
        }
        EXPECT_TRUE(fixture.written() == expected);
        ASSERT_EQ(reported.size(), static_cast<std::size_t>(blocks));
        for (int k = 0; k < blocks; ++k) {
            EXPECT_EQ(reported[static_cast<std::size_t>(k)], k);
        }
    }
}

TEST(CopyBlocks, ReadsEachRunOfTheSourceWithOneCall)
{
    // 16 blocks into an aligned target: two pieces of eight blocks. In order each piece is one run
    // of the source; pairs from the halves take a piece's eight blocks from two runs of four; odds,
    // then evens, come from eight blocks apart. Each piece is one write.
    struct Case {
        const char* label;
        BlockSequence sequence;
        int reads;
    };
    const std::vector<Case> cases{
        {"in order", BlockSequence::inOrder, 2},
        {"pairs from the halves", BlockSequence::pairsFromHalves, 4},
        {"odds, then evens", BlockSequence::oddsThenEvens, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const FileCall call : {FileCall::read, FileCall::write}) {
            CopyFixture fixture(blockData(16));
            BlockCopy copy{fixture.source, fixture.destination, 0, 16, c.sequence};
            setFaultPlan(FaultPlan{call, 1 << 30, EIO});
            EXPECT_TRUE(moveBlocks(copy, [](int) {}).ok());
            EXPECT_EQ(faultPlanCallsCounted(), call == FileCall::read ? c.reads : 2);
            setFaultPlan(std::nullopt);
        }
    }
}

TEST(CopyBlocks, WritesFromTheDestinationStartAndNowhereElse)
{
    // The conversion writes its copier header first and goes on after the blocks: the copy must
    // neither write over the header nor past its own blocks.
    const std::vector<std::uint8_t> data = blockData(6);
    CopyFixture fixture(data);
    const std::vector<std::uint8_t> header(512, 0xEE);
    ASSERT_TRUE(writeAt(fixture.destination, 0, header));
    ASSERT_TRUE(copyBlocks(fixture.source, fixture.destination, 32768, 4, 512).ok());
    const std::vector<std::uint8_t> tail{1, 2, 3};
    ASSERT_TRUE(writeAt(fixture.destination, 512 + 4 * blockBytes, tail));
    std::vector<std::uint8_t> expected = header;
    expected.insert(expected.end(), data.begin() + blockBytes, data.begin() + 5 * blockBytes);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_TRUE(fixture.written() == expected);
}

}  // namespace
}  // namespace ctlx
