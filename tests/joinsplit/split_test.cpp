/*
 * Runs splitImage on real files in a scratch directory, then checks the parts, the status, the
 * screen rows and the recorded pauses. All tests but the last build a SplitRun, whose start()
 * writes and opens the source image and returns the SplitJob to pass on; the last wires a job by
 * hand on host paths. expectSwcParts compares written parts with slices of the image that the run
 * keeps. Screen, pauses and fault plan are shared by the whole process, so each run begins with
 * resetRunEnvironment, and a fault plan is set after start() and cleared before results are read.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/run_files.h"
#include "joinsplit/joinsplit.h"
#include "joinsplit_test_support.h"
#include "platform/names.h"
#include "platform/path_pieces.h"
#include "support/fault_plan.h"

namespace ctlx {
namespace {

using testing::concatenated;
using testing::CopierFamily;
using testing::countPauses;
using testing::DriveMapping;
using testing::ImageSpec;
using testing::layoutOf;
using testing::makeImageFile;
using testing::readFile;
using testing::resetRunEnvironment;
using testing::rowSlice;
using testing::rowText;
using testing::ScratchDir;
using testing::sliceOf;
using testing::writeFile;

// The progress line is expected on this row, and the closing or error message on the row below it.
constexpr int row = testing::startRow;
// Bytes in one Mbit: 1,048,576 bits / 8.
constexpr std::size_t mbit = 131072;

std::vector<std::uint8_t> imageOf(CopierFamily family, int sizeMbit)
{
    ImageSpec recipe;
    recipe.family = family;
    recipe.sizeMbit = sizeMbit;
    return makeImageFile(recipe);
}

// One split as the driver sets it up: the source open, its layout measured, the target's pieces
// split. Drive C: is the scratch directory.
struct SplitRun {
    // The mapping below takes this directory's path, so the directory must be declared first;
    // members are destroyed in reverse, so it also goes last.
    ScratchDir scratch;
    DriveMapping driveC{'C', scratch.path()};
    FileHandle source;
    FileHandle target;
    ImageLayout layout;
    CartridgeInfo cartridge;
    PathPieces pieces;
    std::vector<std::uint8_t> image;
    FileSet files;

    SplitRun()
    {
        resetRunEnvironment();
        cartridge.reading.mapMode = 0x20;
    }
    // The handles are let go and the file set is emptied while the directory and its drive mapping
    // still exist, as members are destroyed only after this body. A test that returns early on a
    // failed ASSERT ends here too.
    ~SplitRun()
    {
        letGo(source);
        letGo(target);
        static_cast<void>(files.discardAll());
    }
    // A job works on this object's own members (the steps of the name show up in pieces), so a run
    // is not copied and must outlive its job.
    SplitRun(const SplitRun&) = delete;
    SplitRun& operator=(const SplitRun&) = delete;

    std::filesystem::path host(const std::string& name) const { return scratch / name; }

    // The source is written to its host path but opened by its DOS name. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value. Set a fault plan only
    // after this call, so that the nth file call is counted from the split itself.
    SplitJob start(const std::vector<std::uint8_t>& bytes, CopierFamily family, const std::string& targetName,
                   std::int16_t splitMbit, const std::string& sourceName = "C:\\GAME.SMC")
    {
        image = bytes;
        writeFile(hostPath(sourceName), bytes);
        layout = layoutOf(bytes, family, false);
        EXPECT_TRUE(openFile(source, sourceName, OpenMode::read));
        EXPECT_TRUE(files.addInput(source).ok());
        pieces = splitPath(targetName);
        return SplitJob{
            .source = source,
            .target = target,
            .layout = layout,
            .cartridge = cartridge,
            .targetPieces = pieces,
            .files = files,
            .sourcePath = sourceName,
            .window = {.language = Language::english},
            .splitMbit = splitMbit,
        };
    }

    // Skips the image's own header: with 512 bytes of header, data(4, 4) starts at 512 + 4 *
    // 131072 = 524800 and is 524288 bytes long.
    std::vector<std::uint8_t> data(std::size_t firstMbit, std::size_t mbitCount) const
    {
        return sliceOf(image, static_cast<std::size_t>(layout.headerLength) + firstMbit * mbit, mbitCount * mbit);
    }
};

// The split stopped on reading or writing a file, or on a file or name it refused, rather than on a
// part it could not create, which the window has reported.
bool failedReadingOrWriting(const Status& status)
{
    switch (status.kind()) {
    case FailureKind::system:
    case FailureKind::endedEarly:
    case FailureKind::notRegular:
    case FailureKind::refused: return true;
    default: return false;
    }
}

// The tail stays last and has a default, so that the brace lists in the tests can leave it out.
struct PartExpectation {
    std::string name;
    std::size_t firstMbit;
    std::size_t sizeMbit;
    bool moreParts;
    std::vector<std::uint8_t> tail{};  // whole blocks past the last whole Mbit, after the data
};

// Looks only at the parts listed, so a caller may pass some of a set. A failed ASSERT leaves this
// function alone, and the calling test goes on after it.
void expectSwcParts(const SplitRun& run, const std::vector<PartExpectation>& parts)
{
    for (const PartExpectation& part : parts) {
        SCOPED_TRACE(part.name);
        ASSERT_TRUE(std::filesystem::exists(run.host(part.name)));
        const auto bytes = readFile(run.host(part.name));
        // The size is settled first because the checks below index and slice at fixed offsets. A 4
        // Mbit part without a tail has 512 + 524288 = 524800 bytes.
        ASSERT_EQ(bytes.size(), 512 + part.sizeMbit * mbit + part.tail.size());
        // The header counts in units of 8 KiB, 16 to the Mbit, low byte first: 4 Mbit gives 64, so
        // the bytes are 0x40 and 0x00. The tail is not counted.
        const unsigned units = static_cast<unsigned>(part.sizeMbit) * 16;
        EXPECT_EQ(bytes[0], units & 0xFF);
        EXPECT_EQ(bytes[1], (units >> 8) & 0xFF);
        EXPECT_EQ((bytes[2] & 0x40) != 0, part.moreParts);
        EXPECT_EQ(sliceOf(bytes, 8, 3), (std::vector<std::uint8_t>{0xAA, 0xBB, 0x04}));
        EXPECT_EQ(sliceOf(bytes, 512, part.sizeMbit * mbit), run.data(part.firstMbit, part.sizeMbit));
        EXPECT_EQ(sliceOf(bytes, 512 + part.sizeMbit * mbit, part.tail.size()), part.tail);
    }
}

TEST(SplitImage, SwcPartsOfFourMbitCarryTheirHeadersAndMorePartsBits)
{
    SplitRun run;
    SplitJob job = run.start(imageOf(CopierFamily::swc, 12), CopierFamily::swc, "C:\\OUT.1", 4);

    const Status status = splitImage(job);

    ASSERT_TRUE(status.ok()) << status.message();
    expectSwcParts(run, {{"OUT.1", 0, 4, true}, {"OUT.2", 4, 4, true}, {"OUT.3", 8, 4, false}});
    EXPECT_FALSE(std::filesystem::exists(run.host("OUT.4"))) << "the name after the last part is only listed";
    // The name is stepped once more after the last part, so the job ends on a name that has no
    // file.
    EXPECT_EQ(job.partName, "C:\\OUT.4");
    // One pause for each name added to the line: OUT.2, OUT.3 and OUT.4. OUT.1 comes with the
    // split line itself.
    EXPECT_EQ(countPauses(splitListPauseMs), 3);
    EXPECT_EQ(status.kind(), FailureKind::none);
    // The separator replaces the progress line; the closing message stands below it.
    EXPECT_EQ(cellCharacter(1, row), 0xCC);
    EXPECT_EQ(rowText(row + 1), "  Split Image File Finished !!");
    EXPECT_EQ(job.window.progressRow, row + 1);
}

TEST(SplitImage, LastSwcPartHoldsTheRemainder)
{
    SplitRun run;
    // 12 Mbit in steps of 5 leaves 12 - 5 - 5 = 2 for the third part.
    SplitJob job = run.start(imageOf(CopierFamily::swc, 12), CopierFamily::swc, "C:\\OUT.1", 5);

    ASSERT_TRUE(splitImage(job).ok());

    expectSwcParts(run, {{"OUT.1", 0, 5, true}, {"OUT.2", 5, 5, true}, {"OUT.3", 10, 2, false}});
    // 2 Mbit * 16 units = 32 = 0x20, so the header gives the part's real size and not the split
    // size.
    EXPECT_EQ(readFile(run.host("OUT.3"))[0], 0x20);
}

TEST(SplitImage, PartCountsAndSizesFollowTheSplitSize)
{
    struct Case {
        const char* label;
        int sizeMbit;
        std::int16_t splitMbit;
        std::vector<std::size_t> partMbit;
    };
    // Covers a remainder after one part and after several, and even divisions, where no empty part
    // may follow the last full one.
    const Case cases[] = {
        {"10 by 9", 10, 9, {9, 1}},
        {"10 by 5", 10, 5, {5, 5}},
        {"7 by 2", 7, 2, {2, 2, 2, 1}},
        {"3 by 1", 3, 1, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new run for each case gives an empty directory, so parts of an earlier case cannot
        // satisfy the checks of a later one.
        SplitRun run;
        SplitJob job = run.start(imageOf(CopierFamily::swc, c.sizeMbit), CopierFamily::swc, "C:\\P.1", c.splitMbit);
        ASSERT_TRUE(splitImage(job).ok());
        std::vector<PartExpectation> parts;
        // Running start of each part within the image: for 7 by 2 it takes the values 0, 2, 4 and
        // 6.
        std::size_t first = 0;
        for (std::size_t index = 0; index < c.partMbit.size(); ++index) {
            const bool last = index + 1 == c.partMbit.size();
            parts.push_back({"P." + std::to_string(index + 1), first, c.partMbit[index], !last});
            first += c.partMbit[index];
        }
        expectSwcParts(run, parts);
        EXPECT_FALSE(std::filesystem::exists(run.host("P." + std::to_string(c.partMbit.size() + 1))));
    }
}

// No header is put before the data here, so each file must equal its slice exactly. With no
// extension in the target, the step changes the last character of the name: A, B, then C.
TEST(SplitImage, MgdPartsAreRawSlicesSteppingTheName)
{
    SplitRun run;
    const auto image = imageOf(CopierFamily::mgd, 16);
    SplitJob job = run.start(image, CopierFamily::mgd, "C:\\SF16A", 8, "C:\\GAME.MGD");

    ASSERT_TRUE(splitImage(job).ok());

    EXPECT_EQ(readFile(run.host("SF16A")), sliceOf(image, 0, 8 * mbit));
    EXPECT_EQ(readFile(run.host("SF16B")), sliceOf(image, 8 * mbit, 8 * mbit));
    EXPECT_FALSE(std::filesystem::exists(run.host("SF16C")));
    EXPECT_EQ(job.partName, "C:\\SF16C");
    EXPECT_EQ(rowText(row + 1), "  Split Image File Finished !!");
}

TEST(SplitImage, WholeBlocksPastTheLastMbitGoIntoTheLastPart)
{
    // They once went into no part. The last part's header still gives its whole Mbit only.
    SplitRun run;
    auto image = imageOf(CopierFamily::swc, 12);
    // 3 * 32768 = 98304 bytes is less than one Mbit (131072), so the measured size stays at 12
    // Mbit and three parts are still due.
    const std::vector<std::uint8_t> tail(3 * 32768, 0xEE);  // whole blocks, so the header stays 512 bytes
    image.insert(image.end(), tail.begin(), tail.end());
    SplitJob job = run.start(image, CopierFamily::swc, "C:\\OUT.1", 4);
    // These two conditions are what the test rests on: had the tail changed the measured header or
    // size, the expected slices would no longer fit.
    ASSERT_EQ(run.layout.headerLength, 512);
    ASSERT_EQ(run.layout.sizeMbit, 12);

    ASSERT_TRUE(splitImage(job).ok());

    // The third file is 512 + 524288 + 98304 = 623104 bytes long, while its header still says 64
    // units.
    expectSwcParts(run, {{"OUT.1", 0, 4, true}, {"OUT.2", 4, 4, true}, {"OUT.3", 8, 4, false, tail}});
}

TEST(SplitImage, SwcTargetWithoutExtensionGetsDotA8Names)
{
    SplitRun run;
    SplitJob job = run.start(imageOf(CopierFamily::swc, 12), CopierFamily::swc, "C:\\OUT", 4);

    ASSERT_TRUE(splitImage(job).ok());

    expectSwcParts(run, {{"OUT.\xA8", 0, 4, true}, {"OUT.\xA9", 4, 4, true}, {"OUT.\xAA", 8, 4, false}});
    EXPECT_FALSE(std::filesystem::exists(run.host("OUT")));
    // The pieces are stepped in place: a dot and A8 for the first part, then A9 and AA, and AB for
    // the name after the last.
    EXPECT_EQ(run.pieces.ext, "\x2E\xAB");
}

TEST(SplitImage, ExistingPartsAreReplaced)
{
    SplitRun run;
    // The old file (3145728 bytes) is longer than the new part (524800), so the size check would
    // catch old bytes left behind the new ones.
    writeFile(run.host("OUT.2"), std::vector<std::uint8_t>(3 * 1024 * 1024, 0x55));
    SplitJob job = run.start(imageOf(CopierFamily::swc, 12), CopierFamily::swc, "C:\\OUT.1", 4);

    ASSERT_TRUE(splitImage(job).ok());

    expectSwcParts(run, {{"OUT.2", 4, 4, true}});
}

TEST(SplitImage, SplitLineInChineseIsBig5WithItsPauses)
{
    SplitRun run;
    SplitJob job = run.start(imageOf(CopierFamily::mgd, 4), CopierFamily::mgd, "C:\\Q", 2);
    job.window.language = Language::chinese;

    ASSERT_TRUE(splitImage(job).ok());

    // Only the first and the last pause are pinned; those between them may vary without failing
    // this test.
    const auto& pauses = clockState().pausesMs;
    ASSERT_FALSE(pauses.empty());
    EXPECT_EQ(pauses.front(), 90);
    EXPECT_EQ(pauses.back(), 50);
    // 分割檔案完成 !!
    EXPECT_EQ(rowText(row + 1), "  \xA4\xC0\xB3\xCE\xC0\xC9\xAE\xD7\xA7\xB9\xA6\xA8 !!");
}

TEST(SplitImage, ProgressLineListsEveryPartAfterTheSplitLine)
{
    // A write failure on the third part stops the split before the separator, so the line stays.
    SplitRun run;
    // With four writes to a part, the ninth write is the header of the third part. Its name is
    // already on the line by then, which shows that a name is listed before its part is written.
    SplitJob job = run.start(imageOf(CopierFamily::swc, 12), CopierFamily::swc, "C:\\OUT.1", 4);
    // Each part: the header write, then its 16 blocks in three pieces ending on 256 KiB boundaries.
    setFaultPlan(FaultPlan{FileCall::write, 2 * 4 + 1, ENOSPC});

    const Status status = splitImage(job);
    // The plan is process-wide, so it is cleared before anything else touches a file.
    setFaultPlan(std::nullopt);

    EXPECT_FALSE(status.ok());
    EXPECT_EQ(rowText(row), "  Split[C:\\GAME.SMC]=>C:\\OUT.1+C:\\OUT.2+C:\\OUT.3");
}

TEST(SplitImage, ChineseSplitLine)
{
    // The first write of the split fails, so the line still holds only the first name and no list
    // has begun.
    SplitRun run;
    SplitJob job = run.start(imageOf(CopierFamily::swc, 12), CopierFamily::swc, "C:\\OUT.1", 4);
    job.window.language = Language::chinese;
    setFaultPlan(FaultPlan{FileCall::write, 1, ENOSPC});

    EXPECT_FALSE(splitImage(job).ok());
    setFaultPlan(std::nullopt);

    // 分割檔案[C:\GAME.SMC]為C:\OUT.1
    // clang-format off
    EXPECT_EQ(rowText(row), "  \xA4\xC0\xB3\xCE\xC0\xC9\xAE\xD7[C:\\GAME.SMC]\xAC\xB0" "C:\\OUT.1");
    // clang-format on
}

// The parts take their names only once the whole set is written, so a failure at any of these
// points must leave old files untouched. The three pieces of a part are 261632, 262144 and 512
// bytes, since the 512-byte header shifts the data against the boundaries. Write 6 is thus the
// first piece of part two (4 + 1 + 1), and read 8 falls in part three, after two parts were
// written in full.
TEST(SplitImage, IoFailureLeavesNoPartAndEveryOldFileAsItWas)
{
    struct Case {
        const char* label;
        FileCall call;
        int nth;
        int error;
        std::string expected;
    };
    // Per SWC part of 4 Mbit: a header write, then its 16 blocks in three pieces ending on 256 KiB
    // boundaries of the part, each one read and one write (the header is built, not read).
    // clang-format off
    const Case cases[] = {
        {"header of the first part", FileCall::write, 1,  ENOSPC, "C:\\OUT.1: No space left on device"},
        {"block of the second part", FileCall::write, 6,  ENOSPC, "C:\\OUT.2: No space left on device"},
        {"source read",              FileCall::read,  8,  EIO,    "C:\\GAME.SMC: Input/output error"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SplitRun run;
        SplitJob job = run.start(imageOf(CopierFamily::swc, 12), CopierFamily::swc, "C:\\OUT.1", 4);
        const auto source = run.image;
        const std::vector<std::uint8_t> old(1000, 0x0D);  // an old set of the same names
        // OUT.1 and OUT.3 exist beforehand and OUT.2 does not, so both a name to be replaced and a
        // new name are covered.
        writeFile(run.host("OUT.1"), old);
        writeFile(run.host("OUT.3"), old);
        setFaultPlan(FaultPlan{c.call, c.nth, c.error});

        const Status status = splitImage(job);
        setFaultPlan(std::nullopt);

        EXPECT_FALSE(status.ok());
        EXPECT_EQ(status.message(), c.expected);
        EXPECT_TRUE(failedReadingOrWriting(status)) << static_cast<int>(status.kind());
        static_cast<void>(run.files.discardAll());  // as the run's end does
        EXPECT_EQ(readFile(run.host("OUT.1")), old);
        EXPECT_FALSE(std::filesystem::exists(run.host("OUT.2")));
        EXPECT_EQ(readFile(run.host("OUT.3")), old);
        EXPECT_EQ(readFile(run.host("GAME.SMC")), source);
        // The three entries are the source and the two old files, so a temporary file left under
        // any name would be noticed.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run.scratch.path()),
                                std::filesystem::directory_iterator()),
                  3)
            << "no file of the run's own is left";
    }
}

TEST(SplitImage, PartThatCannotBeCreatedIsReportedOnScreen)
{
    struct Case {
        const char* label;
        CopierFamily family;
        std::string target;
        std::string blocker;
        std::string expected;
    };
    // The wording differs between the families, so each case holds its full text. The blocker is
    // the second part's name, so one part is already written when creation fails.
    const Case cases[] = {
        {"SWC family", CopierFamily::swc, "C:\\OUT.1", "OUT.2", "  Spile File [C:\\OUT.2] Open Error!!"},
        {"MGD family", CopierFamily::mgd, "C:\\OUTA", "OUTB", "  Split File [C:\\OUTB] Open Error!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SplitRun run;
        std::filesystem::create_directory(run.host(c.blocker));  // a directory cannot be opened as a file
        SplitJob job = run.start(imageOf(c.family, 12), c.family, c.target, 4);

        const Status status = splitImage(job);

        EXPECT_EQ(status.kind(), FailureKind::partNotCreated) << "a regular end of the run, not an I/O failure";
        EXPECT_EQ(status.message(), "C:\\" + c.blocker + ": Is a directory") << "the reason, for standard error";
        EXPECT_EQ(cellCharacter(1, row), 0xCC);
        EXPECT_EQ(rowText(row + 1), c.expected);
        EXPECT_NE(rowText(row + 1).find("Open Error"), std::string::npos);
        static_cast<void>(run.files.discardAll());  // as the run's end does
        const std::string first = splitPath(c.target).name + splitPath(c.target).ext;
        EXPECT_FALSE(std::filesystem::exists(run.host(first))) << "the part written before is not given its name";
        // OUT.2 or OUTB was listed before its creation was tried, which makes one pause; no third
        // name follows.
        EXPECT_EQ(countPauses(splitListPauseMs), 1);
    }
}

TEST(SplitImage, OpenErrorTextIsEnglishInChineseMode)
{
    SplitRun run;
    // The very first part is blocked here, so the message must appear even when nothing has been
    // written.
    std::filesystem::create_directory(run.host("OUT.1"));
    SplitJob job = run.start(imageOf(CopierFamily::swc, 12), CopierFamily::swc, "C:\\OUT.1", 4);
    job.window.language = Language::chinese;

    ASSERT_EQ(splitImage(job).kind(), FailureKind::partNotCreated) << "a regular end of the run, not an I/O failure";

    EXPECT_EQ(rowText(row + 1), "  Spile File [C:\\OUT.1] Open Error!!");
}

// 12 Mbit by 4 needs three names, so two steps must succeed. All names are tried before the first
// file is made, and refusedAfter is the last one that could be formed.
TEST(SplitImage, TargetWhoseNameCannotBeSteppedIsRefusedBeforeAnyPart)
{
    struct Case {
        const char* label;
        CopierFamily family;
        std::string target;
        std::string refusedAfter;
    };
    // A step adds one to a character code: 9 (39) gives a colon (3A), Z (5A) gives [ (5B) and then
    // a backslash (5C), and a dot (2E) gives a slash (2F). An empty MGD name has no character to
    // step.
    const Case cases[] = {
        {"extension runs past FF", CopierFamily::swc, "C:\\OUT.\xFE", "C:\\OUT.\xFF"},
        {"MGD name empty", CopierFamily::mgd, "C:\\.BIN", "C:\\.BIN"},
        {"SWC extension would step to a colon", CopierFamily::swc, "C:\\OUT.SW8", "C:\\OUT.SW9"},
        {"SWC extension would step to a backslash", CopierFamily::swc, "C:\\OUT.SWZ", "C:\\OUT.SW["},
        {"SWC lone dot would step to a slash", CopierFamily::swc, "C:\\DISK.", "C:\\DISK."},
        {"MGD name would step to a colon", CopierFamily::mgd, "C:\\SF8.BIN", "C:\\SF9.BIN"},
        {"MGD name would step to a backslash", CopierFamily::mgd, "C:\\SFZ.BIN", "C:\\SF[.BIN"},
        {"MGD name would step to a slash", CopierFamily::mgd, "C:\\SF-.BIN", "C:\\SF..BIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SplitRun run;
        SplitJob job = run.start(imageOf(c.family, 12), c.family, c.target, 4);

        const Status status = splitImage(job);

        EXPECT_FALSE(status.ok());
        // rfind with position 0 matches only at the start, so the text after the name is left
        // open.
        EXPECT_EQ(status.message().rfind("Cannot name the part after " + c.refusedAfter, 0), 0u) << status.message();
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run.scratch.path()),
                                std::filesystem::directory_iterator()),
                  1)
            << "only the source is there";
        // The refusal comes even before the split line is drawn. The directory was also counted
        // without discardAll, so no temporary file was made either.
        EXPECT_EQ(rowText(row), "");
    }
}

TEST(SplitImage, TwoPartsMayEndOnFF)
{
    // Only the names of parts that are written must be formed; the one after the last is not needed.
    SplitRun run;
    // 8 Mbit by 4 needs a single step, FE to FF. The same target is refused above for 12 Mbit,
    // where a second step is needed.
    SplitJob job = run.start(imageOf(CopierFamily::swc, 8), CopierFamily::swc, "C:\\OUT.\xFE", 4);

    ASSERT_TRUE(splitImage(job).ok());

    expectSwcParts(run, {{"OUT.\xFE", 0, 4, true}, {"OUT.\xFF", 4, 4, false}});
    EXPECT_EQ(rowText(row + 1), "  Split Image File Finished !!");
}

TEST(SplitImage, LastPartMayEndWhereTheNextNameCouldNotBeFormed)
{
    // The name after the last part would be OUT.SW: (a drive's colon): it is not listed, and the set is whole.
    SplitRun run;
    // SW8 to SW9 is the one step needed.
    SplitJob job = run.start(imageOf(CopierFamily::swc, 8), CopierFamily::swc, "C:\\OUT.SW8", 4);

    ASSERT_TRUE(splitImage(job).ok());

    expectSwcParts(run, {{"OUT.SW8", 0, 4, true}, {"OUT.SW9", 4, 4, false}});
    EXPECT_EQ(countPauses(splitListPauseMs), 1) << "OUT.SW9 listed, nothing after it";
    EXPECT_EQ(rowText(row + 1), "  Split Image File Finished !!");
}

// The job is wired by hand because SplitRun maps drive C: and uses DOS names; here no drive is
// mapped and the paths are the host's own.
TEST(SplitImage, HostPathsWorkAsNames)
{
    ScratchDir scratch;
    resetRunEnvironment();
    const auto image = imageOf(CopierFamily::mgd, 4);
    writeFile(scratch / "GAME.MGD", image);
    FileHandle source;
    FileHandle target;
    ImageLayout layout = layoutOf(image, CopierFamily::mgd, false);
    CartridgeInfo cartridge;
    const std::string sourcePath = (scratch / "GAME.MGD").string();
    ASSERT_TRUE(openFile(source, sourcePath, OpenMode::read));
    // With an extension present, the MGD step still changes the last character of the name: PARTA
    // becomes PARTB and .BIN stays.
    PathPieces pieces = splitPath((scratch / "PARTA.BIN").string());
    FileSet files;
    SplitJob job{.source = source,
                 .target = target,
                 .layout = layout,
                 .cartridge = cartridge,
                 .targetPieces = pieces,
                 .files = files,
                 .sourcePath = sourcePath,
                 .splitMbit = 3};

    ASSERT_TRUE(splitImage(job).ok());
    letGo(source);

    EXPECT_EQ(readFile(scratch / "PARTA.BIN"), sliceOf(image, 0, 3 * mbit));
    // The remainder is 4 - 3 = 1 Mbit, starting at byte 393216.
    EXPECT_EQ(readFile(scratch / "PARTB.BIN"), sliceOf(image, 3 * mbit, mbit));
}

}  // namespace
}  // namespace ctlx
