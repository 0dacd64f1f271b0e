// A full disk and an interrupt in the middle of the work, on the built program: the largest file it
// may write is lowered (RLIMIT_FSIZE, SIGXFSZ ignored), or SIGINT / SIGTERM arrives once its
// temporary target or work file is there. Each run must fail with the right status, say what failed
// and leave nothing incomplete, with the source and an old target as they were.
#include <gtest/gtest.h>

#include <csignal>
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
    const CtlxResult split = runCtlxProgram({dir.path(), {"/S" + std::to_string(partMbit), "GAME.SMC", firstPart}, {}, {}});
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

struct SignalCase {
    const char* label;
    int signalNumber;
};

// clang-format off
const SignalCase signalCases[] = {
    {"SIGINT",  SIGINT},
    {"SIGTERM", SIGTERM},
    {"SIGHUP",  SIGHUP},
    {"SIGQUIT", SIGQUIT},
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

TEST(Interrupt, SignalDuringTheWorkEndsWith128PlusSignalAndLeavesNothingIncomplete)
{
    for (const InterruptedRun& r : interruptedRuns) {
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
            // Each run must leave the directory as it found it, so one look before serves them all.
            const Files before = snapshot(dir.path());
            for (const SignalCase& s : signalCases) {
                SCOPED_TRACE(std::string(r.label) + ", " + s.label + (oldTargetThere ? ", over a target" : ""));
                CtlxRun run{dir.path(), r.args, {}, {}};
                run.signalWhenFileAppears = r.watchedFile;
                run.signalToSend = s.signalNumber;
                const CtlxResult result = runCtlxProgram(run);
                const Files after = snapshot(dir.path());
                ASSERT_TRUE(result.signalSent) << "the program ended before " << r.watchedFile << " was seen";
                EXPECT_EQ(result.status, 128 + s.signalNumber) << result.err;
                expectNoTemporaryLeft(after);
                expectUnchanged(before, after);
                EXPECT_EQ(after.size(), before.size()) << "a file was added";
            }
        }
    }
}

}  // namespace
}  // namespace ctlx::testing
