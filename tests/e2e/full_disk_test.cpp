// A full disk and an interrupt in the middle of the work, on the built program: the largest file it
// may write is lowered (RLIMIT_FSIZE, whose SIGXFSZ the program ignores itself), or a signal that
// ends a process arrives once its temporary target or work file is there. Each run must fail with the right status, say
// what failed and leave nothing incomplete, with the source and an old target as they were.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "e2e/in_process_run.h"
#include "e2e/run_ctlx.h"
#include "support/fault_plan.h"
#include "support/image_builder.h"

namespace ctlx::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;

constexpr std::uint64_t fullDiskLimit = 300 * 1024;  // well inside the first 4 Mbit of any output
constexpr std::uint64_t belowTheNameLimit = 20000;   // the internal header lies at 32 KiB or later
const std::string fileTooLarge = "File too large";
const Bytes oldTarget = {'o', 'l', 'd', ' ', 't', 'a', 'r', 'g', 'e', 't'};

Files snapshot(const fs::path& dir)
{
    Files files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        files[entry.path().filename().string()] = readFile(entry.path());
    }
    return files;
}

bool ownTemporary(const std::string& name)
{
    return name.rfind("CTLX", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".TMP") == 0;
}

void expectNoTemporaryLeft(const Files& after)
{
    for (const auto& [name, contents] : after) {
        EXPECT_FALSE(ownTemporary(name)) << name << " was left behind";
    }
}

// Every file that was there before is there unchanged, except those named as expected to go.
void expectUnchanged(const Files& before, const Files& after)
{
    for (const auto& [name, contents] : before) {
        const auto found = after.find(name);
        ASSERT_NE(found, after.end()) << name << " was lost";
        EXPECT_TRUE(found->second == contents) << name << " changed";
    }
}

ImageSpec eightMbit(CopierFamily family)
{
    ImageSpec recipe;
    recipe.family = family;
    recipe.sizeMbit = 8;
    recipe.romSize = 10;
    return recipe;
}

// Splits the image in GAME.SMC (no limit), so that the join reads a set the program made itself.
void makeSetBySplit(const ScratchDir& dir, const std::string& firstPart, int partMbit, const ImageSpec& recipe)
{
    writeFile(dir / "GAME.SMC", makeImageFile(recipe));
    const CtlxResult split =
        runCtlxProgram({dir.path(), {"/S" + std::to_string(partMbit), "GAME.SMC", firstPart}, {}, {}});
    ASSERT_EQ(split.status, 0) << split.err;
    fs::remove(dir / "GAME.SMC");
}

struct FullDiskCase {
    const char* label;
    CopierFamily family;
    bool madeBySplit;  // the source is the first part of a set made by a split
    std::vector<std::string> args;
    bool oldTargetThere;
    std::string failingFile;  // the name the message must carry
};

// clang-format off
const FullDiskCase fullDiskCases[] = {
    {"convert MGD to SWC",                CopierFamily::mgd, false, {"/C", "GAME.MGD", "OUT.SMC"}, false, "OUT.SMC"},
    {"convert MGD to SWC over a target",  CopierFamily::mgd, false, {"/C", "GAME.MGD", "OUT.SMC"}, true,  "OUT.SMC"},
    {"convert SWC to MGD",                CopierFamily::swc, false, {"/C", "GAME.SMC", "OUT.MGD"}, false, "OUT.MGD"},
    {"convert SWC to MGD over a target",  CopierFamily::swc, false, {"/C", "GAME.SMC", "OUT.MGD"}, true,  "OUT.MGD"},
    {"split, SWC family",                 CopierFamily::swc, false, {"/S4", "GAME.SMC", "OUT.1"},  false, "OUT.1"},
    {"split, MGD family",                 CopierFamily::mgd, false, {"/S4", "GAME.MGD", "SF8A"},   false, "SF8A"},
    {"join a split SWC set",              CopierFamily::swc, true,  {"/J", "PART.1", "OUT.SMC"},   false, "OUT.SMC"},
    {"join a split SWC set over a target",CopierFamily::swc, true,  {"/J", "PART.1", "OUT.SMC"},   true,  "OUT.SMC"},
    {"join a split MGD set over a target",CopierFamily::mgd, true,  {"/J", "SF8A", "OUT.SMC"},     true,  "OUT.SMC"},
    {"convert a split set over a target", CopierFamily::swc, true,  {"/C", "PART.1", "OUT.MGD"},   true,  "OUT.MGD"},
    {"split over an old part",            CopierFamily::swc, false, {"/S4", "GAME.SMC", "OUT.1"},  true,  "OUT.1"},
};
// clang-format on

