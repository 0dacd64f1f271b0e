// Every command with each kind of file call failing in turn (the 1st, 2nd, ... up to the last open,
// read, write, seek, rename, remove, stat or space reservation that a clean run makes, counted
// first): the run must end cleanly, say what failed, and leave every file either as it was before
// the run or as a complete run leaves it; a run that says it is done must have done all of it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/in_process_run.h"
#include "support/fault_plan.h"
#include "support/image_builder.h"

namespace ctlx::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

struct CommandCase {
    const char* label;
    std::vector<std::string> args;
    std::string keys;
    bool existingTarget;  // OUT.SMC (or OUT.1) is there before the run
    bool multiPart;       // the source is the first of a set of parts
};

// clang-format off
const CommandCase commandCases[] = {
    {"report",                 {"GAME.SMC"},                   "",           false, false},
    {"convert",                {"/C", "GAME.SMC", "OUT.SMC"},  "",           false, false},
    {"convert over a target",  {"/C", "GAME.SMC", "OUT.SMC"},  "",           true,  false},
    {"force convert",          {"/F", "GAME.SMC", "OUT.SMC"},  "",           true,  false},
    {"convert a set",          {"/C", "PART.1", "OUT.SMC"},    "",           true,  true},
    {"join",                   {"/J", "PART.1", "OUT.SMC"},    "",           false, true},
    {"join over a target",     {"/J", "PART.1", "OUT.SMC"},    "",           true,  true},
    {"split",                  {"/S2", "GAME.SMC", "OUT.1"},   "",           false, false},
    {"split over a target",    {"/S2", "GAME.SMC", "OUT.1"},   "",           true,  false},
    {"card name",              {"/N", "GAME.SMC"},             "NEW NAME\r", false, false},
    {"card name, any byte",    {"/M", "GAME.SMC"},             "\xA4\xA4\r", false, false},
};

struct FaultKind {
    const char* label;
    FileCall call;
    int error;
};

const FaultKind faultKinds[] = {
    {"open",   FileCall::open,   EACCES},
    {"read",   FileCall::read,   EIO},
    {"write",  FileCall::write,  ENOSPC},
    {"seek",   FileCall::seek,   EIO},
    {"rename", FileCall::rename, EXDEV},
    {"remove", FileCall::remove, EBUSY},
    {"stat",   FileCall::stat,   EIO},
    {"reserve, disk full", FileCall::reserve, ENOSPC},
    {"reserve, too large", FileCall::reserve, EFBIG},
};
// clang-format on

std::string targetOf(const CommandCase& command)
{
    return command.args.size() >= 3 ? command.args[2] : "";
}

// The starting directory: a 4 Mbit image, or a set of two SWC parts, an old target, and a file
// that no run may touch.
void prepare(const fs::path& dir, const CommandCase& command)
{
    const std::string notes = "not an image: a file that no run may touch";
    writeFile(dir / "NOTES.TXT", std::vector<std::uint8_t>(notes.begin(), notes.end()));
    ImageSpec recipe;
    recipe.sizeMbit = 4;
    recipe.romSize = 9;  // 4 Mbit, the smallest size the header can claim
    if (command.multiPart) {
        recipe.family = CopierFamily::swc;
        ImageSpec first = recipe;
        first.sizeMbit = 2;
        first.copierFlags = 0x40;
        writeFile(dir / "PART.1", makeImageFile(first));
        ImageSpec second = recipe;
        second.sizeMbit = 2;
        writeFile(dir / "PART.2", makeImageFile(second));
    } else {
        writeFile(dir / "GAME.SMC", makeImageFile(recipe));
    }
    if (command.existingTarget) {
        const std::string old = "an old file that only a complete run may replace";
        writeFile(dir / targetOf(command), std::vector<std::uint8_t>(old.begin(), old.end()));
    }
}

bool joinsParts(const CommandCase& command)
{
    return command.multiPart;
}

