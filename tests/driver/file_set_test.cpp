// Source resolution, the same-name check, the opens of each command and the work path.
#include "driver/driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/image_builder.h"

namespace ctlx {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

class FileSet : public ::testing::Test {
protected:
    ScratchDir dir;
    fs::path previous = fs::current_path();

    void SetUp() override { fs::current_path(dir.path()); }
    void TearDown() override { fs::current_path(previous); }

    static void touch(const std::string& name) { testing::writeFile(name, {0x42}); }

    static RunState runWith(std::vector<std::string> args)
    {
        RunState run;
        args.insert(args.begin(), "CTLX");
        run.args = args;
        run.argCount = static_cast<int>(args.size());
        return run;
    }
};

TEST_F(FileSet, ResolveSourceNameFindsTheFirstMatchOrKeepsTheWord)
{
    touch("game2.smc");
    touch("game1.smc");
    touch("other.bin");
    fs::create_directory("ROMS");
    touch("ROMS/zelda.smc");
    struct Case {
        const char* label;
        const char* word;
        const char* expected;
    };
    const Case cases[] = {
        {"wildcard takes the first in sorted order", "GAME?.SMC", "GAME1.SMC"},
        {"plain name comes back as the file system reports it", "GAME2.SMC", "GAME2.SMC"},
        {"star is the first file of the directory", "*", "GAME1.SMC"},
        {"dot is the first file of the directory", ".", "GAME1.SMC"},
        {"directory is kept", "ROMS\\ZELDA.SMC", "ROMS\\ZELDA.SMC"},
        {"directory wildcard", "ROMS/*.SMC", "ROMS/ZELDA.SMC"},
        {"no match stays as typed", "NOTHERE.SMC", "NOTHERE.SMC"},
        {"wildcard without match stays as typed", "*.SWC", "*.SWC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(resolveSourceName(c.word), c.expected);
    }
}

TEST_F(FileSet, ResolveSourceNameInAnEmptyDirectoryGivesNoFileHere)
{
    fs::create_directory("SUB");
    EXPECT_EQ(resolveSourceName("*"), "No File Here");
    EXPECT_EQ(resolveSourceName("."), "No File Here");
}

TEST_F(FileSet, TargetIsSourceRecognisesOtherSpellingsOfOneFile)
{
    touch("GAME.SMC");
    fs::create_hard_link("GAME.SMC", "HARD.SMC");
    fs::create_directory("SUB");
    EXPECT_TRUE(targetIsSource("GAME.SMC", "GAME.SMC"));
    EXPECT_TRUE(targetIsSource("GAME.SMC", "./GAME.SMC"));
    EXPECT_TRUE(targetIsSource("GAME.SMC", "SUB/../GAME.SMC"));
    EXPECT_TRUE(targetIsSource("GAME.SMC", (dir.path() / "GAME.SMC").string()));
    EXPECT_TRUE(targetIsSource("GAME.SMC", "HARD.SMC"));
    EXPECT_FALSE(targetIsSource("GAME.SMC", "OUT.SMC"));
    // Neither exists: only the text decides.
    EXPECT_TRUE(targetIsSource("NEW.SMC", "NEW.SMC"));
    EXPECT_FALSE(targetIsSource("NEW.SMC", "./NEW.SMC"));
}

TEST_F(FileSet, SplitRunNamesFormsTheWorkPathInTheTargetsDirectory)
{
    struct Case {
        const char* target;
        const char* workPath;
    };
    const Case cases[] = {
        {"D:\\OUT\\GAME.SWC", "D:\\OUT\\brenwick.sfc"},
        {"GAME.SWC", "brenwick.sfc"},
        {"OUT/PARTS/GAME.1", "OUT/PARTS/brenwick.sfc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        RunState run = runWith({"/C", "SRC.SMC", c.target});
        run.sourcePath = "SRC.SMC";
        splitRunNames(run);
        EXPECT_EQ(run.workPath, c.workPath);
        EXPECT_EQ(run.sourcePieces.name, "SRC");
        EXPECT_EQ(run.sourcePieces.ext, ".SMC");
    }
    RunState oneName = runWith({"SRC.SMC"});
    splitRunNames(oneName);
    EXPECT_EQ(oneName.workPath, "");
}

TEST_F(FileSet, OpenForConvertWritesToATemporaryFileUntilCommitted)
{
    touch("SRC.SMC");
    testing::writeFile("OUT.SMC", {7, 7, 7});
    RunState run = runWith({"/C", "SRC.SMC", "OUT.SMC"});
    run.sourcePath = "SRC.SMC";
    ASSERT_EQ(openForConvert(run), OpenFailure::none);
    ASSERT_FALSE(run.targetTempPath.empty());
    const std::uint8_t bytes[] = {1, 2};
    ASSERT_TRUE(writeAll(run.target, bytes));
    EXPECT_EQ(testing::readFile("OUT.SMC"), (std::vector<std::uint8_t>{7, 7, 7}));
    ASSERT_TRUE(commitTarget(run));
    EXPECT_EQ(testing::readFile("OUT.SMC"), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator{}), 2);
}

TEST_F(FileSet, DiscardedConversionLeavesTheOldTargetAndNoTemporaryFile)
{
    touch("SRC.SMC");
    testing::writeFile("OUT.SMC", {7, 7, 7});
    RunState run = runWith({"/C", "SRC.SMC", "OUT.SMC"});
    run.sourcePath = "SRC.SMC";
    ASSERT_EQ(openForConvert(run), OpenFailure::none);
    discardTemporaryTarget(run);
    EXPECT_EQ(testing::readFile("OUT.SMC"), (std::vector<std::uint8_t>{7, 7, 7}));
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator{}), 2);
}

TEST_F(FileSet, OpenForConvertRefusesATargetThatIsADirectory)
{
    touch("SRC.SMC");
    fs::create_directory("OUT.SMC");
    RunState run = runWith({"/C", "SRC.SMC", "OUT.SMC"});
    run.sourcePath = "SRC.SMC";
    EXPECT_EQ(openForConvert(run), OpenFailure::target);
    EXPECT_EQ(lastErrorText(), "Is a directory");
}

TEST_F(FileSet, OpenForSplitLeavesAnExistingTargetUntouched)
{
    touch("SRC.SMC");
    testing::writeFile("OUT.1", {9, 9});
    RunState run = runWith({"/S4", "SRC.SMC", "OUT.1"});
    run.sourcePath = "SRC.SMC";
    EXPECT_EQ(openForSplit(run), OpenFailure::none);
    EXPECT_EQ(testing::readFile("OUT.1"), (std::vector<std::uint8_t>{9, 9}));

    RunState fresh = runWith({"/S4", "SRC.SMC", "NEW.1"});
    fresh.sourcePath = "SRC.SMC";
    EXPECT_EQ(openForSplit(fresh), OpenFailure::none);
    EXPECT_FALSE(fs::exists("NEW.1"));
}

TEST_F(FileSet, OpenOneNameSourceOpensForReadingAndWriting)
{
    touch("game.smc");
    RunState run = runWith({"/N", "GAME.SMC"});
    run.cardNameMode = true;
    run.argCount = 2;
    ASSERT_TRUE(openOneNameSource(run));
    EXPECT_EQ(run.sourcePath, "GAME.SMC");
    EXPECT_EQ(run.sourcePieces.name, "GAME");
    const std::uint8_t byte[] = {0x43};
    EXPECT_TRUE(writeAll(run.source, byte));
    closeFile(run.source);
    EXPECT_EQ(testing::readFile("game.smc"), (std::vector<std::uint8_t>{0x43}));
}

}  // namespace
}  // namespace ctlx
