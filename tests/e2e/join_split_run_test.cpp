// Split and join as a user runs them: the parts on disk, the set put together again, a conversion
// of a multi-part image, and a part asked for on a floppy drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/run_ctlx.h"
#include "support/image_builder.h"

namespace ctlx::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class JoinSplitRun : public ::testing::Test {
protected:
    ScratchDir dir;

    CtlxResult run(std::vector<std::string> args, std::map<std::string, std::string> env = {})
    {
        return runCtlxProgram({dir.path(), std::move(args), {}, std::move(env)});
    }
    std::map<std::string, std::string> snapshot() const { return snapshotFiles(dir.path()); }
};

ImageSpec twelveMbit(CopierFamily family)
{
    ImageSpec recipe;
    recipe.family = family;
    recipe.sizeMbit = 12;
    recipe.romSize = 11;
    return recipe;
}

// A part name whose stepped byte would be a backslash, a slash, a colon or a zero names another
// file elsewhere: the whole set is refused before anything is written, a user's file in the
// directory that name leads to included.
TEST_F(JoinSplitRun, SplitWhoseNameWouldStepIntoAnotherPathIsRefusedWhole)
{
    struct Case {
        const char* label;
        CopierFamily family;
        int sizeMbit;
        std::vector<std::string> args;
        std::string message;
    };
    const std::string cannotHold = ", which a part's name cannot hold\n";
    const Case cases[] = {
        {"MGD: part 28 would be SF\\.BIN", CopierFamily::mgd, 32, {"/S1", "BIG32.MGD", "SFA.BIN"},
         "Cannot name the part after SF[.BIN: its last character would step to \"\\\"" + cannotHold},
        {"SWC: the second part would be DISK/", CopierFamily::swc, 12, {"/S4", "GAME.SWC", "DISK."},
         "Cannot name the part after DISK.: its last character would step to \"/\"" + cannotHold},
        {"SWC: the tenth part would be PART.SW:", CopierFamily::swc, 12, {"/S1", "GAME.SWC", "PART.SW1"},
         "Cannot name the part after PART.SW9: its last character would step to \":\"" + cannotHold},
        {"MGD: the third part would be SF:", CopierFamily::mgd, 12, {"/S4", "BIG32.MGD", "SF8.BIN"},
         "Cannot name the part after SF9.BIN: its last character would step to \":\"" + cannotHold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir caseDir;
        ImageSpec recipe;
        recipe.family = c.family;
        recipe.sizeMbit = c.sizeMbit;
        recipe.romSize = c.sizeMbit == 32 ? 12 : 11;
        writeFile(caseDir / c.args[1], makeImageFile(recipe));
        fs::create_directory(caseDir / "SF");
        writeFile(caseDir / "SF" / ".BIN", Bytes{'u', 's', 'e', 'r'});
        fs::create_directory(caseDir / "DISK");
        writeFile(caseDir / "DISK" / "KEEP", Bytes{'k', 'e', 'e', 'p'});
        const auto before = snapshotFiles(caseDir.path());

        const CtlxResult result = runCtlxProgram({caseDir.path(), c.args, {}, {}});

        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(snapshotFiles(caseDir.path()), before) << "nothing made, nothing changed";
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(caseDir.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected{c.args[1], "DISK", "SF"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }
}

// An MGD set whose last part ends in 9 joins as it was split: the name after it is never looked for.
TEST_F(JoinSplitRun, MgdSetEndingInNineJoinsBack)
{
    const Bytes original = makeImageFile(twelveMbit(CopierFamily::mgd));
    writeFile(dir / "GAME.SMC", original);
    ASSERT_EQ(run({"/S4", "GAME.SMC", "SF7.BIN"}).status, 0);
    EXPECT_TRUE(fs::exists(dir / "SF9.BIN"));
    const CtlxResult join = run({"/J", "SF7.BIN", "BACK.SMC"});
    ASSERT_EQ(join.status, 0) << join.err << join.out;
    EXPECT_EQ(readFile(dir / "BACK.SMC"), original);
}

TEST_F(JoinSplitRun, SplitThenJoinGivesTheImageBackInBothFamilies)
{
    struct Case {
        const char* label;
        CopierFamily family;
        const char* firstPart;
        std::vector<std::string> parts;
        std::uintmax_t partSize;
        const char* memoryLine;
    };
    // The SWC join's figure counts the buffer of the last part's copier header too.
    const Case cases[] = {
        {"SWC family", CopierFamily::swc, "OUT.1", {"OUT.1", "OUT.2", "OUT.3"}, 512 + 4 * 131072, "Memory Used 187 K Bytes"},
        {"MGD family", CopierFamily::mgd, "SF16A", {"SF16A", "SF16B", "SF16C"}, 4 * 131072, "Memory Used 186 K Bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes original = makeImageFile(twelveMbit(c.family));
        writeFile(dir / "GAME.SMC", original);
        const CtlxResult split = run({"/S4", "GAME.SMC", c.firstPart});
        ASSERT_EQ(split.status, 0) << split.err;
        EXPECT_NE(split.out.find("Split Image File Finished !!"), std::string::npos) << split.out;
        for (const std::string& part : c.parts) {
            EXPECT_EQ(fs::file_size(dir / part), c.partSize) << part;
        }
        const CtlxResult join = run({"/J", c.firstPart, "JOINED.SMC"});
        ASSERT_EQ(join.status, 0) << join.err;
        EXPECT_NE(join.out.find("Joining Image File Success !!"), std::string::npos) << join.out;
        EXPECT_EQ(readFile(dir / "JOINED.SMC"), original);
        EXPECT_NE(join.out.find(c.memoryLine), std::string::npos) << join.out;
        for (const std::string& part : c.parts) {
            fs::remove(dir / part);
        }
    }
}

TEST_F(JoinSplitRun, ConversionOfAMultiPartImageJoinsFirst)
{
    const Bytes original = makeImageFile(twelveMbit(CopierFamily::swc));
    writeFile(dir / "GAME.SMC", original);
    ASSERT_EQ(run({"/S4", "GAME.SMC", "PART.1"}).status, 0);
    const CtlxResult convert = run({"/C", "PART.1", "GAME.MGD"});
    ASSERT_EQ(convert.status, 0) << convert.err;
    EXPECT_NE(convert.out.find("Converting Image File : SWC FORMAT ===> MGD FORMAT !!"), std::string::npos);
    EXPECT_EQ(readFile(dir / "GAME.MGD"), Bytes(original.begin() + 512, original.end()));
    EXPECT_FALSE(fs::exists(dir / "brenwick.sfc"));
}

TEST_F(JoinSplitRun, JoinOfASingleImageWritesNothing)
{
    writeFile(dir / "GAME.SMC", makeImageFile({}));
    writeFile(dir / "KEEP.SMC", {5, 5});
    const CtlxResult result = run({"/J", "GAME.SMC", "KEEP.SMC"});
    EXPECT_EQ(result.status, 1) << "no join was done";
    EXPECT_NE(result.out.find("This Image File NOT Need to JOIN !!"), std::string::npos) << result.out;
    EXPECT_EQ(readFile(dir / "KEEP.SMC"), (Bytes{5, 5}));
}

TEST_F(JoinSplitRun, MissingLaterPartLeavesNoOutputAndSaysSo)
{
    writeFile(dir / "GAME.SMC", makeImageFile(twelveMbit(CopierFamily::swc)));
    ASSERT_EQ(run({"/S4", "GAME.SMC", "PART.1"}).status, 0);
    fs::remove(dir / "PART.3");
    writeFile(dir / "OLD.SMC", {4, 4});
    for (const char* target : {"JOINED.SMC", "OLD.SMC"}) {
        SCOPED_TRACE(target);
        const auto before = snapshot();
        const CtlxResult result = run({"/J", "PART.1", target});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.out.find("Joining Image File Failed !!"), std::string::npos);
        EXPECT_EQ(snapshot(), before) << "nothing new, nothing gone, nothing changed";
    }
}

TEST_F(JoinSplitRun, PartMissingOnAFloppyIsAskedForThenGivenUp)
{
    fs::create_directory(dir / "floppy");
    writeFile(dir / "floppy" / "GAME.SMC", makeImageFile(twelveMbit(CopierFamily::swc)));
    ASSERT_EQ(run({"/S4", "floppy/GAME.SMC", "floppy/PART.1"}).status, 0);
    fs::remove(dir / "floppy" / "PART.2");
    const auto before = snapshot();
    const CtlxResult result = run({"/J", "A:PART.1", "JOINED.SMC"}, {{"CTLX_DRIVE_A", (dir / "floppy").string()}});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.out.find("Joining Image File Failed !!"), std::string::npos);
    // The first part had already been copied when the prompts began; that copy is gone again.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(JoinSplitRun, ATargetThatIsAPartOfTheSetIsRefusedAndKept)
{
    ImageSpec recipe = twelveMbit(CopierFamily::swc);
    recipe.copierFlags = 0x40;
    writeFile(dir / "GAME.1", makeImageFile(recipe));
    // Named like the second part, the target would be read as a part and then replaced by the join.
    writeFile(dir / "GAME.2", makeImageFile(twelveMbit(CopierFamily::swc)));
    const auto before = snapshot();
    const CtlxResult result = run({"/J", "GAME.1", "GAME.2"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("TargetFileName is THE SAME with SourceFileName !!"), std::string::npos) << result.err;
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace ctlx::testing