bool ownFile(const std::string& name)
{
    return name.rfind("CTLX", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".TMP") == 0;
}

void checkFaultyRun(const CommandCase& command, const FaultKind& kind, const InProcessResult& result,
                    const Files& before, const Files& clean, const Files& after)
{
    const std::string errorText = std::strerror(kind.error);
    ASSERT_TRUE(result.status == 0 || result.status == 1) << result.status;
    if (result.status == 0) {
        EXPECT_TRUE(after == clean) << "done, yet not as a complete run leaves it: " << result.err;
        return;
    }
    // The system's text on the error stream, or in the window (a part that cannot be created); a
    // part of a set that cannot be opened is a missing part, and the join gives up on it.
    const bool told = result.err.find(errorText) != std::string::npos ||
                      result.transcript.find(errorText) != std::string::npos ||
                      result.transcript.find("Open Error!!") != std::string::npos ||
                      (kind.call == FileCall::open && joinsParts(command) &&
                       (result.transcript.find("Skipping") != std::string::npos ||
                        result.transcript.find("Joining Image File Failed") != std::string::npos));
    EXPECT_TRUE(told) << "no clear message: " << result.err << result.transcript;
    for (const auto& [name, contents] : after) {
        // A file of the run's own that could not be removed stays, and the run says so.
        if (ownFile(name) && result.err.find(name + ": " + errorText) != std::string::npos) {
            continue;
        }
        EXPECT_FALSE(ownFile(name)) << name << " was left behind";
        const auto old = before.find(name);
        const auto done = clean.find(name);
        const bool asBefore = old != before.end() && old->second == contents;
        const bool asComplete = done != clean.end() && done->second == contents;
        EXPECT_TRUE(asBefore || asComplete) << name << " is neither as it was nor as a complete run leaves it";
    }
    for (const auto& [name, contents] : before) {
        EXPECT_EQ(after.count(name), 1u) << name << " was lost";
    }
    const std::string source = command.multiPart ? "PART.1" : "GAME.SMC";
    const bool writesSource = command.args[0] == "/N" || command.args[0] == "/M";
    if (!writesSource && after.count(source) != 0) {
        EXPECT_TRUE(after.at(source) == before.at(source)) << "the source changed";
    }
    // Only a complete job replaces an old target: when the one thing that failed was the removal
    // of a file of the run's own, the job itself may be done.
    const std::string target = targetOf(command);
    const bool convertOrJoin = command.args[0] == "/C" || command.args[0] == "/F" || command.args[0] == "/J";
    const bool ownFileLeft = kind.call == FileCall::remove && result.err.rfind("CTLX", 0) == 0;
    if (convertOrJoin && before.count(target) != 0 && after.count(target) != 0 && !ownFileLeft) {
        EXPECT_TRUE(after.at(target) == before.at(target)) << "the old target changed";
    }
}

// The directory before the command and after its clean run.
struct StartAndEnd {
    Files before;
    Files clean;
};

StartAndEnd startAndEndOf(const CommandCase& command)
{
    ScratchDir dir;
    prepare(dir.path(), command);
    StartAndEnd files{snapshotFiles(dir.path()), {}};
    const InProcessResult result = runInProcess(dir.path(), command.args, command.keys);
    EXPECT_EQ(result.status, 0) << result.err;
    files.clean = snapshotFiles(dir.path());
    return files;
}

// The calls of the kind that a clean run makes, counted by a plan that never fires.
int callsOfCleanRun(const CommandCase& command, FileCall call)
{
    constexpr int neverReached = 1 << 30;
    ScratchDir dir;
    prepare(dir.path(), command);
    const InProcessResult result =
        runInProcess(dir.path(), command.args, command.keys, FaultPlan{call, neverReached, 0});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.plannedCalls;
}

