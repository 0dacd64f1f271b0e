// Conversions as a user runs them: the bytes of the target, the refusals, and what happens to an
// existing file of the target's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_ctlx.h"
#include "support/image_builder.h"

namespace ctlx::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Builds the SWC file a test expects without calling the program: a 512-byte header, then the data
// unchanged. Comparing whole files against it therefore checks the header bytes as well as the
// image.
Bytes swcFile(const Bytes& data, std::uint8_t flags)
{
    // Zero-filled, so each header byte not set below is expected to be zero in the program's
    // output.
    Bytes file(512 + data.size(), 0);
    // Sixteen units per 131072 bytes, stored low byte first. For 4 Mbit, 524288 / 131072 = 4 and 4
    // * 16 = 64, giving 0x40 and 0x00. The division drops a remainder, so data must be a whole
    // number of 131072-byte blocks.
    const unsigned units = static_cast<unsigned>(data.size() / 131072) * 16;
    file[0] = static_cast<std::uint8_t>(units & 0xFF);
    file[1] = static_cast<std::uint8_t>(units >> 8);
    file[2] = flags;
    file[8] = 0xAA;
    file[9] = 0xBB;
    file[10] = 0x04;
    std::copy(data.begin(), data.end(), file.begin() + 512);
    return file;
}

// Counts the entries directly in the directory, subdirectories included, without descending into
// them.
size_t filesIn(const fs::path& dir)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}));
}

// GoogleTest constructs the fixture anew for each test, so every test starts with its own scratch
// directory, while runs within one test share it.
class ConvertRun : public ::testing::Test {
protected:
    ScratchDir dir;

    CtlxResult run(std::vector<std::string> args) { return runCtlxProgram({dir.path(), std::move(args), {}, {}}); }
};

TEST_F(ConvertRun, EachVariantWritesTheOtherFamilysBytes)
{
    ImageSpec normal;
    normal.sizeMbit = 4;
    normal.romSize = 9;
    normal.romType = 2;
    // Copied only after the size and type are set, so both images share them and differ just in
    // header place and map mode.
    ImageSpec lockRom = normal;
    lockRom.headerAt = HeaderAt::high;
    lockRom.mapMode = 0x21;
    const Bytes normalData = makeImageData(normal);
    const Bytes lockRomData = makeImageData(lockRom);

    struct Case {
        const char* label;
        Bytes source;
        Bytes expected;
    };
    // Each layout is converted in both directions, with source and expected bytes swapped between
    // the two rows.
    const Case cases[] = {
        {"MGD normal to SWC", normalData, swcFile(normalData, 0x20)},
        {"SWC normal to MGD", swcFile(normalData, 0x20), normalData},
        {"MGD LOCK ROM to SWC", toMgdLockRomOrder(lockRomData), swcFile(lockRomData, 0x30)},
        {"SWC LOCK ROM to MGD", swcFile(lockRomData, 0x30), toMgdLockRomOrder(lockRomData)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(dir / "SOURCE.IMG", c.source);
        // The target name is reused, so from the second case on the run also has to replace the
        // file left by the case before.
        const CtlxResult result = run({"/C", "SOURCE.IMG", "TARGET.IMG"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(readFile(dir / "TARGET.IMG"), c.expected);
        EXPECT_EQ(readFile(dir / "SOURCE.IMG"), c.source);
        EXPECT_NE(result.out.find("(100%)"), std::string::npos);
        // Source and target only; a leftover temporary file would make it three.
        EXPECT_EQ(filesIn(dir.path()), 2u);
    }
}

TEST_F(ConvertRun, RoundTripGivesTheOriginalBack)
{
    ImageSpec recipe;
    recipe.headerAt = HeaderAt::high;
    recipe.mapMode = 0x31;
    const Bytes original = toMgdLockRomOrder(makeImageData(recipe));
    writeFile(dir / "GAME.MGD", original);
    ASSERT_EQ(run({"/C", "GAME.MGD", "GAME.SMC"}).status, 0);
    // Reads what the first run wrote and writes to a third name, so the comparison below can't be
    // met by the untouched GAME.MGD.
    ASSERT_EQ(run({"/C", "GAME.SMC", "BACK.MGD"}).status, 0);
    EXPECT_EQ(readFile(dir / "BACK.MGD"), original);
}

TEST_F(ConvertRun, DoubtfulReadingIsConvertedOnlyWhenForced)
{
    // Plausible sizes but an illegal map mode, no maker and a failed checksum: 55 points.
    ImageSpec recipe;
    recipe.mapMode = 0x80;
    recipe.maker = 0x00;
    recipe.validChecksum = false;
    writeFile(dir / "NOISE.BIN", makeImageFile(recipe));
    writeFile(dir / "KEEP.SMC", {1, 2, 3});

    const CtlxResult refused = run({"/C", "NOISE.BIN", "KEEP.SMC"});
    EXPECT_EQ(refused.status, 1) << "the conversion asked for was not done";
    EXPECT_NE(refused.out.find("Are You SURE this is the IMAGE File for SFC or SNES ??"), std::string::npos);
    EXPECT_EQ(refused.out.find("Converting"), std::string::npos);
    // The existing file is untouched and no temporary file is left behind.
    EXPECT_EQ(readFile(dir / "KEEP.SMC"), (Bytes{1, 2, 3}));
    EXPECT_EQ(filesIn(dir.path()), 2u);

    // The same refusal with no file of the target's name: none may be created.
    const CtlxResult refusedNew = run({"/C", "NOISE.BIN", "NEW.SMC"});
    EXPECT_EQ(refusedNew.status, 1);
    EXPECT_FALSE(fs::exists(dir / "NEW.SMC"));

    const CtlxResult forced = run({"/F", "NOISE.BIN", "KEEP.SMC"});
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(forced.out.find("Are You SURE"), std::string::npos);
    // Header plus 8 Mbit: 512 + 8 * 131072 = 1049088 bytes, which the three-byte file from before
    // can't match.
    EXPECT_EQ(fs::file_size(dir / "KEEP.SMC"), 512u + 8u * 131072u);
    EXPECT_EQ(filesIn(dir.path()), 2u);
}

TEST_F(ConvertRun, CompletedConversionReplacesAnExistingTarget)
{
    writeFile(dir / "GAME.MGD", makeImageFile({}));
    // One byte long, so the size check below tells a replaced file from an untouched one.
    writeFile(dir / "game.smc", {9});
    ASSERT_EQ(run({"/C", "GAME.MGD", "GAME.SMC"}).status, 0);
    // The existing file is found whatever its case and replaced, not joined by a second one.
    EXPECT_EQ(fs::file_size(dir / "game.smc"), 512u + 8u * 131072u);
    EXPECT_EQ(filesIn(dir.path()), 2u);
}

TEST_F(ConvertRun, ExistingTargetThatIsADirectoryIsRefused)
{
    writeFile(dir / "GAME.MGD", makeImageFile({}));
    fs::create_directory(dir / "OUT.SMC");
    const CtlxResult result = run({"/C", "GAME.MGD", "OUT.SMC"});
    EXPECT_EQ(result.status, 1);
    // The whole error stream is compared, so any additional message fails the test too.
    EXPECT_EQ(result.err, "Target File Open Error!!: OUT.SMC: Is a directory\n");
    EXPECT_TRUE(fs::is_directory(dir / "OUT.SMC"));
    // The directory OUT.SMC counts as an entry beside GAME.MGD.
    EXPECT_EQ(filesIn(dir.path()), 2u);
}

}  // namespace
}  // namespace ctlx::testing
