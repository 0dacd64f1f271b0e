/*
 * Runs joinImage, commitJoinedImage and surveySet on sets of part files built in a scratch
 * directory, and checks the bytes written, the screen rows, the pauses and the keys taken. A
 * typical test puts parts into a JoinRun, has start() open the first one and build the JoinJob,
 * and calls joinImage, which gathers the parts in the work file CTLX0.TMP. The test then reads
 * that file, or passes the result to settleAndShow, which commits or discards it. SWC parts carry
 * a 512-byte copier header with a more-parts bit; MGD parts have no header, so there the names and
 * sizes decide where a set ends.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/run_files.h"
#include "joinsplit/joinsplit.h"
#include "joinsplit_test_support.h"
#include "platform/file_io.h"
#include "platform/names.h"
#include "platform/path_pieces.h"
#include "support/fault_plan.h"
#include "support/scripted_keys.h"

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

// Screen checks count from this row: the opening line is drawn on it, and notices and outcome
// lines land on it or below it.
constexpr int row = testing::startRow;
// Bytes in one Mbit: 128 KiB, or four of the 32 KiB blocks in which parts are measured. An image
// of 10 Mbit thus has 40 blocks.
constexpr std::size_t mbit = 131072;

// The flags go into the copier header, where bit 0x40 says that more parts follow: 0x40 makes a
// first or middle part, 0x00 a last one. The size counts the data without the header, so
// swcPart(4, 0x40) is 512 + 524288 = 524800 bytes long.
std::vector<std::uint8_t> swcPart(int sizeMbit, std::uint8_t flags)
{
    ImageSpec recipe;
    recipe.family = CopierFamily::swc;
    recipe.sizeMbit = sizeMbit;
    recipe.copierFlags = flags;
    return makeImageFile(recipe);
}

// The recipe keeps its default family, whose file has no copier header. Byte 2 is therefore image
// data here and not a flag byte, and a join that repeats or swaps parts shows up when the joined
// bytes are compared.
std::vector<std::uint8_t> mgdPart(int sizeMbit, std::uint8_t fill)
{
    ImageSpec recipe;
    recipe.sizeMbit = sizeMbit;
    auto bytes = makeImageFile(recipe);
    bytes[2] = fill;  // tells the parts apart
    return bytes;
}

// What a later SWC part adds to the joined file. The part must be at least 512 bytes long: the
// subtraction is unsigned and would wrap for a shorter one.
std::vector<std::uint8_t> withoutHeader(const std::vector<std::uint8_t>& part)
{
    return sliceOf(part, 512, part.size() - 512);
}

// One join as the driver sets it up: the first part open as the source, its layout measured, the
// name pieces split, the run's file set making the work file beside the target. Drive C: is the
// scratch directory.
struct JoinRun {
    // Has to stand before driveC, which is built from its path. Members are destroyed in reverse
    // order, so the mapping also ends before the directory does.
    ScratchDir scratch;
    DriveMapping driveC{'C', scratch.path()};
    // The job that start() returns works on these members and not on copies of them: tests look at
    // run.source and run.work after joinImage(job), and set run.cartridge after start(). A JoinRun
    // must therefore outlive its job.
    FileHandle source;
    FileHandle work;
    ImageLayout layout;
    CartridgeInfo cartridge;
    PathPieces pieces;
    std::span<std::uint8_t> copyBuffer;
    FileSet files;

    JoinRun()
    {
        // Tests compare whole lists of pauses and fixed screen rows, and some make several runs in
        // a loop, so what an earlier run left behind must be gone before this one draws or waits.
        resetRunEnvironment();
        cartridge.reading.mapMode = 0x20;
        copyBuffer = heapAllocate(32768);
    }
    ~JoinRun()
    {
        // Both handles are closed before the file set discards what is left, so no file is removed
        // while this object still holds it open. A destructor has no way to hand on the result of
        // discardAll, hence the cast.
        letGo(source);
        letGo(work);
        static_cast<void>(files.discardAll());
    }
    JoinRun(const JoinRun&) = delete;
    JoinRun& operator=(const JoinRun&) = delete;

    void put(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        writeFile(scratch / name, bytes);
    }
    std::filesystem::path host(const std::string& name) const { return scratch / name; }

    // Stands in for the driver's preparation. It measures the layout from the first part's bytes,
    // opens that part, enters source and target in the file set and splits the name from which the
    // later names are stepped. The parts must be in the scratch directory before the call, at
    // least the first one. With multiFile false the layout describes a single image, for which no
    // join is needed.
    JoinJob start(const std::string& firstPart, CopierFamily family, bool multiFile = true,
                  const std::string& targetName = "C:\\GAME.SMC")
    {
        // A first part that does not exist gives an empty byte vector here, so it is the check on
        // openFile below that reports it, with the name.
        const auto bytes = fileExists(firstPart) ? readFile(hostPath(firstPart)) : std::vector<std::uint8_t>{};
        layout = layoutOf(bytes, family, multiFile);
        // EXPECT and not ASSERT, as a fatal googletest assertion returns without a value and can
        // stand only in a function returning void.
        EXPECT_TRUE(openFile(source, firstPart, OpenMode::read)) << firstPart;
        EXPECT_TRUE(files.addInput(source).ok()) << "as the driver knows the source";
        pieces = splitPath(firstPart);
        // Tells the file set which name the commit will replace. A later part found under this
        // very name then ends the join with a failure, which
        // TargetNamedLikeALaterPartIsRefusedAndKept relies on.
        files.addReplacedName(targetName);
        return JoinJob{
            .source = source,
            .work = work,
            .layout = layout,
            .cartridge = cartridge,
            .sourcePieces = pieces,
            .files = files,
            .targetName = targetName,
            .copyBuffer = copyBuffer,
            .window = {.language = Language::english},
            .joinRequested = true,
            .diskWaitState = detectFloppy(pieces),
        };
    }
};

// A join's result as the status it stands for: a failure, or a join that came to an outcome (a
// refused set among them: the join ran its course and says why, naming the part).
Status statusOf(const JoinResult& result)
{
    // A refused set comes out as an ok Status, so a test that expects a refusal has to look at
    // result.status itself, whose kind is setRefused and whose message names the part.
    return result.status.kind() == FailureKind::setRefused ? Status{} : result.status;
}

// What the driver does once a join has an outcome: the outputs settled, then the outcome line as
// it draws it (a /J run's outcome; under /C only that of a refused set).
Status settleAndShow(JoinJob& job, const JoinResult& result)
{
    // The files are settled before anything is drawn: when the commit fails, no outcome line
    // appears and the failure goes back to the caller. A join that gave up still yields an ok
    // status here, since discarding its work file is the right end for it.
    const Status status = commitJoinedImage(job.work, job.files, result, job.cartridge);
    if (status.ok()) {
        if (job.joinRequested) {
            // Under /J the line follows from the outcome: joined, given up or not needed. Without
            // /J, a give-up over a part that was not found draws nothing at this point.
            showJoinOutcome(job.window, outcomeLineOf(result.outcome));
        } else if (result.status.kind() == FailureKind::setRefused) {
            showJoinOutcome(job.window, JoinOutcomeLine::failure);
        }
    }
    return status;
}

// The plain SWC case. Parts 1 and 2 have bit 0x40 set and part 3 has it clear, so the join ends
// after GAME.3 without looking for a GAME.4.
TEST(JoinImage, SwcPartsAreJoinedUntilTheLastClearsItsMorePartsBit)
{
    JoinRun run;
    const auto first = swcPart(4, 0x40);
    const auto second = swcPart(4, 0x40);
    const auto third = swcPart(2, 0x00);
    run.put("GAME.1", first);
    run.put("GAME.2", second);
    run.put("GAME.3", third);
    JoinJob job = run.start("C:\\GAME.1", CopierFamily::swc);

    const JoinResult result = joinImage(job);
    const Status status = statusOf(result);

    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(result.outcome, JoinOutcome::joined) << "a conversion goes on";
    EXPECT_TRUE(isOpen(run.work)) << "the work file is left for the caller to commit";
    const auto joined = readFile(run.host("CTLX0.TMP"));
    // One header and 4 + 4 + 2 Mbit of data: 512 + 1310720 = 1311232 bytes. The headers of the
    // second and third parts are left out.
    EXPECT_EQ(joined.size(), 512 + 10 * mbit);
    EXPECT_EQ(joined, concatenated({first, withoutHeader(second), withoutHeader(third)}));
    EXPECT_EQ(result.layout.fileSize, static_cast<std::int32_t>(512 + 10 * mbit));
    EXPECT_EQ(result.layout.sizeMbit, 10);
    // 10 Mbit at four blocks of 32 KiB each.
    EXPECT_EQ(result.layout.blockCount, 40);
    EXPECT_EQ(result.layout.headerLength, 512);
    // The handle carries the target's name although the file on disk is still CTLX0.TMP. Messages
    // about failed writes use this name, as IoFailureRemovesTheWorkFileAndNamesTheFile shows.
    EXPECT_EQ(run.work.name, "C:\\GAME.SMC") << "the joined image is in the work file, named for the target";
    EXPECT_FALSE(isOpen(run.source)) << "every part closed";
    EXPECT_EQ(result.lastName, "C:\\GAME.3");
    // The last part was read as far as its whole 512-byte copier header: its data follow it.
    EXPECT_EQ(sliceOf(joined, 512 + 8 * mbit, 2 * mbit), withoutHeader(third));
    // The progress line ends as the list of the files that went in; the separator once drew over it.
    EXPECT_EQ(cellCharacter(1, row), 0xBA);
    // Both column numbers are inclusive: border and blank (2), "Append " (7), three names of 9
    // characters with two plus signs (29) and a closing blank make 39.
    EXPECT_EQ(rowSlice(row, 1, 39), "\xBA Append C:\\GAME.1+C:\\GAME.2+C:\\GAME.3 ");
    EXPECT_EQ(result.parts, (std::vector<std::string>{"C:\\GAME.1", "C:\\GAME.2", "C:\\GAME.3"}));
    EXPECT_EQ(cursorRow(), row + 1);
    // The opening line already names two parts, so just the third name is added to the list with a
    // pause.
    EXPECT_EQ(countPauses(joinListPauseMs), 1);
}

// GAME.1 says that more parts follow, but GAME.2 does not exist. The opening line names the second
// part before it is known to be there, and the notice goes on the next row.
TEST(JoinImage, OpeningLineNamesTheFirstAndSecondPartThenTheSkipNoticeFollows)
{
    JoinRun run;
    run.put("GAME.1", swcPart(4, 0x40));
    JoinJob job = run.start("C:\\GAME.1", CopierFamily::swc);
    job.joinRequested = false;  // a /C run: no separator after the give-up, so the line stays

    const JoinResult result = joinImage(job);
    const Status status = statusOf(result);

    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(rowText(row), "  Append C:\\GAME.1+C:\\GAME.2");
    EXPECT_EQ(rowText(row + 1), "  --->Skipping [C:\\GAME.2] File not Found !!");
    // The complete list of pauses: the skip notice waits 3000 ms, and the English opening line
    // adds no pause of its own.
    EXPECT_EQ(clockState().pausesMs, (std::vector<int>{3000}));
}

TEST(JoinImage, OpeningLineInChineseIsBig5WithItsPause)
{
    JoinRun run;
    run.put("GAME.1", swcPart(4, 0x40));
    JoinJob job = run.start("C:\\GAME.1", CopierFamily::swc);
    job.joinRequested = false;
    job.window.language = Language::chinese;

    ASSERT_TRUE(statusOf(joinImage(job)).ok());

    // 合併檔案  C:\GAME.1+C:\GAME.2
    EXPECT_EQ(rowText(row), "  \xA6X\xA8\xD6\xC0\xC9\xAE\xD7  C:\\GAME.1+C:\\GAME.2");
    ASSERT_FALSE(clockState().pausesMs.empty());
    // The Chinese opening line waits 90 ms before the skip notice adds its own pause, so the order
    // of the two matters here.
    EXPECT_EQ(clockState().pausesMs.front(), 90);
}

// A name without an extension is treated as if it had a dot and a blank. Stepping the last
// character turns the blank (0x20) into an exclamation mark (0x21), so GAME is followed by GAME.!
// and the line shows "GAME. " for the first part.
TEST(JoinImage, SourceWithoutExtensionStepsADotAndASpace)
{
    JoinRun run;
    run.put("GAME", swcPart(4, 0x40));
    JoinJob job = run.start("C:\\GAME", CopierFamily::swc);
    job.joinRequested = false;

    const JoinResult result = joinImage(job);
    ASSERT_TRUE(statusOf(result).ok()) << result.status.message();

    EXPECT_EQ(rowText(row), "  Append C:\\GAME. +C:\\GAME.!");
    EXPECT_EQ(result.lastName, "C:\\GAME.!") << "the extension stepped from a dot and a space";
    EXPECT_EQ(run.source.name, "C:\\GAME") << "the source itself is read under its given name";
}

// On a hard disk the second part is looked for before the work file is made. If it is not there,
// the first part stays open as the source and the result keeps that part's layout. On a floppy the
// order differs, as runFloppyCase checks.
TEST(JoinImage, SecondPartMissingOnAHardDiskWritesNothing)
{
    JoinRun run;
    const auto first = swcPart(4, 0x40);
    run.put("GAME.1", first);
    JoinJob job = run.start("C:\\GAME.1", CopierFamily::swc);

    const JoinResult result = joinImage(job);
    const Status status = statusOf(result);

    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_FALSE(isOpen(run.work)) << "no work file made";
    EXPECT_EQ(result.outcome, JoinOutcome::gaveUp) << "no conversion runs";
    EXPECT_FALSE(std::filesystem::exists(run.host("CTLX0.TMP")));
    EXPECT_EQ(run.source.name, "C:\\GAME.1");
    EXPECT_TRUE(isOpen(run.source));
    EXPECT_EQ(result.layout.fileSize, static_cast<std::int32_t>(first.size()));
    // The skip notice, then the separator on the progress row (a /J run).
    EXPECT_EQ(cellCharacter(1, row), 0xCC);
    EXPECT_EQ(rowText(row + 1), "  --->Skipping [C:\\GAME.2] File not Found !!");
}

// Here the second part exists, so copying has begun by the time GAME.3 is not found. The join
// gives up but leaves the work file with 4 + 4 Mbit open; removing it is left to
// commitJoinedImage.
TEST(JoinImage, LaterPartMissingOnAHardDiskKeepsWhatWasJoined)
{
    JoinRun run;
    const auto first = swcPart(4, 0x40);
    const auto second = swcPart(4, 0x40);
    run.put("GAME.1", first);
    run.put("GAME.2", second);
    JoinJob job = run.start("C:\\GAME.1", CopierFamily::swc);

    const JoinResult result = joinImage(job);
    const Status status = statusOf(result);

    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_TRUE(isOpen(run.work)) << "what was joined is left for the caller to discard";
    EXPECT_EQ(result.outcome, JoinOutcome::gaveUp) << "no conversion runs";
    // The last name is the one that was looked for, not the last one that was read.
    EXPECT_EQ(result.lastName, "C:\\GAME.3");
    EXPECT_EQ(readFile(run.host("CTLX0.TMP")), concatenated({first, withoutHeader(second)}));
    EXPECT_EQ(result.layout.sizeMbit, 8);
    EXPECT_EQ(run.work.name, "C:\\GAME.SMC");
    // The prompts to change the disk belong to floppy drives; a hard disk gets none.
    EXPECT_EQ(result.promptsShown, 0);
}

TEST(JoinImage, APartBelowOneMbitGivesItsWholeBlocksAndItsHeaderEndsTheJoin)
{
    // Once such a part added nothing: its block below the whole Mbit was dropped.
    JoinRun run;
    const auto first = swcPart(4, 0x40);
    auto stub = swcPart(1, 0x00);
    stub.resize(512 + 32768);  // one block: less than 1 Mbit past its header
    // The header counts data in units of 8 KiB, so 4 units are the 32768 bytes left after the
    // resize. A count that did not match the data would get the part refused.
    stub[0] = 4;               // and its header gives just that: 4 units of 8 KiB
    stub[1] = 0;
    run.put("GAME.1", first);
    run.put("GAME.2", stub);
    JoinJob job = run.start("C:\\GAME.1", CopierFamily::swc);

    const JoinResult result = joinImage(job);
    ASSERT_TRUE(statusOf(result).ok()) << result.status.message();

    EXPECT_EQ(result.outcome, JoinOutcome::joined);
    EXPECT_EQ(readFile(run.host("CTLX0.TMP")), concatenated({first, withoutHeader(stub)}));
}

// MGD parts have nothing that marks the last one. The last character of the stem is stepped, SFXA
// to SFXB and on, and the set ends at the first name that does not open. With at least two parts
// found, that end counts as success, not as a give-up.
TEST(JoinImage, MgdPartsAreJoinedUntilANameDoesNotOpen)
{
    JoinRun run;
    const auto a = mgdPart(4, 0xA1);
    const auto b = mgdPart(4, 0xB2);
    const auto c = mgdPart(2, 0xC3);
    run.put("SFXA.BIN", a);
    run.put("SFXB.BIN", b);
    run.put("SFXC.BIN", c);
    JoinJob job = run.start("C:\\SFXA.BIN", CopierFamily::mgd);

    const JoinResult result = joinImage(job);
    const Status status = statusOf(result);

    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(readFile(run.host("CTLX0.TMP")), concatenated({a, b, c}));
    EXPECT_EQ(result.layout.sizeMbit, 10);
    EXPECT_EQ(result.layout.headerLength, 0);
    EXPECT_EQ(result.lastName, "C:\\SFXD.BIN") << "the line ends with the name that was not found";
    // One pause for SFXC and one for SFXD: the name is listed before the file is looked for.
    EXPECT_EQ(countPauses(joinListPauseMs), 2);
    EXPECT_EQ(result.outcome, JoinOutcome::joined) << "a conversion goes on";
}

// Names are stepped by character code: 8 to 9 and then to a colon, Z to [ and then to a backslash,
// - to a dot and then to a slash. Since an MGD set may end after its second part, a next name that
// cannot be formed ends the set normally.
TEST(JoinImage, MgdSetEndsWhereTheNextNameCouldNotBeFormed)
{
    struct Case {
        const char* label;
        const char* first;
        const char* last;
    };
    // The name after the last would hold a drive's colon, a backslash or a slash: no file is looked for.
    const Case cases[] = {
        {"nine then a colon", "SF8.BIN", "SF9.BIN"},
        {"bracket then a backslash", "SFZ.BIN", "SF[.BIN"},
        {"dot then a slash", "SF-.BIN", "SF..BIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        JoinRun run;
        const auto a = mgdPart(4, 0xA1);
        const auto b = mgdPart(2, 0xB2);
        run.put(c.first, a);
        run.put(c.last, b);
        JoinJob job = run.start(std::string("C:\\") + c.first, CopierFamily::mgd);

        const JoinResult result = joinImage(job);
        const Status status = statusOf(result);

        ASSERT_TRUE(status.ok()) << status.message();
        EXPECT_EQ(result.outcome, JoinOutcome::joined);
        EXPECT_EQ(readFile(run.host("CTLX0.TMP")), concatenated({a, b}));
        EXPECT_EQ(result.lastName, std::string("C:\\") + c.last) << "nothing listed after the last part";
        // No third name is listed, so the list is not extended and its pause does not occur.
        EXPECT_EQ(countPauses(joinListPauseMs), 0);
    }
}

// The same steps as in the MGD test, with the opposite result. The second part has bit 0x40 set
// and so promises a part that cannot be named, and ending there would leave the image incomplete.
// This counts as a failure and not as a refused set, so statusOf passes it on.
TEST(JoinImage, SwcPartThatSaysMoreFollowUnderAnUnformableNameFails)
{
    struct Case {
        const char* label;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"nine then a colon", "GAME.SW8", "GAME.SW9"},
        {"bracket then a backslash", "GAME.SWZ", "GAME.SW["},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        JoinRun run;
        run.put(c.first, swcPart(4, 0x40));
        run.put(c.second, swcPart(4, 0x40));
        JoinJob job = run.start(std::string("C:\\") + c.first, CopierFamily::swc);

        const JoinResult result = joinImage(job);
        const Status status = statusOf(result);

        EXPECT_FALSE(status.ok());
        // rfind with position 0 can match at the start alone, so this checks how the message
        // begins and leaves the rest open.
        EXPECT_EQ(status.message().rfind(std::string("Cannot name the part after C:\\") + c.second, 0), 0u)
            << status.message();
        EXPECT_FALSE(isOpen(run.work));
        EXPECT_FALSE(std::filesystem::exists(run.host("CTLX0.TMP")));
    }
}

// The rule against a colon applies to names that are formed by stepping, not to the one that was
// given: the first part may end in a colon, and its successor ends in a semicolon, the next
// character code.
TEST(JoinImage, FirstNameEndingInAColonStillOpensTheLineWithIt)
{
    // The opening line shows the first part as typed and the second after it, however the first ends.
    JoinRun run;
    run.put("SF:.BIN", mgdPart(4, 0xA1));
    JoinJob job = run.start("C:\\SF:.BIN", CopierFamily::mgd);
    job.joinRequested = false;  // a /C run: no separator after the give-up, so the line stays

    const JoinResult result = joinImage(job);
    const Status status = statusOf(result);

    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(rowText(row), "  Append C:\\SF:.BIN+C:\\SF;.BIN");
    EXPECT_EQ(result.lastName, "C:\\SF;.BIN");
}

// Each of these was once joined and called a success: a part cut off, a part twice, a device, a
// part of another set, a set too small for its header. Now the join is refused, says why naming
// the file, and leaves nothing.
TEST(JoinImage, RefusesAPartThatIsNotAWholeNewPartOfTheSet)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* label;
        CopierFamily family;
        std::vector<std::string> names;
        std::vector<std::vector<std::uint8_t>> parts;  // empty: made by the case's own step below
        // The size code of the internal header: 11 stands for 16 Mbit. In the cases with 0 the
        // total size of the set is not held against it.
        std::uint8_t romSizeCode;
        std::string expected;
    };
    // 200000 bytes are no whole number of 32 KiB blocks in either family: 6 blocks take 196608
    // bytes, and neither 3392 bytes nor that less a 512-byte header fills another.
    auto truncated = [](std::vector<std::uint8_t> bytes) {
        bytes.resize(200000);
        return bytes;
    };
    // The change is signed, so one helper both shortens and lengthens a part; added bytes are
    // 0x5A. Taking 1000 bytes from a 2 Mbit SWC part leaves 262656 - 1000 = 261656, the number in
    // the expected message.
    auto resized = [](std::vector<std::uint8_t> bytes, std::ptrdiff_t change) {
        bytes.resize(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(bytes.size()) + change), 0x5A);
        return bytes;
    };
    // A quarter of a Mbit. One block more than 4 Mbit is still a whole number of blocks, 17, but
    // gives the 4.25 Mbit of the messages; one block less leaves 491520 bytes against the 524288
    // that the SWC header gives. An MGD part has no such count, so there the wrong size shows when
    // another part follows.
    constexpr std::ptrdiff_t block = 32768;
    // clang-format off
    const std::vector<Case> cases{
        {"SWC part cut short", CopierFamily::swc, {"GAME.1", "GAME.2", "GAME.3"},
         {swcPart(4, 0x40), truncated(swcPart(4, 0x40)), swcPart(4, 0x00)}, 0,
         "C:\\GAME.2: does not hold a whole number of 32 KiB blocks after its copier header (200000 bytes)"},
        {"SWC part a block short", CopierFamily::swc, {"GAME.1", "GAME.2", "GAME.3"},
         {swcPart(4, 0x40), resized(swcPart(4, 0x40), -block), swcPart(4, 0x00)}, 0,
         "C:\\GAME.2: holds 491520 bytes of data, its copier header gives 524288"},
        {"SWC middle part a block longer", CopierFamily::swc, {"GAME.1", "GAME.2", "GAME.3"},
         {swcPart(4, 0x40), resized(swcPart(4, 0x40), block), swcPart(4, 0x00)}, 0,
         "C:\\GAME.2: holds 4.25 Mbit, not the 4 Mbit of the first part, yet its header says more parts follow"},
        {"SWC middle part with a tail, first part larger", CopierFamily::swc, {"GAME.1", "GAME.2", "GAME.3"},
         {swcPart(8, 0x40), resized(swcPart(4, 0x40), block), swcPart(4, 0x00)}, 0,
         "C:\\GAME.2: holds 4.25 Mbit, not the 8 Mbit of the first part, yet its header says more parts follow"},
        {"SWC last part cut short", CopierFamily::swc, {"GAME.1", "GAME.2"},
         {swcPart(4, 0x40), resized(swcPart(2, 0x00), -1000)}, 0,
         "C:\\GAME.2: does not hold a whole number of 32 KiB blocks after its copier header (261656 bytes)"},
        {"SWC first part with blocks past its whole Mbit", CopierFamily::swc, {"GAME.1", "GAME.2"},
         {resized(swcPart(4, 0x40), block), swcPart(4, 0x00)}, 0,
         "C:\\GAME.1: holds blocks past its last whole Mbit, yet more parts follow it"},
        {"SWC part larger than the first", CopierFamily::swc, {"GAME.1", "GAME.2"},
         {swcPart(2, 0x40), swcPart(8, 0x00)}, 0,
         "C:\\GAME.2: larger than the first part (8 Mbit, the first 2 Mbit)"},
        {"SWC short part that says more follow", CopierFamily::swc, {"GAME.1", "GAME.2", "GAME.3"},
         {swcPart(4, 0x40), swcPart(2, 0x40), swcPart(4, 0x00)}, 0,
         "C:\\GAME.2: holds 2 Mbit, not the 4 Mbit of the first part, yet its header says more parts follow"},
        {"SWC set smaller than its header says", CopierFamily::swc, {"GAME.1", "GAME.2"},
         {swcPart(4, 0x40), swcPart(4, 0x00)}, 11,
         "C:\\GAME.1: the joined set holds 8 Mbit of the 16 Mbit that its internal header gives"},
        {"MGD part cut short", CopierFamily::mgd, {"SF16A", "SF16B", "SF16C"},
         {mgdPart(4, 0xA1), truncated(mgdPart(4, 0xB2)), mgdPart(4, 0xC3)}, 0,
         "C:\\SF16B: does not hold a whole number of 32 KiB blocks (200000 bytes)"},
        {"MGD part a block short", CopierFamily::mgd, {"SF16A", "SF16B", "SF16C"},
         {mgdPart(4, 0xA1), resized(mgdPart(4, 0xB2), -block), mgdPart(4, 0xC3)}, 0,
         "C:\\SF16B: holds other than the first part's 4 Mbit, yet another part follows it"},
        {"MGD middle part a block longer", CopierFamily::mgd, {"SF16A", "SF16B", "SF16C"},
         {mgdPart(4, 0xA1), resized(mgdPart(4, 0xB2), block), mgdPart(4, 0xC3)}, 0,
         "C:\\SF16B: holds other than the first part's 4 Mbit, yet another part follows it"},
        {"MGD middle part with a tail, first part larger", CopierFamily::mgd, {"SF16A", "SF16B", "SF16C"},
         {mgdPart(8, 0xA1), resized(mgdPart(4, 0xB2), block), mgdPart(4, 0xC3)}, 0,
         "C:\\SF16B: holds other than the first part's 8 Mbit, yet another part follows it"},
        {"MGD last part cut short", CopierFamily::mgd, {"SF16A", "SF16B"},
         {mgdPart(4, 0xA1), resized(mgdPart(2, 0xB2), -1000)}, 0,
         "C:\\SF16B: does not hold a whole number of 32 KiB blocks (261144 bytes)"},
        {"MGD first part with blocks past its whole Mbit", CopierFamily::mgd, {"SF16A", "SF16B"},
         {resized(mgdPart(4, 0xA1), block), mgdPart(4, 0xB2)}, 0,
         "C:\\SF16A: holds blocks past its last whole Mbit, yet more parts follow it"},
        {"MGD part larger than the first", CopierFamily::mgd, {"SF16A", "SF16B"},
         {mgdPart(2, 0xA1), mgdPart(8, 0xB2)}, 0,
         "C:\\SF16B: larger than the first part (8 Mbit, the first 2 Mbit)"},
        {"MGD set with a part missing", CopierFamily::mgd, {"SF16A", "SF16B", "SF16D"},
         {mgdPart(4, 0xA1), mgdPart(4, 0xB2), mgdPart(4, 0xD4)}, 11,
         "C:\\SF16A: the joined set holds 8 Mbit of the 16 Mbit that its internal header gives"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        JoinRun run;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            run.put(c.names[i], c.parts[i]);
        }
        JoinJob job = run.start("C:\\" + c.names.front(), c.family);
        // Set after start() and still seen by the join, because the job uses the run's cartridge.
        // surveySet takes the same code as an argument.
        run.cartridge.reading.romSizeCode = c.romSizeCode;
        // A look that only reads the set refuses it for the same reason.
        const SetSurvey survey = surveySet("C:\\" + c.names.front(), run.layout, c.romSizeCode);
        // Both ways of looking at the set must give the same words. A refused survey lists no
        // parts, not even those that passed before the bad one.
        EXPECT_EQ(survey.status.message(), c.expected);
        EXPECT_TRUE(survey.parts.empty());

        const JoinResult result = joinImage(job);
        const Status status = statusOf(result);

        EXPECT_TRUE(status.ok()) << status.message();
        // The status checked above is ok because statusOf counts a refusal as an outcome; the kind
        // and the message have to be read from the result itself.
        EXPECT_EQ(result.status.kind(), FailureKind::setRefused) << result.status.message();
        EXPECT_FALSE(isOpen(run.work));
        EXPECT_EQ(result.outcome, JoinOutcome::gaveUp) << "no conversion runs";
        EXPECT_EQ(result.status.message(), c.expected);
        EXPECT_FALSE(fs::exists(run.host("CTLX0.TMP"))) << "nothing joined is kept";
        // The cursor stands one row below the progress line when the join returns, so the
        // separator is looked for on the row above it.
        EXPECT_EQ(cellCharacter(1, cursorRow() - 1), 0xCC) << "the separator ends the progress line";
    }
}

// Two kinds of third part that a check of the name alone would let through. /dev/zero yields bytes
// without end, so it has no size to measure, and a hard link is the first part again under a name
// that fits the set.
TEST(JoinImage, RefusesADeviceAndASecondNameOfAPartInBothFamilies)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* label;
        CopierFamily family;
        std::vector<std::string> names;  // the first two are real parts
        std::string odd;                 // the third name: a link to /dev/zero or to the first part
        bool device;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"SWC device",
         CopierFamily::swc,
         {"GAME.1", "GAME.2"},
         "GAME.3",
         true,
         "C:\\GAME.3: a character device, not a regular file"},
        {"SWC second name",
         CopierFamily::swc,
         {"GAME.1", "GAME.2"},
         "GAME.3",
         false,
         "C:\\GAME.3: already in the set under another name"},
        {"MGD device",
         CopierFamily::mgd,
         {"SF16A", "SF16B"},
         "SF16C",
         true,
         "C:\\SF16C: a character device, not a regular file"},
        {"MGD second name",
         CopierFamily::mgd,
         {"SF16A", "SF16B"},
         "SF16C",
         false,
         "C:\\SF16C: already in the set under another name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        JoinRun run;
        const bool swc = c.family == CopierFamily::swc;
        run.put(c.names[0], swc ? swcPart(4, 0x40) : mgdPart(4, 0xA1));
        // The second part says that more follow in the SWC family, so the third name is opened in
        // both families and the refusal falls on it, after two good parts.
        run.put(c.names[1], swc ? swcPart(4, 0x40) : mgdPart(4, 0xB2));
        if (c.device) {
            fs::create_symlink("/dev/zero", run.host(c.odd));
        } else {
            // A hard link shares the file itself, so the names differ while the file is the same.
            // The expected message shows that parts are told apart by file and not by name.
            fs::create_hard_link(run.host(c.names[0]), run.host(c.odd));
        }
        JoinJob job = run.start("C:\\" + c.names.front(), c.family);

        const JoinResult result = joinImage(job);
        const Status status = statusOf(result);

        EXPECT_TRUE(status.ok()) << status.message();
        EXPECT_EQ(result.status.kind(), FailureKind::setRefused);
        EXPECT_EQ(result.status.message(), c.expected);
        EXPECT_FALSE(isOpen(run.work));
        EXPECT_FALSE(fs::exists(run.host("CTLX0.TMP")));
    }
}

TEST(JoinImage, MgdJoinTakesNoPartOnceItHoldsWhatTheHeaderGives)
{
    // A valid 2 Mbit image (size code 8) beside an unrelated 8 Mbit one whose name follows it: the
    // second was once appended.
    JoinRun run;
    const auto gamd = mgdPart(2, 0xA1);
    run.put("GAMD.SFC", gamd);
    run.put("GAME.SFC", mgdPart(8, 0xB2));
    JoinJob job = run.start("C:\\GAMD.SFC", CopierFamily::mgd);
    // Code 8 gives 2 Mbit, which the first part already holds. The next name is therefore not
    // taken, and a set of a single part counts as joined.
    run.cartridge.reading.romSizeCode = 8;

    const JoinResult result = joinImage(job);
    ASSERT_TRUE(statusOf(result).ok()) << result.status.message();

    EXPECT_EQ(result.outcome, JoinOutcome::joined);
    EXPECT_NE(result.status.kind(), FailureKind::setRefused) << result.status.message();
    EXPECT_EQ(readFile(run.host("CTLX0.TMP")), gamd);
    EXPECT_EQ(result.parts, (std::vector<std::string>{"C:\\GAMD.SFC"}));
    // The list names just the file that went in, without the second name: columns 1 to 21 are the
    // border and a blank, "Append ", 11 characters of name and a blank.
    EXPECT_EQ(rowSlice(row, 1, 21), "\xBA Append C:\\GAMD.SFC ");
}

// The text has 62 columns, 3 to 64, and "Append " takes 7 of them. Six names of 16 characters need
// 108 columns; the first two and the last, with the dots, need 61 and fit. Names of 24 characters
// need 85 in that form but 60 as first and last. Names of 33 need 78 even then, so the last one
// stands alone.
TEST(JoinImage, ListOfTheJoinedFilesIsShortenedToFitTheRow)
{
    struct Case {
        const char* label;
        std::string stem;  // each part is stem + A, B, C, ...
        int parts;
        std::string expected;  // columns 3 on, up to the first blank after the list
    };
    const std::string longStem = "C:\\A_RATHER_LONG_NAME_OF_A_PART_";
    const std::vector<Case> cases{
        {"all fit", "C:\\P", 4, "Append C:\\PA+C:\\PB+C:\\PC+C:\\PD"},
        {"the first two and the last", "C:\\SET_OF_PART_", 6,
         "Append C:\\SET_OF_PART_A+C:\\SET_OF_PART_B+...+C:\\SET_OF_PART_F"},
        {"the first and the last", "C:\\LONGER_SET_OF_PARTS_", 4,
         "Append C:\\LONGER_SET_OF_PARTS_A+...+C:\\LONGER_SET_OF_PARTS_D"},
        {"the last alone", longStem, 3, "Append ...+" + longStem + "C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        JoinRun run;
        for (int part = 0; part < c.parts; ++part) {
            // substr(3) drops the drive and the backslash, since put() takes a name relative to
            // the scratch directory.
            const std::string name = c.stem.substr(3) + static_cast<char>('A' + part);
            run.put(name, mgdPart(1, static_cast<std::uint8_t>(part)));
        }
        JoinJob job = run.start(c.stem + "A", CopierFamily::mgd);

        const JoinResult result = joinImage(job);
        ASSERT_TRUE(statusOf(result).ok()) << result.status.message();

        ASSERT_EQ(result.parts.size(), static_cast<std::size_t>(c.parts));
        const std::string text = rowSlice(row, 3, 64);
        // The search for the closing blank starts at index 7 to pass over the blank after
        // "Append", which is at index 6.
        EXPECT_EQ(text.substr(0, text.find(' ', 7)), c.expected);
        EXPECT_LE(c.expected.size(), 62u);
    }
}

TEST(JoinImage, ListOfTheJoinedFilesInChineseIsBig5WithItsPause)
{
    JoinRun run;
    run.put("GAME.1", swcPart(4, 0x40));
    run.put("GAME.2", swcPart(4, 0x00));
    JoinJob job = run.start("C:\\GAME.1", CopierFamily::swc);
    job.window.language = Language::chinese;

    ASSERT_TRUE(statusOf(joinImage(job)).ok());

    // 合併檔案  C:\GAME.1+C:\GAME.2, the two-byte border glyph before it
    EXPECT_EQ(rowSlice(row, 3, 31), "\xA6X\xA8\xD6\xC0\xC9\xAE\xD7  C:\\GAME.1+C:\\GAME.2");
    EXPECT_EQ(countPauses(90), 2) << "the opening line's and the list's";
}

TEST(JoinImage, LastPartBringsItsWholeBlocksPastTheLastMbit)
{
    JoinRun run;
    const auto a = mgdPart(4, 0xA1);
    auto b = mgdPart(2, 0xB2);
    // The last part now has 8 + 3 = 11 blocks, or 2.75 Mbit. Blocks past a whole Mbit are allowed
    // in it because nothing follows; the refusal test shows the same excess turned down in a first
    // or middle part.
    b.resize(b.size() + 3 * 32768, 0xEE);
    run.put("SFXA", a);
    run.put("SFXB", b);
    JoinJob job = run.start("C:\\SFXA", CopierFamily::mgd);

    const JoinResult result = joinImage(job);
    ASSERT_TRUE(statusOf(result).ok()) << result.status.message();

    EXPECT_EQ(result.outcome, JoinOutcome::joined);
    EXPECT_EQ(readFile(run.host("CTLX0.TMP")), concatenated({a, b}));
}

// In the MGD family a name that does not open is how a set ends, so nobody is asked for a disk
// even though the drive counts as a floppy. With no second part at all the join gives up before a
// work file is made.
TEST(JoinImage, MgdSecondPartMissingGivesUpWhateverTheDrive)
{
    JoinRun run;
    const std::filesystem::path floppy = run.scratch / "floppy";
    std::filesystem::create_directory(floppy);
    DriveMapping driveA('A', floppy);
    writeFile(floppy / "SFXA", mgdPart(4, 0xA1));
    JoinJob job = run.start("A:\\SFXA", CopierFamily::mgd);
    ASSERT_EQ(job.diskWaitState, DiskWaitState::armed);

    const JoinResult result = joinImage(job);
    ASSERT_TRUE(statusOf(result).ok()) << result.status.message();

    EXPECT_EQ(result.outcome, JoinOutcome::gaveUp);
    EXPECT_FALSE(isOpen(run.work));
    EXPECT_EQ(result.promptsShown, 0);
    EXPECT_EQ(rowText(row + 1), "  --->Skipping [A:\\SFXB] File not Found !!");
}

// One run from drive A: with a three-part SWC set of which one part is absent at first. The table
// rows say when it turns up and how many prompts that should take.
struct FloppyCase {
    const char* label;
    int missingPart;       // every other part of GAME.1 to GAME.3 is on the disk from the start
    int insertedAtPrompt;  // the missing part is put in while this prompt waits (0: never)
    bool joined;
    int prompts;
};

void runFloppyCase(const FloppyCase& c)
{
    SCOPED_TRACE(c.label);
    JoinRun run;
    const std::filesystem::path floppy = run.scratch / "floppy";
    // The absent part waits in this directory on the same drive, where the join does not look, and
    // a rename puts it in place in one step.
    std::filesystem::create_directories(floppy / "SPARE");
    DriveMapping driveA('A', floppy);
    const std::vector<std::vector<std::uint8_t>> parts = {swcPart(4, 0x40), swcPart(4, 0x40), swcPart(2, 0x00)};
    for (int part = 1; part <= 3; ++part) {
        const auto where = part == c.missingPart ? floppy / "SPARE" : floppy;
        writeFile(where / ("GAME." + std::to_string(part)), parts[static_cast<std::size_t>(part - 1)]);
    }
    // Five keys are more than the longest case uses, so the number left over shows how many
    // prompts read one.
    keyScript().keys = {'1', '2', '3', '4', '5'};
    JoinJob job = run.start("A:\\GAME.1", CopierFamily::swc, true, "C:\\GAME.SMC");
    ASSERT_EQ(job.diskWaitState, DiskWaitState::armed);
    const std::string missing = "GAME." + std::to_string(c.missingPart);
    // The user puts the missing part in while the prompt numbered insertedAtPrompt waits: each
    // prompt reads one key, so that is before the key of that number is taken.
    keyScript().beforeKey = [&](int keysTaken) {
        // At the third prompt two keys have been taken, and 2 + 1 matches insertedAtPrompt 3. The
        // sum is at least 1, so the value 0 does not match and the part stays away.
        if (keysTaken + 1 == c.insertedAtPrompt) {
            std::filesystem::rename(floppy / "SPARE" / missing, floppy / missing);
        }
    };
    job.joinRequested = false;  // no separator after a give-up: the notice stays readable

    const JoinResult result = joinImage(job);
    const Status status = statusOf(result);
    // The lambda refers to locals of this function and the key script outlives it, so the hook
    // must be cleared before the function returns.
    keyScript().beforeKey = nullptr;

    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(result.promptsShown, c.prompts);
    EXPECT_EQ(keyScript().keys.size(), static_cast<std::size_t>(5 - c.prompts)) << "one key per prompt";
    EXPECT_EQ(result.outcome, c.joined ? JoinOutcome::joined : JoinOutcome::gaveUp);
    // The opposite of the hard disk case: even when GAME.2 is absent at the first look, the work
    // file already exists when the join gives up.
    EXPECT_TRUE(isOpen(run.work)) << "on a floppy the first part is copied before anything is asked";
    EXPECT_EQ(result.diskWaitState, DiskWaitState::armed);
    if (c.joined) {
        EXPECT_EQ(readFile(run.host("CTLX0.TMP")),
                  concatenated({parts[0], withoutHeader(parts[1]), withoutHeader(parts[2])}));
    } else {
        const std::string notice = "--->Skipping [A:\\" + missing + "] File not Found !!";
        // The end column is inclusive, so a notice of n characters from column 3 ends at column 2
        // + n.
        EXPECT_EQ(rowSlice(row, 3, 2 + static_cast<int>(notice.size())), notice)
            << "after a prompt the notice stands on the progress row itself";
    }
}

// A part put in during one of the first three prompts is found. The key at the fourth prompt is
// taken, but a part put in during it no longer counts, so that case ends like the one where
// nothing is inserted.
TEST(JoinImage, FloppyAsksUpToFourTimesForALaterPart)
{
    // clang-format off
    const FloppyCase cases[] = {
        {"never inserted",           3, 0, false, 4},
        {"inserted at the first",    3, 1, true,  1},
        {"inserted at the third",    3, 3, true,  3},
        {"inserted at the fourth",   3, 4, false, 4},
    };
    // clang-format on
    for (const FloppyCase& c : cases) {
        runFloppyCase(c);
    }
}

// The second part gets one prompt fewer than a later one. Again a part that arrives during the
// last prompt, here the third, comes too late.
TEST(JoinImage, FloppyAsksUpToThreeTimesForASecondPartMissingAtTheFirstLook)
{
    // clang-format off
    const FloppyCase cases[] = {
        {"never inserted",           2, 0, false, 3},
        {"inserted at the first",    2, 1, true,  1},
        {"inserted at the second",   2, 2, true,  2},
        {"inserted at the third",    2, 3, false, 3},
    };
    // clang-format on
    for (const FloppyCase& c : cases) {
        runFloppyCase(c);
    }
}

// GAME.2 is not on the disk, so the join goes through its three prompts and gives up.
// joinRequested stays true here, unlike in runFloppyCase, and the separator therefore covers the
// notice on the progress row.
TEST(JoinImage, FloppyPromptIsShownAtColumn3OfTheProgressRow)
{
    JoinRun run;
    const std::filesystem::path floppy = run.scratch / "floppy";
    std::filesystem::create_directory(floppy);
    DriveMapping driveA('A', floppy);
    writeFile(floppy / "GAME.1", swcPart(4, 0x40));
    JoinJob job = run.start("A:\\GAME.1", CopierFamily::swc);

    const JoinResult result = joinImage(job);
    ASSERT_TRUE(statusOf(result).ok()) << result.status.message();

    // Three prompts, each followed by a blank row and the same name listed again; the notice last.
    EXPECT_EQ(result.promptsShown, 3);
    EXPECT_EQ(countPauses(joinListPauseMs), 3);
    EXPECT_EQ(cellCharacter(1, row), 0xCC) << "separator of the /J run";
    EXPECT_EQ(rowText(row + 1), "");
}

// The work file is made beside the target, so a target directory that does not exist already stops
// its creation. This gets a kind of its own, workFile, which later write errors on the same file
// do not have.
TEST(JoinImage, WorkFileThatCannotBeCreatedIsTheTempFileReport)
{
    JoinRun run;
    run.put("GAME.1", swcPart(4, 0x40));
    run.put("GAME.2", swcPart(4, 0x00));
    JoinJob job = run.start("C:\\GAME.1", CopierFamily::swc, true, "C:\\NODIR\\GAME.SMC");

    const JoinResult result = joinImage(job);
    const Status status = statusOf(result);

    EXPECT_FALSE(status.ok());
    EXPECT_EQ(result.status.kind(), FailureKind::workFile);
    EXPECT_FALSE(isOpen(run.work));
    EXPECT_EQ(status.message(), "Temp File Open Error!!: C:\\NODIR\\CTLX0.TMP: No such file or directory");
}

// A last character of 0xFF has no next byte value, and a name that is all extension has no stem
// character to step. The second name is formed before the opening line is drawn, which is why the
// row stays empty.
TEST(JoinImage, UnsteppableNameStopsBeforeAnyPartIsOpened)
{
    struct Case {
        const char* label;
        const char* firstPart;
        CopierFamily family;
    };
    const Case cases[] = {
        {"SWC extension ending in FF", "GAME.\xFF", CopierFamily::swc},
        {"MGD family without a name", ".BIN", CopierFamily::mgd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        JoinRun run;
        run.put(c.firstPart, swcPart(4, 0x40));
        JoinJob job = run.start(std::string("C:\\") + c.firstPart, c.family);

        const JoinResult result = joinImage(job);
        const Status status = statusOf(result);

        EXPECT_FALSE(status.ok());
        EXPECT_EQ(status.message().rfind(std::string("Cannot name the part after C:\\") + c.firstPart, 0), 0u)
            << status.message();
        EXPECT_NE(result.status.kind(), FailureKind::workFile);
        EXPECT_FALSE(std::filesystem::exists(run.host("CTLX0.TMP")));
        EXPECT_EQ(rowText(row), "") << "nothing shown";
    }
}

// The step from 0xFE to 0xFF still works, so the join starts. The second part then says that more
// follow, and 0xFF cannot be stepped. The work file is removed in this case, while the parts
// themselves stay.
TEST(JoinImage, NameThatRunsOutMidwayRemovesTheWorkFile)
{
    JoinRun run;
    run.put("GAME.\xFE", swcPart(4, 0x40));
    run.put("GAME.\xFF", swcPart(4, 0x40));
    JoinJob job = run.start("C:\\GAME.\xFE", CopierFamily::swc);

    const JoinResult result = joinImage(job);
    const Status status = statusOf(result);

    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message().rfind("Cannot name the part after C:\\GAME.\xFF", 0), 0u) << status.message();
    EXPECT_FALSE(isOpen(run.work));
    EXPECT_FALSE(std::filesystem::exists(run.host("CTLX0.TMP")));
    EXPECT_TRUE(std::filesystem::exists(run.host("GAME.\xFF")));
}

TEST(JoinImage, IoFailureRemovesTheWorkFileAndNamesTheFile)
{
    struct Case {
        const char* label;
        FileCall call;
        // Which call of that kind fails, counted from 1. Reads 1 to 4 belong to GAME.1, the header
        // and three pieces, and 5 to 8 to GAME.2; write 1 is the header, 2 to 4 the first part's
        // pieces and 5 to 7 the second's.
        int nth;
        int error;
        std::string expected;
    };
    // Reads: the 512-byte header of GAME.1, then its 16 blocks in three pieces (the work file's
    // 256 KiB boundaries cut them, 512 bytes after its start), then the header of GAME.2 and its
    // blocks, three pieces again. Writes: the header and the pieces, into the work file.
    // clang-format off
    const Case cases[] = {
        {"first write",                 FileCall::write, 1, ENOSPC, "C:\\GAME.SMC: No space left on device"},
        {"write of a later part",       FileCall::write, 6, ENOSPC, "C:\\GAME.SMC: No space left on device"},
        {"read of the first part",      FileCall::read,  3, EIO,    "C:\\GAME.1: Input/output error"},
        {"read of a later part header", FileCall::read,  5, EIO,    "C:\\GAME.2: Input/output error"},
        {"read of a later part block",  FileCall::read,  7, EIO,    "C:\\GAME.2: Input/output error"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        JoinRun run;
        const auto first = swcPart(4, 0x40);
        const auto second = swcPart(4, 0x00);
        run.put("GAME.1", first);
        run.put("GAME.2", second);
        JoinJob job = run.start("C:\\GAME.1", CopierFamily::swc);
        // Set after start(), so that opening and measuring the first part do not use up calls of
        // the plan.
        setFaultPlan(FaultPlan{c.call, c.nth, c.error});

        const JoinResult result = joinImage(job);
        const Status status = statusOf(result);
        // Cleared before the checks below, which read the parts back to show that a failed join
        // leaves them unchanged.
        setFaultPlan(std::nullopt);

        EXPECT_FALSE(status.ok());
        EXPECT_EQ(status.message(), c.expected);
        EXPECT_NE(result.status.kind(), FailureKind::workFile);
        EXPECT_FALSE(isOpen(run.work));
        EXPECT_FALSE(std::filesystem::exists(run.host("CTLX0.TMP")));
        EXPECT_EQ(readFile(run.host("GAME.1")), first);
        EXPECT_EQ(readFile(run.host("GAME.2")), second);
    }
}

TEST(JoinImage, CopiesEveryPartTheFirstIncludedInPiecesOnTheWorkFilesBoundaries)
{
    // Each part's blocks go through the block copier, the first part's as the later ones': in
    // pieces that end on the work file's 256 KiB boundaries, each one read and one write. In the
    // SWC family the first part's copier header is read and written first as it stands.
    struct Case {
        const char* label;
        CopierFamily family;
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> parts;
        std::vector<std::uint8_t> joined;
        // Eight reads but seven writes for SWC: the second part's header is read and checked but
        // not written. 512 KiB starting 512 bytes into the work file split into 261632, 262144 and
        // 512 bytes.
        int reads;
        int writes;
    };
    const auto swcFirst = swcPart(4, 0x40);
    const auto swcLast = swcPart(4, 0x00);
    const auto mgdFirst = mgdPart(4, 0xA1);
    const auto mgdLast = mgdPart(2, 0xB2);
    // SWC: the header, then 512 KiB from 512 bytes on (three pieces), then the second part's
    // header read and its blocks in three pieces. MGD: 512 KiB from the start (two pieces), then
    // 256 KiB (one).
    const std::vector<Case> cases{
        {"SWC family",
         CopierFamily::swc,
         {{"GAME.1", swcFirst}, {"GAME.2", swcLast}},
         concatenated({swcFirst, withoutHeader(swcLast)}),
         8,
         7},
        {"MGD family",
         CopierFamily::mgd,
         {{"SFXA.BIN", mgdFirst}, {"SFXB.BIN", mgdLast}},
         concatenated({mgdFirst, mgdLast}),
         3,
         3},
    };
    for (const Case& c : cases) {
        // A plan counts one kind of call, so each case is run twice, with a fresh directory for
        // each run.
        for (const FileCall call : {FileCall::read, FileCall::write}) {
            SCOPED_TRACE(std::string(c.label) + (call == FileCall::read ? ", reads" : ", writes"));
            JoinRun run;
            for (const auto& [name, bytes] : c.parts) {
                run.put(name, bytes);
            }
            JoinJob job = run.start("C:\\" + c.parts.front().first, c.family);
            // The call that would fail is number 1073741824, far beyond what the join makes, so
            // the plan merely counts.
            setFaultPlan(FaultPlan{call, 1 << 30, EIO});
            const JoinResult result = joinImage(job);
            // Read before the plan is cleared and before readFile below, so the number covers the
            // join alone.
            const int calls = faultPlanCallsCounted();
            setFaultPlan(std::nullopt);

            ASSERT_TRUE(statusOf(result).ok()) << result.status.message();
            EXPECT_EQ(calls, call == FileCall::read ? c.reads : c.writes);
            EXPECT_EQ(readFile(run.host("CTLX0.TMP")), c.joined);
        }
    }
}

// A file of 100 bytes cannot give a full header. That is judged as a property of the set and
// reported as a refusal with the size, not as an input error.
TEST(JoinImage, ALaterPartShorterThanItsHeaderIsRefused)
{
    JoinRun run;
    run.put("GAME.1", swcPart(4, 0x40));
    run.put("GAME.2", std::vector<std::uint8_t>(100, 0));  // shorter than the header it must have
    JoinJob job = run.start("C:\\GAME.1", CopierFamily::swc);

    const JoinResult result = joinImage(job);

    EXPECT_EQ(result.status.kind(), FailureKind::setRefused) << "a refusal, no failure of reading or writing";
    EXPECT_EQ(result.outcome, JoinOutcome::gaveUp);
    EXPECT_EQ(result.status.message(),
              "C:\\GAME.2: does not hold a whole number of 32 KiB blocks after its copier header (100 bytes)");
    EXPECT_FALSE(std::filesystem::exists(run.host("CTLX0.TMP")));
}

// The commit renames the work file over the old GAME.SMC and then brings the header up to date,
// since the copied header still describes the first part alone: 4 Mbit and more to follow.
TEST(CommitJoinedImage, SuccessRenamesTheWorkFileAndRewritesItsHeader)
{
    JoinRun run;
    const auto first = swcPart(4, 0x40);
    run.put("GAME.1", first);
    run.put("GAME.2", swcPart(4, 0x40));
    run.put("GAME.3", swcPart(2, 0x00));
    run.put("GAME.SMC", {'O', 'L', 'D'});
    JoinJob job = run.start("C:\\GAME.1", CopierFamily::swc);
    const JoinResult result = joinImage(job);
    ASSERT_TRUE(statusOf(result).ok());

    const Status status = settleAndShow(job, result);

    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_FALSE(std::filesystem::exists(run.host("CTLX0.TMP")));
    const auto joined = readFile(run.host("GAME.SMC"));
    ASSERT_EQ(joined.size(), 512 + 10 * mbit);
    // 0xA0 is 160 units of 8 KiB, which is 1280 KiB or 10 Mbit.
    EXPECT_EQ(joined[0], 0xA0);
    EXPECT_EQ(joined[1], 0x00);
    EXPECT_EQ(joined[2] & 0x40, 0) << "no more parts follow the joined image";
    EXPECT_EQ(sliceOf(joined, 8, 3), (std::vector<std::uint8_t>{0xAA, 0xBB, 0x04}));
    EXPECT_EQ(sliceOf(joined, 512, 4 * mbit), withoutHeader(first));
    // The line is padded through column 58: two blanks, 29 characters of text and 27 blanks. The
    // padding wipes whatever the row held before.
    EXPECT_EQ(rowSlice(row + 1, 1, 58), "  Joining Image File Success !!" + std::string(27, ' '));
}

// GAME.2 asks for a third part that does not exist, so the join gives up with a work file on disk.
// The old target is replaced by the rename of a completed join and by nothing earlier, so it
// survives here.
TEST(CommitJoinedImage, FailureLeavesNoOutputAndTheOldTargetAsItWas)
{
    JoinRun run;
    run.put("GAME.1", swcPart(4, 0x40));
    run.put("GAME.2", swcPart(4, 0x40));
    run.put("GAME.SMC", {'O', 'L', 'D'});
    JoinJob job = run.start("C:\\GAME.1", CopierFamily::swc);
    const JoinResult joined = joinImage(job);
    ASSERT_TRUE(statusOf(joined).ok());
    EXPECT_TRUE(std::filesystem::exists(run.host("CTLX0.TMP"))) << "the parts joined so far, in the work file";

    ASSERT_TRUE(settleAndShow(job, joined).ok());

    EXPECT_NE(joined.outcome, JoinOutcome::joined);
    EXPECT_EQ(readFile(run.host("GAME.SMC")), (std::vector<std::uint8_t>{'O', 'L', 'D'}));
    EXPECT_FALSE(std::filesystem::exists(run.host("CTLX0.TMP")));
    EXPECT_EQ(rowSlice(row + 1, 1, 58), "  Joining Image File Failed !!" + std::string(28, ' '));
}

// The join gives up before a work file exists, so there is nothing to discard, and the commit must
// neither fail over that nor touch the target.
TEST(CommitJoinedImage, GiveUpBeforeTheWorkFileLeavesAnExistingTargetAlone)
{
    JoinRun run;
    run.put("GAME.1", swcPart(4, 0x40));
    run.put("GAME.SMC", {'O', 'L', 'D'});
    JoinJob job = run.start("C:\\GAME.1", CopierFamily::swc);
    const JoinResult joined = joinImage(job);
    ASSERT_TRUE(statusOf(joined).ok());

    ASSERT_TRUE(settleAndShow(job, joined).ok());

    EXPECT_EQ(readFile(run.host("GAME.SMC")), (std::vector<std::uint8_t>{'O', 'L', 'D'}));
    // This row held the longer skip notice. rowText gives the outcome line alone, so the padding
    // has cleared the tail of the notice.
    EXPECT_EQ(rowText(row + 1), "  Joining Image File Failed !!") << "the padded line covers the skip notice";
}

// With multiFile false the join reports that it is not needed and draws nothing, so the outcome
// line stands on the start row itself and not on the one below.
TEST(CommitJoinedImage, SingleImageNeedsNoJoinAndWritesNothing)
{
    JoinRun run;
    run.put("GAME.SMC", swcPart(8, 0x00));
    JoinJob job = run.start("C:\\GAME.SMC", CopierFamily::swc, false, "C:\\OUT.SMC");

    ASSERT_TRUE(settleAndShow(job, joinImage(job)).ok());

    EXPECT_FALSE(std::filesystem::exists(run.host("OUT.SMC")));
    EXPECT_EQ(rowSlice(row, 1, 58), "  This Image File NOT Need to JOIN !!" + std::string(21, ' '));
}

// Both texts are padded to 56 bytes, columns 3 to 58: 18 + 38 for the join that is not needed and
// 16 + 40 for the failure. Big5 characters count as two bytes.
TEST(CommitJoinedImage, ChineseOutcomesArePaddedToTheirWidths)
{
    struct Case {
        const char* label;
        bool multiFile;
        std::string expected;
    };
    const Case cases[] = {
        // 此檔不需要合併  !!
        {"not needed", false, "\xA6\xB9\xC0\xC9\xA4\xA3\xBB\xDD\xADn\xA6X\xA8\xD6  !!" + std::string(38, ' ')},
        // 合併檔案失敗  !!
        {"failure", true, "\xA6X\xA8\xD6\xC0\xC9\xAE\xD7\xA5\xA2\xB1\xD1  !!" + std::string(40, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        JoinRun run;
        run.put("GAME.SMC", swcPart(8, 0x00));
        JoinJob job = run.start("C:\\GAME.SMC", CopierFamily::swc, c.multiFile, "C:\\OUT.SMC");
        job.window.language = Language::chinese;
        // A join that gave up, or one not needed (which draws nothing before its outcome).
        const JoinResult result = c.multiFile ? JoinResult{.outcome = JoinOutcome::gaveUp} : joinImage(job);
        ASSERT_TRUE(settleAndShow(job, result).ok());
        EXPECT_EQ(rowSlice(row, 3, 58), c.expected);
        EXPECT_EQ(clockState().pausesMs, (std::vector<int>{50}));
    }
}

// One column less than the other Chinese outcomes: 12 bytes of Big5, a single blank and two
// exclamation marks are 15, and with 40 blanks the line ends at column 57.
TEST(CommitJoinedImage, ChineseSuccessIs55Bytes)
{
    JoinRun run;
    run.put("SFXA", mgdPart(4, 0xA1));
    run.put("SFXB", mgdPart(4, 0xB2));
    JoinJob job = run.start("C:\\SFXA", CopierFamily::mgd, true, "C:\\SFX.BIN");
    job.window.language = Language::chinese;
    const JoinResult joined = joinImage(job);
    ASSERT_TRUE(statusOf(joined).ok());
    // Taken before the commit, because the outcome line is drawn on the row where the join left
    // the cursor.
    const int outcomeRow = cursorRow();

    ASSERT_TRUE(settleAndShow(job, joined).ok());

    // 合併檔案成功 !!
    EXPECT_EQ(rowSlice(outcomeRow, 3, 57), "\xA6X\xA8\xD6\xC0\xC9\xAE\xD7\xA6\xA8\xA5\x5C !!" + std::string(40, ' '));
    EXPECT_EQ(clockState().pausesMs.back(), 50);
}

// There is no copier header to bring up to date in this family, so the target must equal the parts
// put together, byte for byte.
TEST(CommitJoinedImage, MgdJoinIsRenamedWithoutAHeader)
{
    JoinRun run;
    const auto a = mgdPart(4, 0xA1);
    const auto b = mgdPart(4, 0xB2);
    run.put("SFXA", a);
    run.put("SFXB", b);
    JoinJob job = run.start("C:\\SFXA", CopierFamily::mgd, true, "C:\\SFX.BIN");
    const JoinResult joined = joinImage(job);
    ASSERT_TRUE(statusOf(joined).ok());

    ASSERT_TRUE(settleAndShow(job, joined).ok());

    EXPECT_EQ(readFile(run.host("SFX.BIN")), concatenated({a, b}));
}

TEST(JoinImage, TargetNamedLikeALaterPartIsRefusedAndKept)
{
    // The target is not removed before the join, so GAME.3 is found; it is what the join would
    // replace, so it cannot be read as a part.
    JoinRun run;
    const auto first = swcPart(4, 0x40);
    const auto second = swcPart(4, 0x40);
    const auto third = swcPart(2, 0x00);
    run.put("GAME.1", first);
    run.put("GAME.2", second);
    run.put("GAME.3", third);
    JoinJob job = run.start("C:\\GAME.1", CopierFamily::swc, true, "C:\\GAME.3");

    const JoinResult result = joinImage(job);
    const Status status = statusOf(result);

    // A failure and not a refused set: statusOf lets it through, and the file that is both third
    // part and target keeps its content.
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "TargetFileName is THE SAME with SourceFileName !!");
    EXPECT_EQ(readFile(run.host("GAME.3")), third);
    EXPECT_FALSE(std::filesystem::exists(run.host("CTLX0.TMP")));
}

TEST(CommitJoinedImage, FailedRenameIsReported)
{
    JoinRun run;
    run.put("GAME.1", swcPart(4, 0x40));
    run.put("GAME.2", swcPart(4, 0x00));
    JoinJob job = run.start("C:\\GAME.1", CopierFamily::swc);
    const JoinResult joined = joinImage(job);
    ASSERT_TRUE(statusOf(joined).ok());
    // Set after the join, so the first rename it counts is the commit's, from work file to target.
    setFaultPlan(FaultPlan{FileCall::rename, 1, EACCES});

    const Status status = settleAndShow(job, joined);
    setFaultPlan(std::nullopt);

    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "C:\\CTLX0.TMP -> C:\\GAME.SMC: Permission denied");
    // Although the data were complete, the work file does not stay behind when it cannot get its
    // final name.
    EXPECT_FALSE(std::filesystem::exists(run.host("CTLX0.TMP")));
}

TEST(CommitJoinedImage, FailedHeaderWriteRemovesTheTarget)
{
    JoinRun run;
    run.put("GAME.1", swcPart(4, 0x40));
    run.put("GAME.2", swcPart(4, 0x00));
    JoinJob job = run.start("C:\\GAME.1", CopierFamily::swc);
    const JoinResult joined = joinImage(job);
    ASSERT_TRUE(statusOf(joined).ok());
    // The join's own writes are over by now, so the first write counted is that of the new header.
    // It comes after the rename, which is why the message names the target and the target is what
    // has to be removed.
    setFaultPlan(FaultPlan{FileCall::write, 1, EIO});

    const Status status = settleAndShow(job, joined);
    setFaultPlan(std::nullopt);

    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "C:\\GAME.SMC: Input/output error");
    EXPECT_FALSE(std::filesystem::exists(run.host("GAME.SMC")));
}

// The split's parts, written into the scratch directory of the join that follows.
void splitInto(JoinRun& run, const std::vector<std::uint8_t>& image, CopierFamily family, const std::string& firstPart,
               std::int16_t splitMbit)
{
    // The image goes to the run's own drive C:, so the parts land where the join will look for
    // them. An ASSERT that fails in here ends this helper alone; the calling test goes on.
    run.put("ORIGINAL", image);
    FileHandle source;
    FileHandle target;
    ImageLayout layout = layoutOf(image, family, false);
    ASSERT_TRUE(openFile(source, "C:\\ORIGINAL", OpenMode::read));
    PathPieces pieces = splitPath(firstPart);
    FileSet files;
    SplitJob job{.source = source,
                 .target = target,
                 .layout = layout,
                 .cartridge = run.cartridge,
                 .targetPieces = pieces,
                 .files = files,
                 .sourcePath = "C:\\ORIGINAL",
                 .splitMbit = splitMbit};
    const Status status = splitImage(job);
    // Closed before the status is asserted, as a failed ASSERT returns at once and would skip it.
    letGo(source);
    ASSERT_TRUE(status.ok()) << status.message();
}

// Joining must undo splitting exactly, the copier header of the SWC image included. The sizes
// cover a set with a smaller last part (12 Mbit by 5 gives 5, 5 and 2) as well as equal parts (16
// by 8).
TEST(CommitJoinedImage, SplitThenJoinGivesBackTheImage)
{
    struct Case {
        const char* label;
        CopierFamily family;
        int sizeMbit;
        std::int16_t splitMbit;
        std::string firstPart;
    };
    const Case cases[] = {
        {"SWC family by 5", CopierFamily::swc, 12, 5, "C:\\OUT.1"},
        {"SWC family by 1", CopierFamily::swc, 3, 1, "C:\\OUT"},
        {"MGD family by 5", CopierFamily::mgd, 16, 5, "C:\\SF16A"},
        {"MGD family by 8", CopierFamily::mgd, 16, 8, "C:\\SF16A.BIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        JoinRun run;
        ImageSpec recipe;
        recipe.family = c.family;
        recipe.sizeMbit = c.sizeMbit;
        const auto image = makeImageFile(recipe);
        splitInto(run, image, c.family, c.firstPart, c.splitMbit);
        // The first part's name as the split formed it (an empty SWC extension became ".\xA8").
        const std::string firstPart = c.firstPart == "C:\\OUT" ? "C:\\OUT.\xA8" : c.firstPart;
        // The run was set up before the split, which may have drawn and moved the cursor since.
        // The join starts drawing at the cursor, so the screen is brought back to a fresh start.
        resetScreen();
        moveCursor(3, row);
        JoinJob job = run.start(firstPart, c.family, true, "C:\\BACK.SMC");

        const JoinResult result = joinImage(job);
        const Status joined = statusOf(result);
        ASSERT_TRUE(joined.ok()) << joined.message();
        const Status results = settleAndShow(job, result);
        ASSERT_TRUE(results.ok()) << results.message();

        EXPECT_EQ(result.outcome, JoinOutcome::joined);
        EXPECT_EQ(readFile(run.host("BACK.SMC")), image);
    }
}

}  // namespace
}  // namespace ctlx

namespace ctlx {
namespace {

// Whole sets: the look that only reads finds the parts the join takes, each with where its data
// lie, and the data add up to what the join wrote.
TEST(SurveySet, FindsThePartsTheJoinTakes)
{
    struct Case {
        const char* label;
        CopierFamily family;
        std::vector<std::string> names;
        std::vector<std::vector<std::uint8_t>> parts;
        std::uint8_t romSizeCode;
        // Less than the number of files in two cases: a second SWC part with bit 0x40 clear ends
        // the set before a stale third, and size code 10 gives 8 Mbit, which two MGD parts of 4
        // already fill.
        std::size_t taken;  // the parts the join takes, from the first
    };
    // clang-format off
    const std::vector<Case> cases{
        {"SWC 4+4+2 Mbit", CopierFamily::swc, {"GAME.1", "GAME.2", "GAME.3"},
         {swcPart(4, 0x40), swcPart(4, 0x40), swcPart(2, 0x00)}, 0, 3},
        {"SWC, a stale part after the last", CopierFamily::swc, {"GAME.1", "GAME.2", "GAME.3"},
         {swcPart(4, 0x40), swcPart(4, 0x00), swcPart(4, 0x00)}, 0, 2},
        {"MGD three parts, no fourth", CopierFamily::mgd, {"SFXA", "SFXB", "SFXC"},
         {mgdPart(4, 0xA1), mgdPart(4, 0xB2), mgdPart(2, 0xC3)}, 0, 3},
        {"MGD, the size its header gives reached", CopierFamily::mgd, {"SFXA", "SFXB", "SFXC"},
         {mgdPart(4, 0xA1), mgdPart(4, 0xB2), mgdPart(4, 0xC3)}, 10, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        JoinRun run;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            run.put(c.names[i], c.parts[i]);
        }
        JoinJob job = run.start("C:\\" + c.names.front(), c.family);
        run.cartridge.reading.romSizeCode = c.romSizeCode;
        const ImageLayout firstLayout = run.layout;

        const SetSurvey survey = surveySet("C:\\" + c.names.front(), firstLayout, c.romSizeCode);
        const JoinResult result = joinImage(job);

        ASSERT_EQ(result.outcome, JoinOutcome::joined) << result.status.message();
        EXPECT_EQ(survey.status.message(), "");
        ASSERT_EQ(survey.parts.size(), c.taken);
        std::int64_t data = 0;
        for (std::size_t i = 0; i < c.taken; ++i) {
            EXPECT_EQ(survey.parts[i].name, "C:\\" + c.names[i]);
            // The data of an SWC part start after its header, so the survey's offset is 512 and
            // its byte count leaves the header out. For MGD the offset is 0 and the whole file
            // counts.
            const std::int64_t header = c.family == CopierFamily::swc ? 512 : 0;
            EXPECT_EQ(survey.parts[i].offset, header);
            EXPECT_EQ(survey.parts[i].bytes, static_cast<std::int64_t>(c.parts[i].size()) - header);
            data += survey.parts[i].bytes;
        }
        const Result<std::int64_t> joinedSize = measureFile(job.work);
        ASSERT_TRUE(joinedSize) << joinedSize.status().message();
        // The joined file has a single header however many parts went in: for 4 + 4 + 2 Mbit of
        // SWC data that is 1310720 + 512 = 1311232 bytes.
        EXPECT_EQ(data + (c.family == CopierFamily::swc ? 512 : 0), *joinedSize);
    }
}

// The survey goes from name to name and stops at GAME.2, so GAME.3 does not help although it
// exists. Where joinImage gives up with an ok status over a part that is not found, the survey
// reports it as an error and lists no parts.
TEST(SurveySet, AMissingPartLeavesTheSetShort)
{
    JoinRun run;
    run.put("GAME.1", swcPart(4, 0x40));
    run.put("GAME.3", swcPart(4, 0x00));
    // Called for the layout that it measures into run.layout; the job it returns is not needed,
    // since surveySet works from the name, that layout and the size code.
    run.start("C:\\GAME.1", CopierFamily::swc);

    const SetSurvey survey = surveySet("C:\\GAME.1", run.layout, 0);

    EXPECT_EQ(survey.status.message(), "C:\\GAME.2: not found: a part of the set is missing");
    EXPECT_TRUE(survey.parts.empty());
}

}  // namespace
}  // namespace ctlx