// The 1st, 2nd, ... up to the last call of the kind that the clean run makes fails in turn; each
// planned call must be reached (the calls before it are the clean run's), and one past the count
// fails nothing, so that the walk ends on the counted last call, not on a cap. Returns the count.
int walkFaults(const CommandCase& command, const FaultKind& kind, const StartAndEnd& files)
{
    const int count = callsOfCleanRun(command, kind.call);
    for (int nth = 1; nth <= count + 1; ++nth) {
        SCOPED_TRACE(std::string(kind.label) + " number " + std::to_string(nth) + " of " + std::to_string(count));
        ScratchDir dir;
        prepare(dir.path(), command);
        const InProcessResult result =
            runInProcess(dir.path(), command.args, command.keys, FaultPlan{kind.call, nth, kind.error});
        const Files after = snapshotFiles(dir.path());
        if (nth <= count) {
            EXPECT_EQ(result.plannedCalls, nth) << "the planned call was never made";
            checkFaultyRun(command, kind, result, files.before, files.clean, after);
        } else {
            EXPECT_EQ(result.plannedCalls, count) << "the run made more calls of the kind than its count";
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, "");
            EXPECT_TRUE(after == files.clean) << "past the last call, yet not the clean run";
        }
    }
    return count;
}

// What a walk reached, for whoever runs the test by hand: per command, the calls of each kind
// failed in turn.
class WalkFigures {
public:
    void add(const CommandCase& command, const FaultKind& kind, int count)
    {
        runs_ += count + 1;
        if (line_.rfind(command.label, 0) != 0) {
            flushLine();
            line_.assign(command.label).append(":");
        }
        line_.append(" ").append(kind.label);
        if (count == 0) {
            line_.append(" none;");
        } else {
            line_.append(" 1..").append(std::to_string(count)).append(";");
        }
    }
    ~WalkFigures()
    {
        flushLine();
        std::printf("%d runs in the walk\n", runs_);
    }
    WalkFigures() = default;
    WalkFigures(const WalkFigures&) = delete;
    WalkFigures& operator=(const WalkFigures&) = delete;

private:
    void flushLine()
    {
        if (!line_.empty()) {
            std::printf("%s\n", line_.c_str());
        }
    }
    std::string line_;
    int runs_ = 0;
};

TEST(FaultInjection, EveryFailingFileCallEndsCleanlyForEveryCommand)
{
    WalkFigures figures;
    for (const CommandCase& command : commandCases) {
        SCOPED_TRACE(command.label);
        const StartAndEnd files = startAndEndOf(command);
        for (const FaultKind& kind : faultKinds) {
            figures.add(command, kind, walkFaults(command, kind, files));
        }
    }
}

Files cleanRun(const CommandCase& command, std::optional<FaultPlan> fault = std::nullopt)
{
    ScratchDir dir;
    prepare(dir.path(), command);
    const InProcessResult result = runInProcess(dir.path(), command.args, command.keys, fault);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return snapshotFiles(dir.path());
}

TEST(FaultInjection, ReadsAndWritesCutShortAtEveryCallLeaveTheSameFiles)
{
    // The system may move less than asked at any read or write: each of them in turn coming up
    // short must still give exactly the files of a plain run, the conversion of a joined set
    // included. The walk goes to the last call of the kind that a clean run makes.
    for (const CommandCase& command : commandCases) {
        SCOPED_TRACE(command.label);
        for (const FileCall call : {FileCall::read, FileCall::write}) {
            SCOPED_TRACE(call == FileCall::read ? "read" : "write");
            const int calls = callsOfCleanRun(command, call);
            const Files clean = cleanRun(command);
            if (call == FileCall::read) {
                EXPECT_GT(calls, 0) << "the walk must reach the copy";
            }
            for (int nth = 1; nth <= calls; ++nth) {
                SCOPED_TRACE("short call number " + std::to_string(nth) + " of " + std::to_string(calls));
                EXPECT_TRUE(cleanRun(command, FaultPlan{call, nth, 0}) == clean);
            }
        }
    }
}

}  // namespace
}  // namespace ctlx::testing
