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

// GoogleTest builds a new fixture for each test, so each one starts with a directory of its own.
// Within a test the runs share it, which lets a join read what a split wrote.
class JoinSplitRun : public ::testing::Test {
protected:
    ScratchDir dir;

    CtlxResult run(std::vector<std::string> args, std::map<std::string, std::string> env = {})
    {
        return runCtlxProgram({dir.path(), std::move(args), {}, std::move(env)});
    }
    std::map<std::string, std::string> snapshot() const { return snapshotFiles(dir.path()); }
};

// 12 Mbit is no power of two, so the size code is that of the next step, 11 for 16 Mbit. Cut by
// /S4 it gives three equal parts, and a join has to accept the set though it holds less than its
// header gives.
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
        // The second word is also the name under which the source image is written.
        std::vector<std::string> args;
        std::string message;
    };
    const std::string cannotHold = ", which a part's name cannot hold\n";
    // The MGD family steps the character before the extension, the SWC family the last one of the
    // whole name. From A the 28th part is 0x41 + 27 = 0x5C, a backslash. A dot (0x2E) steps to a
    // slash (0x2F), and 9 (0x39) steps to a colon (0x3A), reached at the tenth part from 1 and at
    // the third from 8.
    const Case cases[] = {
        {"MGD: part 28 would be SF\\.BIN",
         CopierFamily::mgd,
         32,
         {"/S1", "BIG32.MGD", "SFA.BIN"},
         "Cannot name the part after SF[.BIN: its last character would step to \"\\\"" + cannotHold},
        {"SWC: the second part would be DISK/",
         CopierFamily::swc,
         12,
         {"/S4", "GAME.SWC", "DISK."},
         "Cannot name the part after DISK.: its last character would step to \"/\"" + cannotHold},
        {"SWC: the tenth part would be PART.SW:",
         CopierFamily::swc,
         12,
         {"/S1", "GAME.SWC", "PART.SW1"},
         "Cannot name the part after PART.SW9: its last character would step to \":\"" + cannotHold},
        {"MGD: the third part would be SF:",
         CopierFamily::mgd,
         12,
         {"/S4", "BIG32.MGD", "SF8.BIN"},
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
        // Where a backslash separates directories, the name SF\.BIN leads to this file, which must
        // keep its bytes.
        fs::create_directory(caseDir / "SF");
        writeFile(caseDir / "SF" / ".BIN", Bytes{'u', 's', 'e', 'r'});
        // The part name DISK/ would lead to this directory, so it exists already and holds a file.
        fs::create_directory(caseDir / "DISK");
        writeFile(caseDir / "DISK" / "KEEP", Bytes{'k', 'e', 'e', 'p'});
        const auto before = snapshotFiles(caseDir.path());

        const CtlxResult result = runCtlxProgram({caseDir.path(), c.args, {}, {}});

        EXPECT_EQ(result.status, 1);
        // The whole of standard error is compared, so no second message may follow.
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(snapshotFiles(caseDir.path()), before) << "nothing made, nothing changed";
        std::vector<std::string> names;
        // The names at the top level are listed as well, directories included, so that an entry
        // made beside the image would show.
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
    // Three parts of 4 Mbit: SF7, SF8 and SF9. The name after SF9 would need a colon, so the join
    // has to end there without asking for it.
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
        // A part of 4 Mbit is 524288 bytes. In the SWC family each part has a copier header of its
        // own, which makes 524800.
        std::uintmax_t partSize;
        const char* memoryLine;
    };
    // The SWC join's figure counts the buffer of the last part's copier header too.
    const Case cases[] = {
        {"SWC family",
         CopierFamily::swc,
         "OUT.1",
         {"OUT.1", "OUT.2", "OUT.3"},
         512 + 4 * 131072,
         "Memory Used 187 K Bytes"},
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
        // The join is given the first part alone and finds the others by stepping its name, just
        // as the split made them.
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
    // A normal image has the same block order in both families, so the MGD file is the original
    // less its 512-byte copier header, without the headers of the later parts.
    EXPECT_EQ(readFile(dir / "GAME.MGD"), Bytes(original.begin() + 512, original.end()));
    EXPECT_FALSE(fs::exists(dir / "brenwick.sfc"));
}

TEST_F(JoinSplitRun, JoinOfASingleImageWritesNothing)
{
    writeFile(dir / "GAME.SMC", makeImageFile({}));
    // The target exists beforehand with two bytes of its own, so a run that opened it for writing
    // before it refused would be caught.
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
    // The first two parts can still be read, so the failure comes in the middle of the set and not
    // at its start.
    fs::remove(dir / "PART.3");
    writeFile(dir / "OLD.SMC", {4, 4});
    // One target is new and one is there already. The failed join must leave no half-written file
    // under the first name and must not touch the bytes under the second.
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
    // Taken after PART.2 is gone, so that the comparison at the end shows just what the join did.
    const auto before = snapshot();
    // The environment variable makes a directory stand for drive A:, so the part is missed on a
    // floppy without any such drive.
    const CtlxResult result = run({"/J", "A:PART.1", "JOINED.SMC"}, {{"CTLX_DRIVE_A", (dir / "floppy").string()}});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.out.find("Joining Image File Failed !!"), std::string::npos);
    // The first part had already been copied when the prompts began; that copy is gone again.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(JoinSplitRun, ATargetThatIsAPartOfTheSetIsRefusedAndKept)
{
    ImageSpec recipe = twelveMbit(CopierFamily::swc);
    // With this flag the first image counts as a part with another to follow, so GAME.2, the
    // target, belongs to the set that is read.
    recipe.copierFlags = 0x40;
    writeFile(dir / "GAME.1", makeImageFile(recipe));
    // Named like the second part, the target would be read as a part and then replaced by the join.
    writeFile(dir / "GAME.2", makeImageFile(twelveMbit(CopierFamily::swc)));
    const auto before = snapshot();
    const CtlxResult result = run({"/J", "GAME.1", "GAME.2"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.out.find("TargetFileName is THE SAME with SourceFileName !!\n"), std::string::npos) << result.out;
    // Standard error is compared whole, and it names the source, not the target.
    EXPECT_EQ(result.err,
              "GAME.1: the run would write a file it reads (the source, or a part of its set); nothing written\n");
    EXPECT_EQ(snapshot(), before);
}

// The image of a recipe as its family's copier stores it: an MGD-family LOCK ROM image with its odd
// blocks first, then any tail of whole blocks past the last whole Mbit.
Bytes storedImage(const ImageSpec& recipe, std::size_t tailBlocks)
{
    Bytes file = makeImageFile(recipe);
    // The low bit of the map mode tells a LOCK ROM image: 0x21 has it set.
    if (recipe.family == CopierFamily::mgd && (recipe.mapMode & 0x01) != 0) {
        // Built again from the bare data, which loses nothing because an MGD image has no copier
        // header.
        file = toMgdLockRomOrder(makeImageData(recipe));
    }
    // Each tail block has its own filler, 0xE1, 0xE2 and so on, so a lost, doubled or swapped
    // block changes the file.
    for (std::size_t block = 0; block < tailBlocks; ++block) {
        file.insert(file.end(), image::blockBytes, static_cast<std::uint8_t>(0xE1 + block));
    }
    return file;
}

ImageSpec roundTripImage(CopierFamily family, bool lockRom)
{
    ImageSpec recipe;
    recipe.family = family;
    recipe.sizeMbit = 8;
    recipe.romSize = 10;
    // All of these fields must agree for a round trip to give equal bytes. The way back to SWC
    // writes a new copier header, and the original can match it only if it carries the same flags.
    if (lockRom) {
        recipe.mapMode = 0x21;
        recipe.headerAt = HeaderAt::high;
        recipe.copierFlags = 0x10;  // as the conversion writes a LOCK ROM image's copier header
    }
    return recipe;
}

TEST_F(JoinSplitRun, RoundTripsGiveTheOriginalBytesAlsoWithATail)
{
    // Whole blocks past the last whole Mbit were once dropped by /C and by the split's last part.
    struct Case {
        const char* label;
        CopierFamily family;
        bool lockRom;
        std::size_t tailBlocks;
    };
    // Two families, two mappings and a tail of no or three blocks make eight cases.
    std::vector<Case> cases;
    for (const CopierFamily family : {CopierFamily::swc, CopierFamily::mgd}) {
        for (const bool lockRom : {false, true}) {
            for (const std::size_t tail : {std::size_t{0}, std::size_t{3}}) {
                cases.push_back({"", family, lockRom, tail});
            }
        }
    }
    for (const Case& c : cases) {
        const bool swc = c.family == CopierFamily::swc;
        const std::string label = std::string(swc ? "SWC" : "MGD") + (c.lockRom ? " LOCK ROM" : " normal") +
                                  (c.tailBlocks != 0 ? " with a tail" : " of whole Mbit");
        SCOPED_TRACE(label);
        const Bytes original = storedImage(roundTripImage(c.family, c.lockRom), c.tailBlocks);
        const std::string name = swc ? "GAME.SWC" : "GAME.MGD";
        const std::string other = swc ? "OTHER.MGD" : "OTHER.SWC";
        const std::string back = swc ? "BACK.SWC" : "BACK.MGD";
        writeFile(dir / name, original);

        const CtlxResult there = run({"/C", name, other});
        ASSERT_EQ(there.status, 0) << there.err << there.out;
        // The conversion adds or removes one copier header and must keep the tail. 8 Mbit with
        // three tail blocks is 1048576 + 98304 = 1146880 bytes as MGD and 1147392 as SWC.
        const std::uintmax_t expectedOther = original.size() + (swc ? 0 : 512) - (swc ? 512 : 0);
        EXPECT_EQ(fs::file_size(dir / other), expectedOther);
        const CtlxResult again = run({"/C", other, back});
        ASSERT_EQ(again.status, 0) << again.err << again.out;
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both files of more than a
        // million bytes on a failure.
        EXPECT_TRUE(readFile(dir / back) == original) << "/C there and back";

        // 8 Mbit in parts of 2 gives four, so the last name is three steps on: from PART.1 to
        // PART.4 and from SF8A to SF8D.
        const std::string firstPart = swc ? "PART.1" : "SF8A";
        const CtlxResult split = run({"/S2", name, firstPart});
        ASSERT_EQ(split.status, 0) << split.err << split.out;
        const std::string lastPart = swc ? "PART.4" : "SF8D";
        // The tail makes no part of its own. With three blocks the last part holds 262144 + 98304
        // = 360448 bytes, and 512 more in the SWC family.
        EXPECT_EQ(fs::file_size(dir / lastPart),
                  (swc ? 512 : 0) + 2 * image::mbitBytes + c.tailBlocks * image::blockBytes)
            << "the last part carries the tail";
        const CtlxResult join = run({"/J", firstPart, "JOINED.BIN"});
        ASSERT_EQ(join.status, 0) << join.err << join.out;
        EXPECT_TRUE(readFile(dir / "JOINED.BIN") == original) << "/S2 then /J";
        // The cases of a family share their file names, so the directory is emptied to keep one
        // case from reading what another left.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
    }
}

// One file of a case: either bytes of its own or a link. As linkTo has a default, a row for a
// plain file gives just the name and the bytes.
struct SetFile {
    std::string name;
    Bytes bytes;           // empty with a link: see below
    std::string linkTo{};  // a hard link to a file made before it, or a symbolic link to a device
};

// One set of files and one run over it: what the run must say, and whether it leaves the directory
// as it found it.
struct SetCase {
    std::string label;
    std::vector<SetFile> files;
    std::vector<std::string> args;
    // 0 for a run that succeeded, 1 for a set that was refused.
    int status;
    std::string screen;  // text the final screen must hold
    std::string error;   // text standard error must hold (empty: none asked for)
    bool unchanged;      // nothing new, nothing gone, nothing changed
};

// The first parts of an 8 Mbit image (its header giving 8 Mbit) cut into 2 Mbit parts.
std::vector<Bytes> partsOf(CopierFamily family, int partMbit, int sizeMbit = 8, std::uint8_t romSize = 10)
{
    // The image is built as bare data whatever family is asked for. The parts of both families
    // thus carry the same data and differ by the copier headers added below.
    ImageSpec recipe;
    recipe.family = CopierFamily::mgd;
    recipe.sizeMbit = sizeMbit;
    recipe.romSize = romSize;
    const Bytes data = makeImageData(recipe);
    std::vector<Bytes> parts;
    const std::size_t partBytes = static_cast<std::size_t>(partMbit) * image::mbitBytes;
    for (std::size_t from = 0; from < data.size(); from += partBytes) {
        // The last part may be shorter: 10 Mbit in parts of 4 gives 4, 4 and 2.
        const std::size_t length = std::min(partBytes, data.size() - from);
        Bytes part;
        if (family == CopierFamily::swc) {
            part.assign(512, 0);
            // The size goes into the first two bytes of the header, low byte first, counted in
            // units of 8 KiB, 16 to the Mbit. A part of 2 Mbit gives 32 and one of 4 Mbit gives
            // 64.
            const unsigned units = static_cast<unsigned>(length / image::mbitBytes) * 16;
            part[0] = static_cast<std::uint8_t>(units & 0xFF);
            part[1] = static_cast<std::uint8_t>(units >> 8);
            // The second argument says whether another part follows, which holds for each part but
            // the last. An SWC join learns from it where the set ends.
            markSwcHeader(part, from + length < data.size());
        }
        part.insert(part.end(), data.begin() + static_cast<std::ptrdiff_t>(from),
                    data.begin() + static_cast<std::ptrdiff_t>(from + length));
        parts.push_back(part);
    }
    return parts;
}

// Takes the bytes by value, so the caller's part stays whole for the other cases. At 200000 bytes
// neither family keeps whole blocks: six blocks are 196608, and the rest is no full block with or
// without the 512-byte header.
Bytes cutTo(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

std::vector<SetCase> setCases()
{
    // Four parts of 2 Mbit. With SWC parts 2 and 4 swapped, the second file read carries the mark
    // of the last part, so the join ends at 2 + 2 = 4 of 8 Mbit.
    const auto swc = partsOf(CopierFamily::swc, 2);
    // MGD parts carry no mark, so the set ends at the first name that is not there. Without SF8C
    // it is 4 Mbit long, and just the size in the internal header shows the gap.
    const auto mgd = partsOf(CopierFamily::mgd, 2);
    // Parts of 4, 4 and 2 Mbit under a header that gives 16. Swapping the last two puts the short
    // part second: SWC stops there at 4 + 2 = 6 Mbit.
    const auto swc10 = partsOf(CopierFamily::swc, 4, 10, 11);
    // With the same swap the MGD join sees a short part that another one follows, which is refused
    // for that reason and not for the total.
    const auto mgd10 = partsOf(CopierFamily::mgd, 4, 10, 11);
    const std::string failed = "Joining Image File Failed !!";
    const std::string success = "Joining Image File Success !!";
    // Its header asks for more than the file holds, as that of a first part does. GSUADD follows
    // GSUADC by name, so the two are tried as a set and refused at 2 + 2 = 4 of 8 Mbit.
    ImageSpec homebrew;  // 2 Mbit whose header claims 8 Mbit
    homebrew.sizeMbit = 2;
    homebrew.romSize = 10;
    ImageSpec otherHomebrew = homebrew;
    otherHomebrew.name = "ANOTHER PROGRAM";
    // The header agrees with the file's size, so nothing is missing and GAME.SFC is left alone,
    // though its name is the next one after GAMD.SFC.
    ImageSpec valid2;  // a valid 2 Mbit image (size code 8)
    valid2.sizeMbit = 2;
    valid2.romSize = 8;
    ImageSpec unrelated8;
    unrelated8.name = "UNRELATED GAME";
    ImageSpec swcLone = valid2;
    swcLone.family = CopierFamily::swc;
    // The header says that another part follows, so GAMD.SX is taken as that part even though the
    // image is complete. It is refused for being larger than the first.
    swcLone.copierFlags = 0x40;
    ImageSpec swcUnrelated = unrelated8;
    swcUnrelated.family = CopierFamily::swc;
    // clang-format off
    return {
        {"SWC part cut to 200,000 bytes", {{"PART.1", swc[0]}, {"PART.2", cutTo(swc[1], 200000)}, {"PART.3", swc[2]}, {"PART.4", swc[3]}},
         {"/J", "PART.1", "OUT.SMC"}, 1, failed, "PART.2: does not hold a whole number of 32 KiB blocks after its copier header (200000 bytes)", true},
        {"MGD part cut to 200,000 bytes", {{"SF8A", mgd[0]}, {"SF8B", cutTo(mgd[1], 200000)}, {"SF8C", mgd[2]}, {"SF8D", mgd[3]}},
         {"/J", "SF8A", "OUT.SMC"}, 1, failed, "SF8B: does not hold a whole number of 32 KiB blocks (200000 bytes)", true},
        {"MGD set with its third part missing", {{"SF8A", mgd[0]}, {"SF8B", mgd[1]}, {"SF8D", mgd[3]}},
         {"/J", "SF8A", "OUT.SMC"}, 1, failed, "SF8A: the joined set holds 4 Mbit of the 8 Mbit that its internal header gives", true},
        {"SWC set with its third part missing", {{"PART.1", swc[0]}, {"PART.2", swc[1]}, {"PART.4", swc[3]}},
         {"/J", "PART.1", "OUT.SMC"}, 1, failed, "", true},
        {"SWC parts 2 and 4 swapped", {{"PART.1", swc[0]}, {"PART.2", swc[3]}, {"PART.3", swc[2]}, {"PART.4", swc[1]}},
         {"/J", "PART.1", "OUT.SMC"}, 1, failed, "PART.1: the joined set holds 4 Mbit of the 8 Mbit that its internal header gives", true},
        {"MGD parts 2 and 3 swapped", {{"SF10A", mgd10[0]}, {"SF10B", mgd10[2]}, {"SF10C", mgd10[1]}},
         {"/J", "SF10A", "OUT.SMC"}, 1, failed, "SF10B: holds other than the first part's 4 Mbit, yet another part follows it", true},
        {"SWC parts 2 and 3 swapped", {{"PART.1", swc10[0]}, {"PART.2", swc10[2]}, {"PART.3", swc10[1]}},
         {"/J", "PART.1", "OUT.SMC"}, 1, failed, "PART.1: the joined set holds 6 Mbit of the 16 Mbit that its internal header gives", true},
        {"SWC part 3 a hard link to part 1", {{"PART.1", swc[0]}, {"PART.2", swc[1]}, {"PART.3", {}, "PART.1"}, {"PART.4", swc[3]}},
         {"/J", "PART.1", "OUT.SMC"}, 1, failed, "PART.3: already in the set under another name", true},
        {"MGD part 3 a hard link to part 1", {{"SF8A", mgd[0]}, {"SF8B", mgd[1]}, {"SF8C", {}, "SF8A"}, {"SF8D", mgd[3]}},
         {"/J", "SF8A", "OUT.SMC"}, 1, failed, "SF8C: already in the set under another name", true},
        {"SWC part 2 a link to /dev/zero", {{"PART.1", swc[0]}, {"PART.2", {}, "/dev/zero"}, {"PART.3", swc[2]}, {"PART.4", swc[3]}},
         {"/J", "PART.1", "OUT.SMC"}, 1, failed, "PART.2: a character device, not a regular file", true},
        {"MGD part 2 a link to /dev/zero", {{"SF8A", mgd[0]}, {"SF8B", {}, "/dev/zero"}, {"SF8C", mgd[2]}, {"SF8D", mgd[3]}},
         {"/J", "SF8A", "OUT.SMC"}, 1, failed, "SF8B: a character device, not a regular file", true},
        {"MGD homebrew beside another, forced", {{"GSUADC.SFC", makeImageFile(homebrew)}, {"GSUADD.SFC", makeImageFile(otherHomebrew)}},
         {"/F", "GSUADC.SFC", "OUT.SWC"}, 1, failed, "GSUADC.SFC: the joined set holds 4 Mbit of the 8 Mbit that its internal header gives", true},
        {"MGD valid 2 Mbit image beside an unrelated one", {{"GAMD.SFC", makeImageFile(valid2)}, {"GAME.SFC", makeImageFile(unrelated8)}},
         {"/C", "GAMD.SFC", "GAMD.SWC"}, 0, "(Single File)", "", false},
        {"SWC lone part beside an unrelated image", {{"GAMD.SW", makeImageFile(swcLone)}, {"GAMD.SX", makeImageFile(swcUnrelated)}},
         {"/C", "GAMD.SW", "GAMD.MGD"}, 1, failed, "GAMD.SX: larger than the first part (8 Mbit, the first 2 Mbit)", true},
        {"SWC whole set", {{"PART.1", swc[0]}, {"PART.2", swc[1]}, {"PART.3", swc[2]}, {"PART.4", swc[3]}},
         {"/J", "PART.1", "OUT.SMC"}, 0, "Append PART.1+PART.2+PART.3+PART.4  ", "", false},
        {"MGD whole set, converted", {{"SF8A", mgd[0]}, {"SF8B", mgd[1]}, {"SF8C", mgd[2]}, {"SF8D", mgd[3]}},
         {"/C", "SF8A", "OUT.SWC"}, 0, "Append SF8A+SF8B+SF8C+SF8D  ", "", false},
    };
    // clang-format on
}

// Runs each row of setCases in the same directory: makes the files, runs the program, and compares
// the status, the texts and the files with what the row asks for.
TEST_F(JoinSplitRun, ASetIsJoinedOnlyWhenEveryPartIsWholeAndNew)
{
    // Each of the failing cases was once joined and reported a success with status 0.
    for (const SetCase& c : setCases()) {
        SCOPED_TRACE(c.label);
        for (const SetFile& file : c.files) {
            // Without a link the file gets its bytes. A target that begins with a slash becomes a
            // symbolic link to a device, and any other a hard link, for which the file linked to
            // must stand earlier in the list.
            if (file.linkTo.empty()) {
                writeFile(dir / file.name, file.bytes);
            } else if (file.linkTo.front() == '/') {
                fs::create_symlink(file.linkTo, dir / file.name);
            } else {
                fs::create_hard_link(dir / file.linkTo, dir / file.name);
            }
        }
        // Many of the rows name this file as their target, so it is there with old bytes that a
        // refused join has to keep. It is written before the snapshot in order to be part of it.
        writeFile(dir / "OUT.SMC", {'o', 'l', 'd'});
        const auto before = snapshot();
        const CtlxResult result = run(c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.out.find(c.screen), std::string::npos) << result.out;
        // Some refusals and the runs that succeed ask for no text on standard error; for them the
        // status and the screen decide.
        if (!c.error.empty()) {
            EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        }
        // Rows that succeed write their target, so the directory is compared for the refused ones.
        if (c.unchanged) {
            EXPECT_EQ(snapshot(), before) << "no output, the old target kept";
        }
        // The rows use the same part names again, and a PART.3 left over would fill the gap in a
        // later set. Removing a symbolic link takes away the link and not the device it points to.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
    }
}

}  // namespace
}  // namespace ctlx::testing