TEST(FullDisk, OutputPastTheFileSizeLimitFailsAndLeavesNothingIncomplete)
{
    for (const FullDiskCase& c : fullDiskCases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        const std::string source = c.args[1];
        const std::string target = c.args[2];
        if (c.madeBySplit) {
            makeSetBySplit(dir, source, 4, eightMbit(c.family));
        } else {
            writeFile(dir / source, makeImageFile(eightMbit(c.family)));
        }
        if (c.oldTargetThere) {
            writeFile(dir / target, oldTarget);
        }
        const Files before = snapshot(dir.path());
        CtlxRun run{dir.path(), c.args, {}, {}};
        run.fileSizeLimit = fullDiskLimit;
        const CtlxResult result = runCtlxProgram(run);
        const Files after = snapshot(dir.path());
        EXPECT_EQ(result.status, 1) << result.out;
        EXPECT_NE(result.err.find(c.failingFile + ": " + fileTooLarge), std::string::npos) << result.err;
        expectNoTemporaryLeft(after);
        expectUnchanged(before, after);
        // A split whose first part cannot be written leaves no part at all.
        EXPECT_EQ(after.size(), before.size()) << "a file was added";
    }
}

TEST(FullDisk, CardNameWritePastTheLimitIsRefusedAndTheImageKept)
{
    struct Case {
        const char* label;
        CopierFamily family;
        const char* name;
        std::string keys;
    };
    const Case cases[] = {
        {"/N on an SWC image", CopierFamily::swc, "/N", "NEW NAME\r"},
        {"/N on an MGD image", CopierFamily::mgd, "/N", "NEW NAME\r"},
        {"/M on an SWC image", CopierFamily::swc, "/M", "\xA4\xA4\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        writeFile(dir / "GAME.SMC", makeImageFile(eightMbit(c.family)));
        const Files before = snapshot(dir.path());
        CtlxRun run{dir.path(), {c.name, "GAME.SMC"}, c.keys, {}};
        run.fileSizeLimit = belowTheNameLimit;
        const CtlxResult result = runCtlxProgram(run);
        EXPECT_EQ(result.status, 1) << result.out;
        EXPECT_NE(result.err.find("GAME.SMC: " + fileTooLarge), std::string::npos) << result.err;
        const Files after = snapshot(dir.path());
        expectNoTemporaryLeft(after);
        expectUnchanged(before, after);
        EXPECT_EQ(after.size(), before.size());
    }
}

// 128 Mbit: some 20 ms of work, against the microseconds the signal takes once the watched file
// is made, so that it arrives while the work is going on.
ImageSpec largeImage(CopierFamily family)
{
    ImageSpec recipe;
    recipe.family = family;
    recipe.sizeMbit = 128;
    recipe.romSize = 14;
    return recipe;
}

constexpr int mostAttempts = 20;

// The directory as it was: files added removed, files changed written back.
void putBack(const fs::path& dir, const Files& before)
{
    const Files now = snapshot(dir);
    for (const auto& [name, contents] : now) {
        if (before.count(name) == 0) {
            fs::remove(dir / name);
        }
    }
    for (const auto& [name, contents] : before) {
        const auto found = now.find(name);
        if (found == now.end() || found->second != contents) {
            writeFile(dir / name, contents);
        }
    }
}

struct SignalCase {
    const char* label;
    int signalNumber;
};

// clang-format off
const SignalCase signalCases[] = {
    {"SIGINT",    SIGINT},
    {"SIGTERM",   SIGTERM},
    {"SIGHUP",    SIGHUP},
    {"SIGQUIT",   SIGQUIT},
    {"SIGPIPE",   SIGPIPE},
    {"SIGALRM",   SIGALRM},
    {"SIGUSR1",   SIGUSR1},
    {"SIGUSR2",   SIGUSR2},
    {"SIGVTALRM", SIGVTALRM},
    {"SIGPROF",   SIGPROF},
    {"SIGXCPU",   SIGXCPU},
};
// clang-format on

struct InterruptedRun {
    const char* label;
    CopierFamily family;
    bool madeBySplit;
    std::vector<std::string> args;
    const char* watchedFile;
};

// clang-format off
const InterruptedRun interruptedRuns[] = {
    {"convert MGD to SWC",              CopierFamily::mgd, false, {"/C", "BIG.MGD", "OUT.SMC"}, "CTLX0.TMP"},
    {"convert SWC to MGD",              CopierFamily::swc, false, {"/C", "BIG.SMC", "OUT.MGD"}, "CTLX0.TMP"},
    {"join an SWC set",                 CopierFamily::swc, true,  {"/J", "PART.1", "OUT.SMC"},  "CTLX0.TMP"},
    {"join an MGD set",                 CopierFamily::mgd, true,  {"/J", "SF128A", "OUT.SMC"},  "CTLX0.TMP"},
    {"convert a set, at its work file", CopierFamily::swc, true,  {"/C", "PART.1", "OUT.MGD"},  "CTLX1.TMP"},
    {"convert a set, at its target",    CopierFamily::swc, true,  {"/C", "PART.1", "OUT.MGD"},  "CTLX0.TMP"},
    {"split, at a part",                CopierFamily::swc, false, {"/S32", "BIG.SMC", "OUT.1"}, "CTLX0.TMP"},
};
// clang-format on

// A test of each command of the table, so that they run at once.
class InterruptDuringTheWork : public ::testing::TestWithParam<InterruptedRun> {};

void PrintTo(const InterruptedRun& run, std::ostream* out)
{
    *out << run.label;
}

std::string nameOfRun(const ::testing::TestParamInfo<InterruptedRun>& info)
{
    std::string name = info.param.label;
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, InterruptDuringTheWork, ::testing::ValuesIn(interruptedRuns), nameOfRun);

TEST_P(InterruptDuringTheWork, EndsWith128PlusSignalAndLeavesNothingIncomplete)
{
    const InterruptedRun& r = GetParam();
    ScratchDir dir;
    const std::string source = r.args[1];
    const std::string target = r.args[2];
    if (r.madeBySplit) {
        makeSetBySplit(dir, source, 32, largeImage(r.family));
    } else {
        writeFile(dir / source, makeImageFile(largeImage(r.family)));
    }
    for (const bool oldTargetThere : {false, true}) {
        if (oldTargetThere) {
            writeFile(dir / target, oldTarget);
        }
        const Files before = snapshot(dir.path());
        const CtlxResult cleanRun = runCtlxProgram(CtlxRun{dir.path(), r.args, {}, {}});
        ASSERT_EQ(cleanRun.status, 0) << cleanRun.err;
        const Files clean = snapshot(dir.path());
        putBack(dir.path(), before);
        for (const SignalCase& s : signalCases) {
            SCOPED_TRACE(std::string(r.label) + ", " + s.label + (oldTargetThere ? ", over a target" : ""));
            CtlxRun run{dir.path(), r.args, {}, {}};
            run.signalWhenFileAppears = r.watchedFile;
            run.signalToSend = s.signalNumber;
            // The work takes milliseconds: on a busy machine the program may be done before its
            // file is seen. Such a run is a whole run and is put back; the case is run again
            // until the signal came in time, and only that run counts.
            CtlxResult result;
            for (int attempt = 0; attempt < mostAttempts && !result.signalSent; ++attempt) {
                result = runCtlxProgram(run);
                if (!result.signalSent) {
                    ASSERT_EQ(result.status, 0) << result.err;
                    expectNoTemporaryLeft(snapshot(dir.path()));
                    putBack(dir.path(), before);
                }
            }
            const Files after = snapshot(dir.path());
            ASSERT_TRUE(result.signalSent) << "the program ended each time before " << r.watchedFile << " was seen";
            EXPECT_EQ(result.status, 128 + s.signalNumber) << result.err;
            expectNoTemporaryLeft(after);
            // Mostly the signal comes while the first output is made, and everything is as it
            // was; on a busy machine it may come later, once a split part is complete (complete
            // parts are kept) or as the target is renamed into place. Every file is either as it
            // was or as the complete run leaves it, and nothing is lost.
            for (const auto& [name, contents] : after) {
                const bool asBefore = before.count(name) != 0 && before.at(name) == contents;
                const bool asComplete = clean.count(name) != 0 && clean.at(name) == contents;
                EXPECT_TRUE(asBefore || asComplete) << name << " is neither as it was nor complete";
            }
            for (const auto& [name, contents] : before) {
                EXPECT_EQ(after.count(name), 1u) << name << " was lost";
            }
            putBack(dir.path(), before);
        }
    }
}

// A split over an old set of the same names. The old set is of another image, so that any part of
// the new one among it shows.
struct SplitOverOldSet {
    CopierFamily family;
    std::string source;
    std::string firstPart;
    std::vector<std::string> parts;
};

ImageSpec otherImage(ImageSpec recipe)
{
    recipe.name = "THE OLD SET OF PARTS";
    recipe.checksum = 0x4321;
    return recipe;
}

std::vector<SplitOverOldSet> splitsOverOldSets(int count)
{
    std::vector<SplitOverOldSet> splits{{CopierFamily::swc, "BIG.SMC", "PART.1", {}},
                                        {CopierFamily::mgd, "BIG.MGD", "SFA", {}}};
    for (int i = 0; i < count; ++i) {
        splits[0].parts.push_back("PART." + std::to_string(i + 1));
        splits[1].parts.push_back(std::string("SF") + static_cast<char>('A' + i));
    }
    return splits;
}

// The old set as an earlier split left it, the new image beside it.
void layOldSet(const ScratchDir& dir, const SplitOverOldSet& split, const ImageSpec& recipe, int partMbit)
{
    writeFile(dir / "OLD.IMG", makeImageFile(otherImage(recipe)));
    const CtlxResult old =
        runCtlxProgram({dir.path(), {"/S" + std::to_string(partMbit), "OLD.IMG", split.firstPart}, {}, {}});
    ASSERT_EQ(old.status, 0) << old.err;
    fs::remove(dir / "OLD.IMG");
    for (const std::string& part : split.parts) {
        ASSERT_TRUE(fs::exists(dir / part)) << part;
    }
}

TEST(Interrupt, SplitOverAnOldSetLeavesItAsItWasAtTheFirstAMiddleAndTheLastPart)
{
    // 8 parts of 16 Mbit each. The parts were once renamed one by one: Ctrl-C after some of them left
    // new parts beside old ones.
    struct Point {
        const char* label;
        const char* watchedFile;  // the part being written: own files are numbered in part order
    };
    const Point points[] = {{"first part", "CTLX0.TMP"}, {"middle part", "CTLX3.TMP"}, {"last part", "CTLX7.TMP"}};
    for (const SplitOverOldSet& split : splitsOverOldSets(8)) {
        ScratchDir dir;
        const ImageSpec recipe = largeImage(split.family);
        layOldSet(dir, split, recipe, 16);
        writeFile(dir / split.source, makeImageFile(recipe));
        const Files before = snapshot(dir.path());
        const std::vector<std::string> args{"/S16", split.source, split.firstPart};
        const CtlxResult cleanRun = runCtlxProgram(CtlxRun{dir.path(), args, {}, {}});
        ASSERT_EQ(cleanRun.status, 0) << cleanRun.err;
        const Files complete = snapshot(dir.path());
        putBack(dir.path(), before);
        for (const Point& point : points) {
            SCOPED_TRACE(split.firstPart + ", at the " + point.label);
            CtlxRun run{dir.path(), args, {}, {}};
            run.signalWhenFileAppears = point.watchedFile;
            run.signalToSend = SIGINT;
            // The parts take milliseconds: on a busy machine the program may be done before its file
            // is seen, or the signal may come once the new set has been put in place as a whole (it
            // waits while the set is renamed). Either run is put back and the case run again, until
            // the signal came while the set was being written; only that run counts, and no run may
            // leave anything but the old set or the whole new one.
            CtlxResult result;
            Files after;
            bool caughtInTheWork = false;
            for (int attempt = 0; attempt < mostAttempts && !caughtInTheWork; ++attempt) {
                result = runCtlxProgram(run);
                after = snapshot(dir.path());
                expectNoTemporaryLeft(after);
                ASSERT_TRUE(after == before || after == complete) << "the set is neither as it was nor whole";
                caughtInTheWork = result.signalSent && after == before;
                if (!caughtInTheWork) {
                    // A signal that came as the program ended finds it done.
                    const bool endedWell = result.status == 0 || (result.signalSent && result.status == 128 + SIGINT);
                    ASSERT_TRUE(endedWell) << result.status << ": " << result.err;
                    putBack(dir.path(), before);
                }
            }
            ASSERT_TRUE(caughtInTheWork) << "the signal never came while " << point.watchedFile << " was written";
            EXPECT_EQ(result.status, 128 + SIGINT) << result.err;
        }
    }
}

TEST(FullDisk, SplitOverAnOldSetLeavesItAsItWasAtTheFirstAMiddleAndTheLastPart)
{
    // 8 Mbit and three blocks, in parts of 2 Mbit: the last part is the largest, so a file size limit
    // just below it stops the split there; a disk full in a middle part is a write failing in it.
    struct Point {
        const char* label;
        std::uint64_t fileSizeLimit;
        std::optional<FaultPlan> fault;
    };
    // Per SWC part a header write and its 8 blocks in two pieces (the first ends on the part's 256 KiB
    // boundary); per MGD part the 8 blocks in one piece.
    const std::uint64_t firstPartLimit = image::mbitBytes;
    const std::uint64_t lastPartLimit = 512 + 2 * image::mbitBytes + image::blockBytes;
    for (const SplitOverOldSet& split : splitsOverOldSets(4)) {
        const bool swc = split.family == CopierFamily::swc;
        const int writesPerPart = swc ? 3 : 1;
        const Point points[] = {
            {"first part", firstPartLimit, std::nullopt},
            {"middle part", 0, FaultPlan{FileCall::write, 3 * writesPerPart, ENOSPC}},
            {"last part", lastPartLimit, std::nullopt},
        };
        ScratchDir dir;
        ImageSpec recipe = eightMbit(split.family);
        layOldSet(dir, split, recipe, 2);
        recipe.tailBytes = 3 * static_cast<int>(image::blockBytes);
        writeFile(dir / split.source, makeImageFile(recipe));
        const Files before = snapshot(dir.path());
        for (const Point& point : points) {
            SCOPED_TRACE(split.firstPart + ", at the " + point.label);
            int status = 0;
            std::string err;
            const std::vector<std::string> args{"/S2", split.source, split.firstPart};
            if (point.fault) {
                const InProcessResult result = runInProcess(dir.path(), args, "", point.fault);
                status = result.status;
                err = result.err;
                EXPECT_NE(err.find(split.parts[2] + ": No space left on device"), std::string::npos) << err;
            } else {
                CtlxRun run{dir.path(), args, {}, {}};
                run.fileSizeLimit = point.fileSizeLimit;
                const CtlxResult result = runCtlxProgram(run);
                status = result.status;
                err = result.err;
                const std::string failing =
                    point.fault ? "" : (point.fileSizeLimit == firstPartLimit ? split.parts[0] : split.parts[3]);
                EXPECT_NE(err.find(failing + ": " + fileTooLarge), std::string::npos) << err;
            }
            EXPECT_EQ(status, 1) << err;
            const Files after = snapshot(dir.path());
            expectNoTemporaryLeft(after);
            expectUnchanged(before, after);
            EXPECT_EQ(after.size(), before.size()) << "a file was added";
        }
    }
}

TEST(Interrupt, TwoSplitsOntoTheSameNamesNeverInterleaveTheirParts)
{
    // They once left a set that joined, with status 0, into neither image.
    for (const SplitOverOldSet& split : splitsOverOldSets(8)) {
        SCOPED_TRACE(split.firstPart);
        ScratchDir dir;
        const ImageSpec first = largeImage(split.family);
        const Bytes firstImage = makeImageFile(first);
        const Bytes secondImage = makeImageFile(otherImage(first));
        writeFile(dir / "ONE.IMG", firstImage);
        writeFile(dir / "TWO.IMG", secondImage);
        auto start = [&](const char* source) {
            return std::async(std::launch::async, [&dir, &split, source] {
                return runCtlxProgram({dir.path(), {"/S16", source, split.firstPart}, {}, {}});
            });
        };
        auto one = start("ONE.IMG");
        auto two = start("TWO.IMG");
        const std::vector<CtlxResult> results{one.get(), two.get()};
        for (const CtlxResult& result : results) {
            if (result.status != 0) {
                EXPECT_EQ(result.status, 1);
                EXPECT_NE(result.err.find("another run is writing a set in this directory"), std::string::npos)
                    << result.err;
            }
        }
        const CtlxResult join = runCtlxProgram({dir.path(), {"/J", split.firstPart, "JOINED.IMG"}, {}, {}});
        ASSERT_EQ(join.status, 0) << join.err;
        const Bytes joined = readFile(dir / "JOINED.IMG");
        EXPECT_TRUE(joined == firstImage || joined == secondImage) << "the set is one image's";
        expectNoTemporaryLeft(snapshot(dir.path()));
    }
}

// nohup, or a script's background job, starts the program with a signal ignored: it stays so, and
// the run goes on to its end.
TEST(Interrupt, ASignalIgnoredFromTheStartDoesNotEndTheRun)
{
    for (const int signalNumber : {SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(signalNumber);
        ScratchDir dir;
        writeFile(dir / "BIG.MGD", makeImageFile(largeImage(CopierFamily::mgd)));
        CtlxRun run{dir.path(), {"/C", "BIG.MGD", "OUT.SMC"}, {}, {}};
        run.signalWhenFileAppears = "CTLX0.TMP";
        run.signalToSend = signalNumber;
        run.ignoredSignals = {signalNumber};
        CtlxResult result;
        for (int attempt = 0; attempt < mostAttempts && !result.signalSent; ++attempt) {
            fs::remove(dir / "OUT.SMC");
            result = runCtlxProgram(run);
        }
        ASSERT_TRUE(result.signalSent) << "the program ended each time before its file was seen";
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(fs::file_size(dir / "OUT.SMC"), 512 + 128 * 131072u);
        expectNoTemporaryLeft(snapshot(dir.path()));
    }
}

}  // namespace
}  // namespace ctlx::testing
