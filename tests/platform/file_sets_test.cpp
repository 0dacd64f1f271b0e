// Several files of the run's own renamed onto their names as one, the hold on a set's directory
// against another run, and the regular-file test of an open file.
#include "platform/file_sets.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/system_calls.h"
#include "support/fault_plan.h"
#include "support/image_builder.h"

namespace ctlx {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;
using Bytes = std::vector<std::uint8_t>;

// The outcome of the hold, or nothing where it failed, and then the system's text for why.
std::optional<HoldOutcome> holdOf(DirectoryHold& hold, const std::string& name, std::string& why)
{
    const Result<HoldOutcome> outcome = holdDirectoryOf(hold, name);
    why = failureText(outcome.failure());
    return outcome ? std::optional<HoldOutcome>(*outcome) : std::nullopt;
}

// A regular file: an open file that could not be looked at is no answer, and so not one.
bool regular(const FileHandle& file)
{
    const Result<bool> regularFile = isRegularFile(file);
    return regularFile && *regularFile;
}

std::vector<std::string> namesIn(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct GroupOfThree {
    ScratchDir dir;
    std::vector<GroupRename> renames;

    GroupOfThree()
    {
        for (int part = 1; part <= 3; ++part) {
            const std::string own = (dir / ("CTLX" + std::to_string(part) + ".TMP")).string();
            writeFile(own, Bytes(10, static_cast<std::uint8_t>(part)));
            const std::string name = (dir / ("P." + std::to_string(part))).string();
            renames.push_back({own, name, own, name});
        }
        writeFile(dir / "P.1", Bytes{0xA1});  // an old set, its second part missing
        writeFile(dir / "P.3", Bytes{0xA3});
    }
};

TEST(RenameAsGroup, GivesEveryFileItsNameAndLeavesNoSecondName)
{
    GroupOfThree group;

    const Status status = renameAsGroup(group.renames);

    ASSERT_TRUE(status.ok()) << status.message();
    for (int part = 1; part <= 3; ++part) {
        EXPECT_EQ(readFile(group.dir / ("P." + std::to_string(part))), Bytes(10, static_cast<std::uint8_t>(part)));
    }
    EXPECT_EQ(namesIn(group.dir.path()), (std::vector<std::string>{"P.1", "P.2", "P.3"}));
}

TEST(RenameAsGroup, AFailingRenamePutsEveryNameBackAsItWas)
{
    // The nth rename fails: the ones before it are undone, whether a file was there or not.
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        GroupOfThree group;
        setFaultPlan(FaultPlan{FileCall::rename, failing, EIO});

        const Status status = renameAsGroup(group.renames);
        setFaultPlan(std::nullopt);

        EXPECT_FALSE(status.ok());
        EXPECT_NE(status.message().find("Input/output error"), std::string::npos) << status.message();
        EXPECT_EQ(readFile(group.dir / "P.1"), Bytes{0xA1});
        EXPECT_FALSE(fs::exists(group.dir / "P.2"));
        EXPECT_EQ(readFile(group.dir / "P.3"), Bytes{0xA3});
        // What was not renamed stays under its own name, for the caller to remove; nothing else.
        std::vector<std::string> expected{"P.1", "P.3"};
        for (int part = failing; part <= 3; ++part) {
            expected.push_back("CTLX" + std::to_string(part) + ".TMP");
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(namesIn(group.dir.path()), expected);
    }
}

// A file system without hard links (FAT, exFAT) refuses the second name in one of these ways; the
// old files are then renamed aside, with the same promise.
class WithoutHardLinks {
public:
    explicit WithoutHardLinks(int error)
    {
        refusal() = error;
        systemCalls().link = [](const char*, const char*) {
            errno = refusal();
            return -1;
        };
    }
    ~WithoutHardLinks() { restoreSystemCalls(); }
    WithoutHardLinks(const WithoutHardLinks&) = delete;
    WithoutHardLinks& operator=(const WithoutHardLinks&) = delete;

private:
    static int& refusal()
    {
        static int error = 0;
        return error;
    }
};

TEST(RenameAsGroup, WithoutHardLinksRenamesTheOldFilesAsideAndLeavesNone)
{
    for (const int error : {EPERM, EOPNOTSUPP, EMLINK, ENOSYS}) {
        SCOPED_TRACE(error);
        GroupOfThree group;
        const WithoutHardLinks noLinks(error);

        const Status status = renameAsGroup(group.renames);

        ASSERT_TRUE(status.ok()) << status.message();
        for (int part = 1; part <= 3; ++part) {
            EXPECT_EQ(readFile(group.dir / ("P." + std::to_string(part))), Bytes(10, static_cast<std::uint8_t>(part)));
        }
        EXPECT_EQ(namesIn(group.dir.path()), (std::vector<std::string>{"P.1", "P.2", "P.3"}));
    }
}

TEST(RenameAsGroup, WithoutHardLinksAFailingRenamePutsTheOldFilesBack)
{
    // The renames alternate: old file aside, new file onto its name. Failing each in turn, the old
    // set comes back whole, also where its file had been renamed aside and the name stood empty.
    for (int failing = 1; failing <= 5; ++failing) {
        SCOPED_TRACE(failing);
        GroupOfThree group;
        writeFile(group.dir / "CTLX0.OLD", Bytes{0x55});  // somebody's file under the first aside name
        const WithoutHardLinks noLinks(EPERM);
        setFaultPlan(FaultPlan{FileCall::rename, failing, EIO});

        const Status status = renameAsGroup(group.renames);
        setFaultPlan(std::nullopt);

        EXPECT_FALSE(status.ok());
        EXPECT_EQ(readFile(group.dir / "P.1"), Bytes{0xA1});
        EXPECT_FALSE(fs::exists(group.dir / "P.2"));
        EXPECT_EQ(readFile(group.dir / "P.3"), Bytes{0xA3});
        EXPECT_EQ(readFile(group.dir / "CTLX0.OLD"), Bytes{0x55}) << "never replaced";
        for (const std::string& name : namesIn(group.dir.path())) {
            EXPECT_TRUE(name != "CTLX1.OLD" && name != "CTLX2.OLD" && name != "CTLX3.OLD") << name << " left behind";
        }
    }
}

TEST(RenameAsGroup, AnotherRefusalOfTheLinkFailsWithTheOldSetKept)
{
    GroupOfThree group;
    const WithoutHardLinks noLinks(EACCES);

    const Status status = renameAsGroup(group.renames);

    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find("Permission denied"), std::string::npos) << status.message();
    EXPECT_EQ(readFile(group.dir / "P.1"), Bytes{0xA1});
    EXPECT_EQ(readFile(group.dir / "P.3"), Bytes{0xA3});
}

TEST(OwnFilesLeftBeside, FindsTheRunsOwnNamesInAnyCaseAndNothingElse)
{
    ScratchDir dir;
    for (const char* name : {"CTLX0.TMP", "ctlx12.old", "CTLX.TMP", "CTLXA.TMP", "CTLX1.TMPX", "XCTLX1.TMP",
                             "CTLX7.OLD.BAK", "GAME.SMC"}) {
        writeFile(dir / name, Bytes{1});
    }
    const std::string beside = (dir / "OUT.SWC").string();

    const std::vector<OwnFileLeft> found = ownFilesLeftBeside(beside, beside);

    ASSERT_EQ(found.size(), 2U);
    EXPECT_EQ(found[0].name, (dir / "CTLX0.TMP").string());
    EXPECT_FALSE(found[0].keptAside);
    EXPECT_EQ(found[1].name, (dir / "ctlx12.old").string());
    EXPECT_TRUE(found[1].keptAside);
    EXPECT_NE(ownFileLeftNotice(found[0]).find("an unfinished output"), std::string::npos);
    EXPECT_NE(ownFileLeftNotice(found[1]).find("an old file kept aside while a set was replaced"), std::string::npos);
}

TEST(HoldDirectoryOf, ASecondHoldOnTheSameDirectoryIsRefusedUntilTheFirstIsReleased)
{
    ScratchDir dir;
    const std::string name = (dir / "PART.1").string();
    DirectoryHold first;
    DirectoryHold second;
    std::string errorText;

    ASSERT_EQ(holdOf(first, name, errorText), HoldOutcome::held) << errorText;
    EXPECT_EQ(holdOf(second, (dir / "OTHER.1").string(), errorText), HoldOutcome::heldByAnother);
    releaseDirectory(first);
    EXPECT_EQ(holdOf(second, name, errorText), HoldOutcome::held) << errorText;
    releaseDirectory(second);
    EXPECT_EQ(holdOf(first, (dir / "missing" / "PART.1").string(), errorText), std::nullopt) << "a failure";
    EXPECT_FALSE(errorText.empty());
}

TEST(IsRegularFile, TellsAFileFromADevice)
{
    ScratchDir dir;
    writeFile(dir / "PART.1", Bytes{1});
    fs::create_symlink("/dev/zero", dir / "PART.2");
    FileHandle file;
    ASSERT_TRUE(openFile(file, (dir / "PART.1").string(), OpenMode::read));
    EXPECT_TRUE(regular(file));
    letGo(file);
    // The file layer refuses to open a device at all, so the descriptor is had behind its back.
    file.descriptor = ::open((dir / "PART.2").c_str(), O_RDONLY);
    ASSERT_GE(file.descriptor, 0);
    EXPECT_FALSE(regular(file));
    letGo(file);
    EXPECT_FALSE(regular(file)) << "a closed handle is no file";
}

}  // namespace
}  // namespace ctlx
