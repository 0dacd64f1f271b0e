// The one seam of the file layer: the table of system calls, whose entries a test replaces by name;
// the tests' fault plan, which stands in for the entries of its kind and puts back what it found;
// and the tests' watch on the paths that reach the system.
#include "platform/system_calls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/platform_state.h"
#include "support/fault_plan.h"
#include "support/image_builder.h"
#include "support/path_watch.h"

namespace ctlx {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> unlinked;

// Fails the way the real call does, with -1 and errno. errno is set after the path is stored,
// because the allocation could change it.
int refuseUnlink(const char* path)
{
    unlinked.emplace_back(path);
    errno = EPERM;
    return -1;
}

TEST(SystemCalls, AReplacedEntryIsCalledInsteadOfTheSystemUntilItIsPutBack)
{
    testing::ScratchDir scratch;
    const fs::path file = scratch / "GAME.SMC";
    testing::writeFile(file, std::vector<std::uint8_t>{1, 2, 3});
    unlinked.clear();
    systemCalls().unlink = refuseUnlink;
    const Status refused = removeFile(file.string());
    EXPECT_FALSE(refused);
    EXPECT_EQ(failureText(refused.failure()), errorText(EPERM));
    EXPECT_EQ(unlinked, std::vector<std::string>{file.string()});
    EXPECT_TRUE(fs::exists(file));
    restoreSystemCalls();
    const Status removed = removeFile(file.string());
    EXPECT_TRUE(removed) << failureText(removed.failure());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(unlinked.size(), 1u);
}

TEST(SystemCalls, TheResetOfThePlatformPutsTheRealCallsBack)
{
    systemCalls().unlink = refuseUnlink;
    resetPlatformState();
    EXPECT_EQ(systemCalls().unlink, realSystemCalls().unlink);
}

// Which entries each kind of plan stands in for, as fault_plan.h tells them.
struct Stand {
    const char* label;
    FileCall call;
    // Listed in the order in which replacedEntries() checks the table, since the two lists are
    // compared element by element.
    std::vector<const char*> entries;
};

// Names the entries that differ from the real table now. An entry without a line below would not
// be noticed when replaced, so a new entry in the table needs its check here.
std::vector<const char*> replacedEntries()
{
    const SystemCalls& now = systemCalls();
    const SystemCalls& real = realSystemCalls();
    std::vector<const char*> names;
    const auto check = [&](const char* name, bool same) {
        if (!same) {
            names.push_back(name);
        }
    };
    check("open", now.open == real.open);
    check("close", now.close == real.close);
    check("pwrite", now.pwrite == real.pwrite);
    check("preadv", now.preadv == real.preadv);
    check("lseek", now.lseek == real.lseek);
    check("stat", now.stat == real.stat);
    check("lstat", now.lstat == real.lstat);
    check("fstatat", now.fstatat == real.fstatat);
    check("fstat", now.fstat == real.fstat);
    check("fcntl", now.fcntl == real.fcntl);
    check("faccessat", now.faccessat == real.faccessat);
    check("fchown", now.fchown == real.fchown);
    check("fchmod", now.fchmod == real.fchmod);
    check("rename", now.rename == real.rename);
    check("link", now.link == real.link);
    check("unlink", now.unlink == real.unlink);
    check("flock", now.flock == real.flock);
    check("opendir", now.opendir == real.opendir);
    check("readdir", now.readdir == real.readdir);
    check("closedir", now.closedir == real.closedir);
#ifdef __linux__
    check("fallocate", now.fallocate == real.fallocate);
    check("fstatfs", now.fstatfs == real.fstatfs);
#endif
    return names;
}

// Only the table is looked at; no file call is made, so no plan fires. The lists are compared
// whole, so an entry replaced beyond those named fails the test too: the stat plan, for one, must
// leave fstatat alone.
TEST(SetFaultPlan, StandsInForTheEntriesOfItsKindAndPutsThemBack)
{
    // clang-format off
    const std::vector<Stand> stands{
        {"open",       FileCall::open,       {"open"}},
        {"read",       FileCall::read,       {"preadv"}},
        {"write",      FileCall::write,      {"pwrite"}},
        {"seek",       FileCall::seek,       {"lseek"}},
        {"rename",     FileCall::rename,     {"rename"}},
        {"remove",     FileCall::remove,     {"unlink"}},
        {"stat",       FileCall::stat,       {"stat", "lstat", "fstat"}},
#ifdef __linux__
        {"reserve",    FileCall::reserve,    {"fallocate"}},
#endif
        {"attributes", FileCall::attributes, {"fchown", "fchmod"}},
    };
    // clang-format on
    for (const Stand& stand : stands) {
        SCOPED_TRACE(stand.label);
        setFaultPlan(FaultPlan{stand.call, 1, EIO});
        const std::vector<const char*> replaced = replacedEntries();
        // Turned into strings because comparing const char* would compare addresses, not names.
        EXPECT_EQ(std::vector<std::string>(replaced.begin(), replaced.end()),
                  std::vector<std::string>(stand.entries.begin(), stand.entries.end()));
        // Cleared within the loop, so that the next plan starts from the real calls.
        setFaultPlan(std::nullopt);
        EXPECT_TRUE(replacedEntries().empty());
    }
}

// The test's entry goes in before the plan, which must then pass on the calls it does not fail.
// The plan names the second removal: the first reaches refuseUnlink and gives EPERM, the second
// stops in the plan with EBUSY.
TEST(SetFaultPlan, KeepsATestsOwnEntriesAndGoesThroughThem)
{
    unlinked.clear();
    systemCalls().unlink = refuseUnlink;
    setFaultPlan(FaultPlan{FileCall::remove, 2, EBUSY});
    const Status first = removeFile("/nonexistent/one");
    EXPECT_FALSE(first);
    EXPECT_EQ(failureText(first.failure()), errorText(EPERM));  // the test's entry, reached through the plan
    const Status second = removeFile("/nonexistent/two");
    EXPECT_FALSE(second);
    EXPECT_EQ(failureText(second.failure()), errorText(EBUSY));  // the planned call, which never reaches it
    EXPECT_EQ(unlinked.size(), 1u);
    setFaultPlan(std::nullopt);
    // Clearing the plan brings back what it found, which is the test's entry and not the real
    // call, so the table still has to be restored afterwards.
    EXPECT_EQ(systemCalls().unlink, refuseUnlink);
    restoreSystemCalls();
}

// The plan lives outside the platform, so a reset does not tell it that the real calls are back:
// what it found before the reset (here a test's own entry) must not come back when it is cleared.
TEST(SetFaultPlan, EndsWithAResetOfThePlatformAndPutsBackNothingFromBeforeIt)
{
    systemCalls().unlink = refuseUnlink;
    setFaultPlan(FaultPlan{FileCall::open, 1, EIO});
    EXPECT_TRUE(faultPlanInPlace());
    resetPlatformState();
    EXPECT_FALSE(faultPlanInPlace());
    // Clearing after the reset must change nothing: neither refuseUnlink, found when the plan was
    // set, nor the plan's own open may appear in the table.
    setFaultPlan(std::nullopt);
    EXPECT_EQ(systemCalls().unlink, realSystemCalls().unlink);
    EXPECT_EQ(systemCalls().open, realSystemCalls().open);
}

// Paths in the order in which the watch reported them, with the use made of each.
std::vector<std::pair<std::string, PathUse>> watched;

void recordPath(const std::string& hostPath, PathUse use)
{
    watched.emplace_back(hostPath, use);
}

TEST(WatchPaths, SeesEachPathBeforeTheSystemDoesAndTellsALookFromAChange)
{
    testing::ScratchDir scratch;
    const fs::path file = scratch / "GAME.SMC";
    testing::writeFile(file, std::vector<std::uint8_t>{1, 2, 3});
    // The file was written before the watch is set, so what is recorded comes from the removal
    // alone.
    watched.clear();
    watchPaths(recordPath);
    EXPECT_TRUE(pathWatchInPlace());
    const Status removed = removeFile(file.string());
    EXPECT_TRUE(removed) << failureText(removed.failure());
    ASSERT_FALSE(watched.empty());
    EXPECT_EQ(watched.back(), (std::pair<std::string, PathUse>{file.string(), PathUse::change}));
    // Stops before the last entry, which is the change itself. i + 1 is used because size() - 1
    // would wrap around on an empty list.
    for (std::size_t i = 0; i + 1 < watched.size(); ++i) {
        EXPECT_EQ(watched[i].second, PathUse::look) << watched[i].first << ": only looks lead to the removal";
    }
    resetPlatformState();
    EXPECT_FALSE(pathWatchInPlace());
}

// The watch is set over a plan already in place. A call must be recorded first and then still
// reach the plan, which fails it with EBUSY before the file is touched.
TEST(WatchPaths, LetsAFaultPlanSetBeforeItFire)
{
    testing::ScratchDir scratch;
    const fs::path file = scratch / "GAME.SMC";
    testing::writeFile(file, std::vector<std::uint8_t>{1, 2, 3});
    setFaultPlan(FaultPlan{FileCall::remove, 1, EBUSY});
    watched.clear();
    watchPaths(recordPath);
    const Status removed = removeFile(file.string());
    EXPECT_FALSE(removed);
    EXPECT_EQ(failureText(removed.failure()), errorText(EBUSY));
    EXPECT_EQ(watched.back().first, file.string()) << "watched before the plan failed it";
    EXPECT_TRUE(fs::exists(file));
    // The reset puts the real calls back, under the watch and the plan alike; clearing the plan
    // after it brings nothing back.
    resetPlatformState();
    setFaultPlan(std::nullopt);
}

}  // namespace
}  // namespace ctlx
