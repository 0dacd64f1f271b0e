// Source resolution, the same-name check, the opens of each command, and the file set that owns
// every input and output of a run.
#include "driver/driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/file_io.h"
#include "support/fault_plan.h"
#include "support/image_builder.h"

namespace ctlx {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Drives name resolution, the opens of each command and the FileSet against real files, in a
// scratch directory that is the current directory while a test runs. A test usually lays out
// files, makes outputs under CTLX work names, then commits, holds or discards them, and compares
// the directory listing and the bytes that are left. Failures of single system calls come from a
// fault plan, which stays in force until it is cleared, so each test that sets one also resets it
// to nullopt.
class FileSetTest : public ::testing::Test {
protected:
    ScratchDir dir;
    // Captured while the fixture is constructed, which is before SetUp changes the directory;
    // taken any later it would hold the scratch path itself.
    fs::path previous = fs::current_path();

    void SetUp() override { fs::current_path(dir.path()); }
    // Runs before the members are destroyed, so the process has already left the scratch directory
    // when dir goes away.
    void TearDown() override { fs::current_path(previous); }

    static void touch(const std::string& name) { testing::writeFile(name, {0x42}); }

    // Puts the program's own name at args[0], as in argv, so the words of a case start at args[1].
    // sourcePath is not filled in: tests that call an open directly set it themselves, in place of
    // the resolving step.
    static RunState runWith(std::vector<std::string> args)
    {
        RunState run;
        args.insert(args.begin(), "CTLX");
        run.args = args;
        return run;
    }
};

TEST_F(FileSetTest, ResolveSourceNameFindsTheFirstMatchOrKeepsTheWord)
{
    // The files are made in lower case and the second game first. An answer of GAME1.SMC therefore
    // needs both a match that ignores case and a sorted order, not the order of creation.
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
    // Each answer is in upper case, and the directory part keeps the separator that was typed: the
    // backslash stays in ROMS\ZELDA.SMC and the slash in ROMS/ZELDA.SMC. A word without a match is
    // handed on as it is, so that a later open can name it in its message.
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

TEST_F(FileSetTest, ResolveSourceNameInAnEmptyDirectoryGivesNoFileHere)
{
    // A directory is not a file to be found: with only SUB present, the star and the dot both give
    // the fixed text. A pattern such as *.SWC behaves differently and stays as typed.
    fs::create_directory("SUB");
    EXPECT_EQ(resolveSourceName("*"), "No File Here");
    EXPECT_EQ(resolveSourceName("."), "No File Here");
}

TEST_F(FileSetTest, TargetIsSourceRecognisesOtherSpellingsOfOneFile)
{
    touch("GAME.SMC");
    // A hard link is a second name for the same inode, so no comparison of path text could find
    // it; the answer for HARD.SMC has to come from the identity of the file.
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

TEST_F(FileSetTest, SplitRunNamesGivesThePiecesOfSourceAndTarget)
{
    // The source pieces come from sourcePath and the target pieces from the last word of args.
    // None of these files exists, so the split works on the text alone. The dot stays with the
    // extension, and the directory keeps its separators at both ends.
    RunState run = runWith({"/C", "SRC.SMC", "D:\\OUT\\GAME.SWC"});
    run.sourcePath = "SRC.SMC";
    splitRunNames(run);
    EXPECT_EQ(run.sourcePieces.name, "SRC");
    EXPECT_EQ(run.sourcePieces.ext, ".SMC");
    EXPECT_EQ(run.targetPieces.drive, "D:");
    EXPECT_EQ(run.targetPieces.dir, "\\OUT\\");
    EXPECT_EQ(run.targetPieces.name, "GAME");
}

// Lists the current directory only, folders included and without descending into them. The names
// are spelled as the file system holds them, so a wrong case shows up in a comparison, while the
// set makes the order of the listing irrelevant.
std::set<std::string> namesHere()
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST_F(FileSetTest, OpenForConvertWritesToAFileOfItsOwnUntilCommitted)
{
    touch("SRC.SMC");
    // The old target has three bytes and the new content two, so a file merely written over,
    // rather than replaced, would still show a 7 at its end.
    testing::writeFile("OUT.SMC", {7, 7, 7});
    RunState run = runWith({"/C", "SRC.SMC", "OUT.SMC"});
    run.sourcePath = "SRC.SMC";
    ASSERT_TRUE(openForConvert(run).ok());
    // The first free own name is taken beside the target. Until the commit, writes through
    // run.target land in CTLX0.TMP and OUT.SMC keeps its old bytes.
    EXPECT_EQ(run.files.liveOutputNames(), std::vector<std::string>{"CTLX0.TMP"});
    EXPECT_EQ(run.target.name, "OUT.SMC") << "messages name the target";
    const std::uint8_t bytes[] = {1, 2};
    ASSERT_TRUE(writeAt(run.target, 0, bytes));
    EXPECT_EQ(testing::readFile("OUT.SMC"), (std::vector<std::uint8_t>{7, 7, 7}));
    ASSERT_TRUE(run.files.commitOutput(run.target).ok());
    EXPECT_EQ(testing::readFile("OUT.SMC"), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(namesHere(), (std::set<std::string>{"SRC.SMC", "OUT.SMC"}));
    // A committed output no longer belongs to the set. If it stayed on the list, this cleanup at
    // the end of a run would delete the finished target.
    EXPECT_TRUE(run.files.discardAll().ok());
    EXPECT_EQ(namesHere(), (std::set<std::string>{"SRC.SMC", "OUT.SMC"}));
}

TEST_F(FileSetTest, DiscardedConversionLeavesTheOldTargetAndNoFileOfItsOwn)
{
    touch("SRC.SMC");
    testing::writeFile("OUT.SMC", {7, 7, 7});
    RunState run = runWith({"/C", "SRC.SMC", "OUT.SMC"});
    run.sourcePath = "SRC.SMC";
    ASSERT_TRUE(openForConvert(run).ok());
    // Without a commit the work file is still live, so discarding removes it; the old target was
    // never opened for writing and needs no repair.
    EXPECT_TRUE(run.files.discardAll().ok());
    EXPECT_EQ(testing::readFile("OUT.SMC"), (std::vector<std::uint8_t>{7, 7, 7}));
    EXPECT_EQ(namesHere(), (std::set<std::string>{"SRC.SMC", "OUT.SMC"}));
}

TEST_F(FileSetTest, OpenFailuresNameTheFile)
{
    touch("SRC.SMC");
    // A directory under the target's name makes the first open fail; the missing folder NODIR
    // makes the next two fail.
    fs::create_directory("OUT.SMC");
    RunState run = runWith({"/C", "SRC.SMC", "OUT.SMC"});
    run.sourcePath = "SRC.SMC";
    EXPECT_EQ(openForConvert(run).message(), "Target File Open Error!!: OUT.SMC: Is a directory");
    RunState nodir = runWith({"/C", "SRC.SMC", "NODIR/OUT.SWC"});
    nodir.sourcePath = "SRC.SMC";
    EXPECT_EQ(openForConvert(nodir).message(), "Target File Open Error!!: NODIR/OUT.SWC: No such file or directory");
    RunState split = runWith({"/S4", "SRC.SMC", "NODIR/OUT.1"});
    split.sourcePath = "SRC.SMC";
    // The split words its target failure differently from the conversion, and a source that cannot
    // be opened gets no prefix at all. These texts are compared in full, so punctuation and
    // spacing count.
    EXPECT_EQ(openForSplit(split).message(), "Target File Error !!: NODIR/OUT.1: No such file or directory");
    RunState missing = runWith({"/J", "GONE.SMC", "OUT.SMC"});
    missing.sourcePath = "GONE.SMC";
    EXPECT_EQ(openForJoin(missing).message(), "GONE.SMC: No such file or directory");
    // OUT.SMC in this list is the directory made above. None of the four failed opens may leave a
    // work file behind.
    EXPECT_EQ(namesHere(), (std::set<std::string>{"SRC.SMC", "OUT.SMC"}));
}

TEST_F(FileSetTest, OpenForSplitLeavesAnExistingTargetUntouched)
{
    touch("SRC.SMC");
    testing::writeFile("OUT.1", {9, 9});
    RunState run = runWith({"/S4", "SRC.SMC", "OUT.1"});
    run.sourcePath = "SRC.SMC";
    // The open for a split only tries the target: an existing file must come through it without
    // being truncated.
    EXPECT_TRUE(openForSplit(run).ok());
    EXPECT_EQ(testing::readFile("OUT.1"), (std::vector<std::uint8_t>{9, 9}));

    RunState fresh = runWith({"/S4", "SRC.SMC", "NEW.1"});
    fresh.sourcePath = "SRC.SMC";
    EXPECT_TRUE(openForSplit(fresh).ok());
    // NEW.1 is absent although its open succeeded, so a name that was only tried leaves no empty
    // file behind.
    EXPECT_EQ(namesHere(), (std::set<std::string>{"SRC.SMC", "OUT.1"}));
}

TEST_F(FileSetTest, TheReportReadsItsSourceAndANewCardNameWritesIt)
{
    touch("game.smc");
    // With every write bit gone, an ordinary user's open for reading and writing would fail here,
    // so the report has to ask for reading only.
    fs::permissions("game.smc", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    RunState report = runWith({"GAME.SMC"});
    const Status opened = openOneNameSource(report);
    ASSERT_TRUE(opened.ok()) << opened.message();
    EXPECT_EQ(report.sourcePath, "GAME.SMC");
    const std::uint8_t byte[] = {0x43};
    EXPECT_FALSE(writeAt(report.source, 0, byte)) << "opened for reading only";
    letGo(report.source);

    fs::permissions("game.smc", fs::perms::owner_write, fs::perm_options::add);
    RunState rename = runWith({"/N", "GAME.SMC"});
    // runWith fills in only the words, so the command is set by hand. It makes the difference
    // between the two halves of this test: with it the same open gives a handle that can be
    // written.
    rename.command = findCommandWord("/N", 1);
    ASSERT_TRUE(openOneNameSource(rename).ok());
    EXPECT_EQ(rename.sourcePieces.name, "GAME");
    EXPECT_TRUE(writeAt(rename.source, 0, byte));
    letGo(rename.source);
    // The write went straight into the source, 0x42 becoming 0x43, with no work file between. The
    // file also keeps its lower-case name, although the run knows it as GAME.SMC.
    EXPECT_EQ(testing::readFile("game.smc"), (std::vector<std::uint8_t>{0x43}));
}

TEST_F(FileSetTest, OwnFilesTakeTheNextFreeNameAndNeverTouchAnother)
{
    testing::writeFile("CTLX0.TMP", {1});
    // Own names are compared without regard to case, so ctlx1.tmp blocks CTLX1.TMP. With 0 and 1
    // taken, the first output becomes CTLX2.TMP and the second CTLX3.TMP.
    testing::writeFile("ctlx1.tmp", {2});
    fs::create_directory("OUT");
    FileSet files;
    FileHandle first;
    FileHandle second;
    FileHandle inOut;
    ASSERT_TRUE(files.createOutput(first, "GAME.SMC", "GAME.SMC"));
    ASSERT_TRUE(files.createOutput(second, "GAME.SMC", ""));
    // The count is kept for each directory: OUT is empty, so its first own file is CTLX0.TMP even
    // though the current directory has reached 3.
    ASSERT_TRUE(files.createOutput(inOut, "OUT\\GAME.1", "OUT\\GAME.1"));
    EXPECT_EQ(files.liveOutputNames(), (std::vector<std::string>{"CTLX2.TMP", "CTLX3.TMP", "OUT\\CTLX0.TMP"}));
    EXPECT_EQ(testing::readFile("CTLX0.TMP"), std::vector<std::uint8_t>{1});
    EXPECT_EQ(testing::readFile("ctlx1.tmp"), std::vector<std::uint8_t>{2});
    EXPECT_TRUE(files.discardAll().ok());
    EXPECT_EQ(namesHere(), (std::set<std::string>{"CTLX0.TMP", "ctlx1.tmp", "OUT"}));
    EXPECT_TRUE(fs::is_empty("OUT"));
}

TEST_F(FileSetTest, NoOutputIsAnInput)
{
    touch("GAME.SMC");
    fs::create_hard_link("GAME.SMC", "LINK.SMC");
    touch("OLD.SWC");
    touch("PART.2");
    FileSet files;
    FileHandle source;
    ASSERT_TRUE(openFile(source, "GAME.SMC", OpenMode::read));
    ASSERT_TRUE(files.addInput(source).ok());
    // Tells the set which file the run will replace. From here on that file may not be read as an
    // input either.
    files.addReplacedName("OLD.SWC");
    // Four ways to reach one inode: the exact name, another case, a path with a dot, and a hard
    // link. Each must be refused as an output once the file is an input.
    for (const char* name : {"GAME.SMC", "game.smc", "./GAME.SMC", "LINK.SMC"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(files.admitOutputName(name).message(), sameFileMessage);
    }
    EXPECT_TRUE(files.admitOutputName("NEW.SWC").ok());
    EXPECT_TRUE(files.admitOutputName("PART.2").ok());

    FileHandle part;
    ASSERT_TRUE(openFile(part, "OLD.SWC", OpenMode::read));
    EXPECT_EQ(files.admitInput(part).message(), sameFileMessage) << "the file the run replaces";
    FileHandle work;
    ASSERT_TRUE(files.createOutput(work, "OLD.SWC", "OLD.SWC"));
    FileHandle own;
    ASSERT_TRUE(openFile(own, "CTLX0.TMP", OpenMode::read));
    EXPECT_EQ(files.admitInput(own).message(), sameFileMessage) << "the run's own output";
    ASSERT_TRUE(openFile(part, "PART.2", OpenMode::read));
    // Admitting an input also records it. PART.2 was acceptable as an output a few lines above,
    // and after this call the same question is refused.
    EXPECT_TRUE(files.admitInput(part).ok());
    EXPECT_EQ(files.admitOutputName("PART.2").message(), sameFileMessage) << "a part read is an input from then on";
    letGo(own);
    letGo(part);
    EXPECT_TRUE(files.discardAll().ok());
}

TEST_F(FileSetTest, AFailedCommitRemovesTheOutputAndKeepsWhatWasThere)
{
    testing::writeFile("OUT.SMC", {7});
    FileSet files;
    FileHandle out;
    ASSERT_TRUE(files.createOutput(out, "OUT.SMC", "OUT.SMC"));
    // Set after createOutput, so that the first rename counted is the one that gives the output
    // its final name.
    setFaultPlan(FaultPlan{FileCall::rename, 1, EACCES});
    const Status committed = files.commitOutput(out);
    setFaultPlan(std::nullopt);
    EXPECT_FALSE(committed.ok());
    EXPECT_EQ(committed.message(), "CTLX0.TMP -> OUT.SMC: Permission denied");
    // No discardAll is called here: a failed commit must remove its own work file before it
    // returns.
    EXPECT_EQ(namesHere(), std::set<std::string>{"OUT.SMC"});
    EXPECT_EQ(testing::readFile("OUT.SMC"), std::vector<std::uint8_t>{7});
}

// The parts of a split: each held when complete, all named together, or none.
TEST_F(FileSetTest, HeldOutputsGetTheirNamesTogetherOrNotAtAll)
{
    for (const bool renameFails : {false, true}) {
        SCOPED_TRACE(renameFails ? "the second rename fails" : "all renames succeed");
        // Gives the first part an older file to replace. When the second rename fails, one rename
        // has already gone through, and P.1 must still end up with this byte 1.
        testing::writeFile("P.1", {1});
        FileSet files;
        std::vector<FileHandle> parts(3);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::string name = "P." + std::to_string(i + 1);
            ASSERT_TRUE(files.createOutput(parts[i], name, name));
            // Each part gets a byte of its own, 0x10, 0x11 and 0x12, so the final check also shows
            // that no two parts changed places.
            ASSERT_TRUE(writeAt(parts[i], 0, std::vector<std::uint8_t>{static_cast<std::uint8_t>(0x10 + i)}));
        }
        // The third part is left out on purpose: it stands for a part still being written, which
        // must never receive its name.
        ASSERT_TRUE(files.holdOutput(parts[0]).ok());
        ASSERT_TRUE(files.holdOutput(parts[1]).ok());
        EXPECT_EQ(files.liveOutputNames().size(), 3u) << "a held output is still the run's own";
        if (renameFails) {
            setFaultPlan(FaultPlan{FileCall::rename, 2, EIO});
        }
        const Status committed = files.commitHeldOutputs();
        setFaultPlan(std::nullopt);
        EXPECT_EQ(committed.ok(), !renameFails) << committed.message();
        // Called in both rounds. After a good commit it has only the third part to remove; after a
        // failed one nothing of the run may remain.
        EXPECT_TRUE(files.discardAll().ok());
        if (renameFails) {
            EXPECT_EQ(namesHere(), std::set<std::string>{"P.1"});
            EXPECT_EQ(testing::readFile("P.1"), std::vector<std::uint8_t>{1});
        } else {
            EXPECT_EQ(namesHere(), (std::set<std::string>{"P.1", "P.2"})) << "the part not held is removed";
            EXPECT_EQ(testing::readFile("P.1"), std::vector<std::uint8_t>{0x10});
            EXPECT_EQ(testing::readFile("P.2"), std::vector<std::uint8_t>{0x11});
        }
        // Both rounds share one scratch directory, so it is emptied here. namesHere returns a
        // finished set, and removing files does not disturb a directory walk.
        for (const std::string& name : namesHere()) {
            fs::remove(name);
        }
    }
}

TEST_F(FileSetTest, AKnownInputIsKnownByIdentityUnderAnyName)
{
    touch("PART.1");
    fs::create_hard_link("PART.1", "PART.3");
    touch("PART.2");
    FileSet files;
    FileHandle first;
    FileHandle other;
    ASSERT_TRUE(openFile(first, "PART.1", OpenMode::read));
    ASSERT_TRUE(files.addInput(first).ok());
    ASSERT_TRUE(openFile(other, "PART.3", OpenMode::read));
    // PART.3 was never added to the set; it is known because it shares its inode with PART.1.
    // PART.2 holds the same single byte but is another file, so equal content does not count.
    EXPECT_TRUE(files.isKnownInput(other));
    ASSERT_TRUE(openFile(other, "PART.2", OpenMode::read));
    EXPECT_FALSE(files.isKnownInput(other));
    letGo(first);
    letGo(other);
}

TEST_F(FileSetTest, AnOutputOntoADirectoryIsNotMade)
{
    fs::create_directory("OUT.SMC");
    FileSet files;
    FileHandle out;
    // The target is examined when the output is made, not when it is committed, so a run learns of
    // the obstacle before it does any work and no CTLX file appears.
    const Status created = files.createOutput(out, "OUT.SMC", "OUT.SMC");
    EXPECT_FALSE(created);
    // The failure carries only the reason. The name and the prefix seen in the messages of the
    // opens are added by the caller.
    EXPECT_EQ(failureText(created.failure()), "Is a directory");
    EXPECT_EQ(namesHere(), std::set<std::string>{"OUT.SMC"});
}

// "/C PART.1 CTLX1.TMP" once made its temporary target under the target's own name and removed
// it at the end: no own file takes a name the run uses, nor one a part stepped from it may have.
TEST_F(FileSetTest, OwnFilesNeverTakeANameTheRunUses)
{
    touch("PART.1");
    struct Case {
        const char* label;
        const char* replaced;  // the target the run will replace
        const char* own;       // the first own name beside it
    };
    // A target of CTLX1.TMP rules out every name from CTLX0.TMP to CTLX9.TMP, so the own file
    // becomes CTLX10.TMP. For SUB/CTLX10.TMP the names with a single digit are free again, and
    // CTLX0.TMP is taken.
    const Case cases[] = {
        {"the target", "CTLX1.TMP", "CTLX10.TMP"},
        {"another case of the target", "ctlx1.tmp", "CTLX10.TMP"},
        {"a folder's target", "SUB/CTLX10.TMP", "SUB/CTLX0.TMP"},
        {"a name of no own file", "OUT.SWC", "CTLX0.TMP"},
    };
    fs::create_directory("SUB");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FileSet files;
        FileHandle source;
        ASSERT_TRUE(openFile(source, "PART.1", OpenMode::read));
        ASSERT_TRUE(files.addInput(source).ok());
        // Must come before createOutput, which picks the own name and can avoid only the names it
        // has been told of.
        files.addReplacedName(c.replaced);
        FileHandle work;
        ASSERT_TRUE(files.createOutput(work, c.replaced, ""));
        EXPECT_EQ(files.liveOutputNames(), std::vector<std::string>{c.own});
        EXPECT_TRUE(files.discardAll().ok());
    }
    FileSet files;
    FileHandle source;
    ASSERT_TRUE(openFile(source, "PART.1", OpenMode::read));
    ASSERT_TRUE(files.addInput(source).ok());
    FileHandle part;  // a split's first part: every part stepped from it is the run's too
    // No addReplacedName here: createOutput itself has to set aside the name it is given.
    // CTLX5.TMP rules out 0 to 9, which again leaves CTLX10.TMP.
    ASSERT_TRUE(files.createOutput(part, "CTLX5.TMP", "CTLX5.TMP"));
    EXPECT_EQ(files.liveOutputNames(), std::vector<std::string>{"CTLX10.TMP"});
    EXPECT_TRUE(files.discardAll().ok());
    EXPECT_EQ(namesHere(), (std::set<std::string>{"PART.1", "SUB"}));
}

TEST_F(FileSetTest, TheEndOfTheRunRemovesOnlyTheFilesItMade)
{
    FileSet files;
    FileHandle out;
    ASSERT_TRUE(files.createOutput(out, "OUT.SMC", "OUT.SMC"));
    testing::writeFile("USERS.SMC", {9});
    // The rename puts a different inode under the name the set remembers. The cleanup must compare
    // identity, not just the name, or it would delete a file the run did not make.
    fs::rename("USERS.SMC", "CTLX0.TMP");  // another file under the own file's name
    // Finding that the own file is gone is no error, so the cleanup still reports success.
    EXPECT_TRUE(files.discardAll().ok());
    EXPECT_EQ(namesHere(), std::set<std::string>{"CTLX0.TMP"});
    EXPECT_EQ(testing::readFile("CTLX0.TMP"), std::vector<std::uint8_t>{9});
}

// A failed stat in the cleanup once left CTLX0.TMP behind with status 1.
TEST_F(FileSetTest, AFailedLookInTheCleanupStillRemovesTheOwnFile)
{
    FileSet files;
    FileHandle out;
    ASSERT_TRUE(files.createOutput(out, "OUT.SMC", "OUT.SMC"));
    // Set only after createOutput, so the first stat counted belongs to the cleanup. That stat is
    // the look at the file's identity, and its failure must neither stop the removal nor become
    // the result.
    setFaultPlan(FaultPlan{FileCall::stat, 1, EIO});
    const Status removed = files.discardAll();
    setFaultPlan(std::nullopt);
    EXPECT_TRUE(removed.ok()) << removed.message();
    EXPECT_TRUE(namesHere().empty());
}

TEST_F(FileSetTest, AFailedRemovalInTheCleanupIsTriedAgain)
{
    FileSet files;
    FileHandle out;
    ASSERT_TRUE(files.createOutput(out, "OUT.SMC", "OUT.SMC"));
    // Only the first remove fails. A second attempt goes through, and the status reports the final
    // outcome, not the first error.
    setFaultPlan(FaultPlan{FileCall::remove, 1, EBUSY});
    const Status removed = files.discardAll();
    setFaultPlan(std::nullopt);
    EXPECT_TRUE(removed.ok()) << removed.message();
    EXPECT_TRUE(namesHere().empty());
}

// A user's -rw------- OUT.SWC once became -rw-r--r--.
TEST_F(FileSetTest, ACommittedOutputKeepsThePermissionBitsOfTheFileItReplaces)
{
    // Neither mode is the 0644 that a new file gets under the common umask of 022, so bits that
    // were not carried over would be noticed.
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0640)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        testing::writeFile("OUT.SWC", {7});
        fs::permissions("OUT.SWC", mode);
        FileSet files;
        FileHandle out;
        // The two spellings differ in case on purpose: the commit must replace the existing
        // OUT.SWC and not leave a second file beside it.
        ASSERT_TRUE(files.createOutput(out, "OUT.SWC", "out.swc"));
        ASSERT_TRUE(files.commitOutput(out).ok());
        EXPECT_EQ(fs::status("OUT.SWC").permissions(), mode);
        EXPECT_EQ(namesHere(), std::set<std::string>{"OUT.SWC"});
        fs::remove("OUT.SWC");
    }
    // Now the permission bits cannot be handled. The commit has to fail as a whole: the old file
    // keeps its byte 7 and the work file is removed, rather than a target appearing with other
    // bits.
    setFaultPlan(FaultPlan{FileCall::attributes, 1, EIO});
    testing::writeFile("OUT.SWC", {7});
    FileSet files;
    FileHandle out;
    ASSERT_TRUE(files.createOutput(out, "OUT.SWC", "OUT.SWC"));
    const Status committed = files.commitOutput(out);
    setFaultPlan(std::nullopt);
    EXPECT_EQ(committed.message(), "OUT.SWC: Input/output error");
    EXPECT_EQ(namesHere(), std::set<std::string>{"OUT.SWC"});
    EXPECT_EQ(testing::readFile("OUT.SWC"), std::vector<std::uint8_t>{7});
}

TEST_F(FileSetTest, ATargetThatIsNoRegularFileIsNotMade)
{
    // Opening a FIFO for writing normally waits for a reader, and here there is none. The kind of
    // the target therefore has to be found without such an open, or the test would hang.
    ASSERT_EQ(::mkfifo("OUT.SMC", 0600), 0);
    FileSet files;
    FileHandle out;
    const Status created = files.createOutput(out, "OUT.SMC", "OUT.SMC");
    EXPECT_FALSE(created);
    EXPECT_EQ(failureText(created.failure()), "a FIFO, not a regular file");
    EXPECT_EQ(namesHere(), std::set<std::string>{"OUT.SMC"});
}

}  // namespace
}  // namespace ctlx
