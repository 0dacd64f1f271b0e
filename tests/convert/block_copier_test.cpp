/*
 * Checks copyBlocks, which moves 32 KiB blocks from one file to another and draws progress cells
 * on the way. A test builds known bytes, opens them through a CopyFixture, runs the copy, then
 * compares the status, the written file and the drawn row. Screen, clock, heap and fault plan are
 * global state: the fixture prepares the first three before a copy, and a test that sets a fault
 * plan clears it right after the call. Bodies whose result must not depend on how the bytes travel
 * go through onBothCopyPaths; those that aim faults at the kernel copy call do not.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "platform/heap.h"
#include "support/copy_paths.h"
#include "support/image_builder.h"

namespace ctlx {
namespace {

using testing::onBothCopyPaths;

using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;

// The fixture puts the cursor here before a copy and cells() reads from the same place, so the two
// must stay in step.
constexpr int barRow = 10;
constexpr int barColumn = 5;
constexpr std::size_t blockBytes = 32768;

// Source data of whole blocks, each naming its index in its first two bytes.
std::vector<std::uint8_t> blockData(int blocks)
{
    // Zero blocks give an empty vector. A negative count would turn into a huge size in the cast,
    // so the negative-count test builds two blocks instead.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(blocks) * blockBytes);
    for (int block = 0; block < blocks; ++block) {
        auto* start = data.data() + static_cast<std::size_t>(block) * blockBytes;
        // Only the low byte of the value is kept, so fills repeat every 256 blocks: block 0 fills
        // with 3, and block 256 with 1283, which is 3 again.
        std::memset(start, block * 5 + 3, blockBytes);
        // The index goes in low byte first: block 300 gives 0x2C, 0x01. It tells blocks 0 and 256
        // apart in the 396-block case, where the fill alone cannot.
        start[0] = static_cast<std::uint8_t>(block & 0xFF);
        start[1] = static_cast<std::uint8_t>(block >> 8);
    }
    return data;
}


// Owns the scratch directory and both file handles for one copy; buffer is only a view of heap
// memory. Building another fixture resets the heap and the screen, so keep one alive at a time and
// read cells() before the next is made.
class CopyFixture {
public:
    explicit CopyFixture(const std::vector<std::uint8_t>& sourceBytes)
    {
        // The reset comes before heapAllocate below, since the buffer has to stay valid for the
        // whole life of the fixture.
        resetHeap();
        resetScreen();
        // Pauses are checked as a list of numbers in pausesMs. Emptying it keeps the pauses of an
        // earlier case out of this one.
        clockState().manual = true;
        clockState().pausesMs.clear();
        buffer = heapAllocate(blockBytes);
        writeFile(sourcePath(), sourceBytes);
        // The ASSERT macros return from the function they stand in, which a constructor does not
        // allow, so a failed open is only reported and the test goes on.
        EXPECT_TRUE(openFile(source, sourcePath().string(), OpenMode::read));
        EXPECT_TRUE(createFresh(destination, destinationPath().string()));
        moveCursor(barColumn, barRow);
    }
    // Runs before the members are destroyed, so both files are closed while the directory still
    // exists; dir is declared first and therefore goes last. After written() this closes the
    // destination a second time.
    ~CopyFixture()
    {
        closeFile(source);
        closeFile(destination);
    }
    std::filesystem::path sourcePath() const { return dir / "SOURCE.BIN"; }
    std::filesystem::path destinationPath() const { return dir / "TARGET.BIN"; }
    // Closes the destination before reading it back by path, so it belongs after the last write of
    // a test.
    std::vector<std::uint8_t> written()
    {
        closeFile(destination);
        return readFile(destinationPath());
    }
    // The bytes drawn on the bar row from its first cell on, up to the first blank.
    static std::string cells()
    {
        std::string drawn;
        // Columns count from 1, so screenColumns itself is still a column. The bound is tested
        // first, which keeps a full row from being read past its end.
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

// Zero times gives an empty string, which the kernel copy test relies on when its first copy fails
// and no cell is expected.
std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// One run of copyBlocks: count, skip, cellMode and language are passed on as they stand.
// expectedCells has one byte for each cell, expectedPauses one entry in milliseconds for each cell
// that pauses.
struct CellCase {
    const char* label;
    std::int16_t count;
    std::int16_t skip;
    CellMode cellMode;
    Language language;
    std::string expectedCells;
    std::vector<int> expectedPauses;
};

TEST(CopyBlocks, DrawsCellsAsSkipAndCellModeSay)
{
    onBothCopyPaths([] {
        const std::string english = "\xDB";
        // A skip of -2 keeps blocks 0 and 1 silent, so 6 armed blocks draw 4 cells. armOnFirst
        // uses up block 0 without drawing, so 8 blocks with skip 0 draw 7; this does not add to a
        // negative skip, as 52 blocks with -2 still draw 50. In Chinese a cell is half a two-byte
        // glyph, 0xA2 on even blocks and 0x69 on odd ones, which is why drawing from block 1
        // starts with 0x69.
        const std::vector<CellCase> cases{
            {"no blocks", 0, 0, CellMode::armed, Language::english, "", {}},
            {"cells off, skip never looked at", 6, 3, CellMode::off, Language::chinese, "", {}},
            {"cells off with a negative skip", 6, -3, CellMode::off, Language::english, "", {}},
            {"armed, Chinese: whole glyphs, each cell paused", 8, 0, CellMode::armed, Language::chinese,
             repeated("\xA2\x69", 4), std::vector<int>(8, 50)},
            {"armed, English: no pauses", 8, 0, CellMode::armed, Language::english, repeated(english, 8), {}},
            {"armed with skip -2: blocks 2 on draw", 6, -2, CellMode::armed, Language::chinese, repeated("\xA2\x69", 2),
             std::vector<int>(4, 50)},
            {"not armed, skip -2, 52 blocks: the last 50 draw", 52, -2, CellMode::armOnFirst, Language::english,
             repeated(english, 50), {}},
            {"not armed, skip 0: block 0 only arms", 8, 0, CellMode::armOnFirst, Language::english, repeated(english, 7), {}},
            {"not armed, Chinese: the first cell is block 1's trail byte", 3, 0, CellMode::armOnFirst, Language::chinese, "\x69\xA2",
             std::vector<int>(2, 50)},
            {"the split's counter never climbs back within 396 blocks", 396, -1000, CellMode::armOnFirst,
             Language::english, "", {}},
        };
        for (const CellCase& c : cases) {
            SCOPED_TRACE(c.label);
            const std::vector<std::uint8_t> data = blockData(c.count);
            CopyFixture fixture(data);
            const IoStatus status = copyBlocks(fixture.buffer, fixture.source, fixture.destination, 0, c.count, c.skip,
                                               c.cellMode, c.language);
            EXPECT_TRUE(status.ok) << status.message;
            EXPECT_EQ(CopyFixture::cells(), c.expectedCells);
            // Comparing whole lists pins the number of pauses as well as their length.
            EXPECT_EQ(clockState().pausesMs, c.expectedPauses);
            EXPECT_TRUE(fixture.written() == data);
        }
    });
}

TEST(CopyBlocks, CopiesFromTheBaseOffsetWhateverTheSourcePosition)
{
    onBothCopyPaths([] {
        std::vector<std::uint8_t> file(512, 0x5A);
        const std::vector<std::uint8_t> data = blockData(4);
        file.insert(file.end(), data.begin(), data.end());
        file.resize(file.size() + 1000, 0x77);  // bytes past the blocks asked for stay behind
        CopyFixture fixture(file);
        // Offset 70000 lies inside the third block, which starts at 512 + 2 * 32768 = 66048. A
        // copy that began at the current position would deliver other bytes.
        ASSERT_TRUE(seekFile(fixture.source, 70000));

        const IoStatus status =
            copyBlocks(fixture.buffer, fixture.source, fixture.destination, 512, 4, 0, CellMode::off, Language::english);

        EXPECT_TRUE(status.ok) << status.message;
        const std::vector<std::uint8_t> written = fixture.written();
        ASSERT_EQ(written.size(), 131072u);
        // The end is 512 + 4 * 32768 = 131584, which leaves out both the 0x5A prefix and the 1000
        // trailing bytes.
        EXPECT_TRUE(written == std::vector<std::uint8_t>(file.begin() + 512, file.begin() + 131584));
    });
}

TEST(CopyBlocks, NegativeCountCopiesNothing)
{
    CopyFixture fixture(blockData(2));
    // The source holds two whole blocks, so only the negative count can keep the target empty, and
    // that counts as success.
    const IoStatus status =
        copyBlocks(fixture.buffer, fixture.source, fixture.destination, 0, -4, 0, CellMode::armed, Language::english);
    EXPECT_TRUE(status.ok);
    EXPECT_TRUE(fixture.written().empty());
    EXPECT_EQ(CopyFixture::cells(), "");
}

TEST(CopyBlocks, ShortReadFailsNamingTheSourceAndWritesNoStaleBlock)
{
    onBothCopyPaths([] {
        // Three and a half blocks where four are asked for: the fourth must not go out as the third's bytes.
        std::vector<std::uint8_t> file = blockData(4);
        // That is 98304 + 16384 = 114688 bytes.
        file.resize(3 * blockBytes + blockBytes / 2);
        CopyFixture fixture(file);

        const IoStatus status =
            copyBlocks(fixture.buffer, fixture.source, fixture.destination, 0, 4, 0, CellMode::armed, Language::english);

        EXPECT_FALSE(status.ok);
        // rfind with position 0 can match only at the very start, so this asks whether the message
        // begins with the path.
        EXPECT_EQ(status.message.rfind(fixture.sourcePath().string() + ": ", 0), 0u) << status.message;
        // The 2 stands for the colon and the blank: some reason must follow them, though its
        // wording is left open.
        EXPECT_GT(status.message.size(), fixture.sourcePath().string().size() + 2);
        // The half block that could be read is not written either; the target ends on a block
        // boundary.
        EXPECT_TRUE(fixture.written() == std::vector<std::uint8_t>(file.begin(), file.begin() + 3 * blockBytes));
        EXPECT_EQ(CopyFixture::cells(), "\xDB\xDB\xDB");
    });
}

TEST(CopyBlocks, ReadErrorFailsNamingTheSource)
{
    onBothCopyPaths([] {
        CopyFixture fixture(blockData(2));
        // A stream open for writing only cannot be read: the read itself fails, not merely comes up short.
        const std::string writeOnlyName = (fixture.dir / "WRITEONLY.BIN").string();
        FileHandle writeOnly;
        ASSERT_TRUE(openFile(writeOnly, writeOnlyName, OpenMode::createWrite));

        const IoStatus status =
            copyBlocks(fixture.buffer, writeOnly, fixture.destination, 0, 2, 0, CellMode::off, Language::english);
        // The fixture does not know this handle, so it is closed by hand, and before the checks.
        closeFile(writeOnly);

        EXPECT_FALSE(status.ok);
        // The new file is also empty, so the error text is what tells a failed read from one that
        // merely met the end of the file.
        EXPECT_EQ(status.message, writeOnlyName + ": " + std::strerror(EBADF));
        EXPECT_TRUE(fixture.written().empty());
    });
}

TEST(CopyBlocks, WriteErrorFailsNamingTheDestination)
{
    onBothCopyPaths([] {
        CopyFixture fixture(blockData(2));
        closeFile(fixture.destination);
        // Reopened for reading only: the source can still be read, and the first write fails with
        // EBADF.
        ASSERT_TRUE(openFile(fixture.destination, fixture.destinationPath().string(), OpenMode::read));

        const IoStatus status =
            copyBlocks(fixture.buffer, fixture.source, fixture.destination, 0, 2, 0, CellMode::armed, Language::english);

        EXPECT_FALSE(status.ok);
        EXPECT_EQ(status.message, fixture.destinationPath().string() + ": " + std::strerror(EBADF));
        EXPECT_EQ(CopyFixture::cells(), "") << "no cell for a block that was not written";
    });
}

TEST(CopyBlocks, SeekErrorFailsNamingTheSource)
{
    onBothCopyPaths([] {
        CopyFixture fixture(blockData(2));
        // With a base of -512 the first block would start at a negative file offset, which a seek
        // refuses with EINVAL.
        const IoStatus status =
            copyBlocks(fixture.buffer, fixture.source, fixture.destination, -512, 2, 0, CellMode::off, Language::english);
        EXPECT_FALSE(status.ok);
        EXPECT_EQ(status.message, fixture.sourcePath().string() + ": " + std::strerror(EINVAL));
        EXPECT_TRUE(fixture.written().empty());
    });
}

// The file whose path the error message has to start with.
enum class Culprit { source, destination };

// nth counts from 1, beginning when the plan is set. blocksWritten and cells describe what the
// calls before the failing one leave behind.
struct FaultCase {
    const char* label;
    FileCall call;
    int nth;
    int error;
    Culprit culprit;
    int blocksWritten;
    std::string cells;
};

TEST(CopyBlocks, StopsAtTheFirstFailingCallAndNamesItsFile)
{
    onBothCopyPaths([] {
        // The table counts one seek, one read and one write for each block, so when call n fails,
        // n - 1 blocks and n - 1 cells remain: the fourth write leaves three of both.
        const std::vector<FaultCase> cases{
            {"the first seek", FileCall::seek, 1, EIO, Culprit::source, 0, ""},
            {"the third block's seek", FileCall::seek, 3, EIO, Culprit::source, 2, "\xDB\xDB"},
            {"the second read", FileCall::read, 2, EIO, Culprit::source, 1, "\xDB"},
            {"the fourth write, disk full", FileCall::write, 4, ENOSPC, Culprit::destination, 3, "\xDB\xDB\xDB"},
        };
        for (const FaultCase& c : cases) {
            SCOPED_TRACE(c.label);
            const std::vector<std::uint8_t> data = blockData(6);
            CopyFixture fixture(data);
            // Set only after the fixture has opened its files, so nth counts calls of the copy and
            // not of the set-up.
            setFaultPlan(FaultPlan{c.call, c.nth, c.error});
            const IoStatus status =
                copyBlocks(fixture.buffer, fixture.source, fixture.destination, 0, 6, 0, CellMode::armed, Language::english);
            // Cleared before written() reads the target back, so a leftover plan cannot touch that
            // read or the next case.
            setFaultPlan(std::nullopt);

            EXPECT_FALSE(status.ok);
            const auto culprit = c.culprit == Culprit::source ? fixture.sourcePath() : fixture.destinationPath();
            EXPECT_EQ(status.message, culprit.string() + ": " + std::strerror(c.error));
            EXPECT_EQ(CopyFixture::cells(), c.cells);
            const std::vector<std::uint8_t> written = fixture.written();
            EXPECT_TRUE(written == std::vector<std::uint8_t>(data.begin(), data.begin() + c.blocksWritten * blockBytes));
        }
    });
}

TEST(CopyBlocks, FailingKernelCopyAtEachRunStopsThereAndNamesItsFile)
{
    // 60 blocks with the last 50 drawing cells: one copy for blocks 0 to 10 (block 10 draws the first
    // cell), then one per block, 50 in all. The nth copy failing leaves exactly the runs before it
    // written, and their cells.
    const std::vector<std::uint8_t> data = blockData(60);
    // For copy 2 this gives 11 blocks (0 to 10), for copy 50 it gives 59, so only the last block
    // is missing then.
    const auto runEnd = [](int copy) { return copy == 1 ? 0 : 10 + copy - 1; };  // blocks written before copy n
    // The error decides who is blamed: EIO names the source, ENOSPC the destination, although the
    // same call fails in both rounds.
    for (const auto& [error, culprit] : {std::pair{EIO, Culprit::source}, std::pair{ENOSPC, Culprit::destination}}) {
        for (int nth = 1; nth <= 50; ++nth) {
            SCOPED_TRACE("copy " + std::to_string(nth) + ", " + std::strerror(error));
            CopyFixture fixture(data);
            setFaultPlan(FaultPlan{FileCall::copy, nth, error});
            const IoStatus status = copyBlocks(fixture.buffer, fixture.source, fixture.destination, 0, 60, -10,
                                               CellMode::armOnFirst, Language::english);
            setFaultPlan(std::nullopt);

            EXPECT_FALSE(status.ok);
            const auto named = culprit == Culprit::source ? fixture.sourcePath() : fixture.destinationPath();
            EXPECT_EQ(status.message, named.string() + ": " + std::strerror(error));
            const int blocks = runEnd(nth);
            // Each copy that succeeds ends with one cell, so nth - 1 of them are on the row; for
            // the first copy that is none.
            EXPECT_EQ(CopyFixture::cells(), repeated("\xDB", nth - 1));
            const std::vector<std::uint8_t> written = fixture.written();
            EXPECT_TRUE(written == std::vector<std::uint8_t>(data.begin(), data.begin() + blocks * blockBytes))
                << written.size();
        }
    }
}

TEST(CopyBlocks, KernelCopiesCutShortOrDeclinedStillCopyEveryByte)
{
    // errno 0 makes the nth copy come up short; a declining kernel (another file system, an old
    // kernel) hands the rest to the read and write, without a word.
    const std::vector<std::uint8_t> data = blockData(60);
    for (const int error : {0, EXDEV, ENOSYS, EINVAL, EOPNOTSUPP}) {
        // Copy 1 is the long run of eleven blocks, 2 the first single block, 30 one in the middle
        // and 50 the last.
        for (const int nth : {1, 2, 30, 50}) {
            SCOPED_TRACE("copy " + std::to_string(nth) + ", errno " + std::to_string(error));
            CopyFixture fixture(data);
            setFaultPlan(FaultPlan{FileCall::copy, nth, error});
            const IoStatus status = copyBlocks(fixture.buffer, fixture.source, fixture.destination, 0, 60, -10,
                                               CellMode::armOnFirst, Language::english);
            setFaultPlan(std::nullopt);
            EXPECT_TRUE(status.ok) << status.message;
            // Exactly 50 cells: a run finished by read and write must not draw its cell twice or
            // lose it.
            EXPECT_EQ(CopyFixture::cells(), repeated("\xDB", 50));
            EXPECT_TRUE(fixture.written() == data);
        }
    }
}

TEST(CopyBlocks, WritesAtTheDestinationPositionAndLeavesItAfterTheBlocks)
{
    // The conversion writes its copier header first and goes on after the blocks: the copy must
    // neither write over the header nor leave the position behind the data.
    onBothCopyPaths([] {
        const std::vector<std::uint8_t> data = blockData(6);
        CopyFixture fixture(data);
        const std::vector<std::uint8_t> header(512, 0xEE);
        // This leaves the destination at 512 while the source is read from 32768, so one offset
        // used for both files would show.
        ASSERT_TRUE(writeAll(fixture.destination, header));
        ASSERT_TRUE(copyBlocks(fixture.buffer, fixture.source, fixture.destination, 32768, 4, 0, CellMode::off,
                               Language::english)
                        .ok);
        const std::vector<std::uint8_t> tail{1, 2, 3};
        ASSERT_TRUE(writeAll(fixture.destination, tail));
        std::vector<std::uint8_t> expected = header;
        // Blocks 1 to 4 of the source. With header and tail the target comes to 512 + 131072 + 3 =
        // 131587 bytes.
        expected.insert(expected.end(), data.begin() + blockBytes, data.begin() + 5 * blockBytes);
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_TRUE(fixture.written() == expected);
    });
}

}  // namespace
}  // namespace ctlx
