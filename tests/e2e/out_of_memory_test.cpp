// The system's memory running out anywhere in a run: every command with its 1st, 2nd, ... allocation
// failing in turn, up to the last one a clean run makes. The run must end as the memory check does
// ("Sorry,I can't Execute !!", status 1), leave no file of its own, and leave every file as it was
// or as a complete run leaves it. This binary replaces the global operator new to make that happen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "e2e/in_process_run.h"
#include "support/image_builder.h"
#include "support/in_process.h"

namespace {

// Counted only between the run's start and its end; the nth allocation then fails, once.
struct AllocationPlan {
    bool counting = false;
    long count = 0;
    long failAt = 0;  // 0: none fails
    bool failed = false;
};
AllocationPlan plan;

}  // namespace

void* operator new(std::size_t size)
{
    if (plan.counting) {
        ++plan.count;
        if (plan.count == plan.failAt) {
            plan.failed = true;
            throw std::bad_alloc();
        }
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

// GCC takes the free of a block that this very operator new took from malloc for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace ctlx::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Written at the cursor (below the window, once there is one), so the two lines are looked for apart.
constexpr const char* memoryAnswer[] = {"Sorry,I can't Execute !!", "Because I need Memory at least 200 K !!"};
const std::string oldTarget = "an old file that only a complete run may replace";

struct CommandCase {
    const char* label;
    std::vector<std::string> args;
    std::string keys;
    bool multiPart;  // the source is the first of a set of two SWC parts
};

// clang-format off
const CommandCase commandCases[] = {
    {"report",         {"GAME.SMC"},                  "",           false},
    {"convert",        {"/C", "GAME.SMC", "OUT.SMC"}, "",           false},
    {"convert a set",  {"/C", "PART.1", "OUT.SMC"},   "",           true},
    {"join",           {"/J", "PART.1", "OUT.SMC"},   "",           true},
    {"split",          {"/S2", "GAME.SMC", "OUT.1"},  "",           false},
    {"card name",      {"/N", "GAME.SMC"},            "NEW NAME\r", false},
    {"usage",          {"/C", "A", "B", "C"},         "",           false},
};
// clang-format on

void prepare(const fs::path& dir, const CommandCase& command)
{
    ImageSpec recipe;
    recipe.sizeMbit = 4;
    recipe.romSize = 9;
    if (command.multiPart) {
        ImageSpec part = recipe;
        part.family = CopierFamily::swc;
        part.sizeMbit = 2;
        part.copierFlags = image::swcMoreParts;
        writeFile(dir / "PART.1", makeImageFile(part));
        part.copierFlags = 0;
        writeFile(dir / "PART.2", makeImageFile(part));
    } else {
        writeFile(dir / "GAME.SMC", makeImageFile(recipe));
    }
    if (command.args.size() == 3) {
        writeFile(dir / command.args[2], std::vector<std::uint8_t>(oldTarget.begin(), oldTarget.end()));
    }
}

bool ownFile(const std::string& name)
{
    return name.rfind("CTLX", 0) == 0;
}

struct Counted {
    InProcessResult result;
    long allocations = 0;
    bool failed = false;
    Files after;
};

Counted runFailingAt(const CommandCase& command, long failAt)
{
    ScratchDir dir;
    prepare(dir.path(), command);
    plan = AllocationPlan{.failAt = failAt};
    setRunBoundaries({[] { plan.counting = true; }, [] { plan.counting = false; }});
    Counted counted;
    counted.result = runInProcess(dir.path(), command.args, command.keys);
    setRunBoundaries({});
    plan.counting = false;
    counted.allocations = plan.count;
    counted.failed = plan.failed;
    counted.after = snapshotFiles(dir.path());
    return counted;
}

TEST(OutOfMemory, EveryFailingAllocationEndsAsTheMemoryCheckDoesForEveryCommand)
{
    for (const CommandCase& command : commandCases) {
        SCOPED_TRACE(command.label);
        Files before;
        {
            ScratchDir dir;
            prepare(dir.path(), command);
            before = snapshotFiles(dir.path());
        }
        // A first run makes what the process keeps for later runs (the width locale, say), so the
        // run counted is the second.
        runFailingAt(command, 0);
        const Counted clean = runFailingAt(command, 0);
        ASSERT_GT(clean.allocations, 0);
        ASSERT_EQ(clean.result.transcript.find("Sorry"), std::string::npos);
        // Every allocation of the clean run fails once; one past the last fails none, and that run
        // must be the clean one again, which shows that the walk reached the end.
        for (long nth = 1; nth <= clean.allocations + 1; ++nth) {
            SCOPED_TRACE("allocation number " + std::to_string(nth) + " of " + std::to_string(clean.allocations));
            const Counted run = runFailingAt(command, nth);
            if (nth > clean.allocations) {
                EXPECT_FALSE(run.failed);
                EXPECT_EQ(run.result.status, clean.result.status);
                EXPECT_TRUE(run.after == clean.after);
                continue;
            }
            ASSERT_TRUE(run.failed) << "the run made fewer allocations than the clean one";
            EXPECT_EQ(run.result.status, 1);
            for (const char* line : memoryAnswer) {
                EXPECT_NE(run.result.transcript.find(line), std::string::npos) << run.result.transcript;
            }
            for (const auto& [name, contents] : run.after) {
                EXPECT_FALSE(ownFile(name)) << name << " was left behind";
                const auto old = before.find(name);
                const auto done = clean.after.find(name);
                const bool asBefore = old != before.end() && old->second == contents;
                const bool asComplete = done != clean.after.end() && done->second == contents;
                EXPECT_TRUE(asBefore || asComplete) << name << " is neither as it was nor as a complete run leaves it";
            }
            for (const auto& [name, contents] : before) {
                EXPECT_EQ(run.after.count(name), 1u) << name << " was lost";
            }
        }
    }
}

}  // namespace
}  // namespace ctlx::testing
