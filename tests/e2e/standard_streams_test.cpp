// The built program with its standard streams as a shell can leave them: closed (`>&-`, `<&-`,
// `2>&-`), on a full disk, on a pipe whose reader has gone; and with its memory limited as by
// `ulimit -v`. No file of the run may ever be a standard stream, a lost write of either stream is
// a failed run, and a lack of memory is answered, never an abort.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "e2e/run_ctlx.h"
#include "support/image_builder.h"

namespace ctlx::testing {
namespace {

using Stream = CtlxRun::Stream;
using Files = std::map<std::string, std::string>;

const std::string writeErrorFull = "ctlx: write error: No space left on device\n";

struct Place {
    ScratchDir dir;
    Place()
    {
        writeFile(dir / "GAME.SMC", makeImageFile({}));
        const std::string old = "an old target";
        writeFile(dir / "OUT.SWC", std::vector<std::uint8_t>(old.begin(), old.end()));
    }
    CtlxRun runOf(std::vector<std::string> args, std::string input = {}) const
    {
        return CtlxRun{dir.path(), std::move(args), std::move(input), {}};
    }
    Files files() const { return snapshotFiles(dir.path()); }
};

// `printf 'NAME\n' | ctlx /N GAME.SMC >&-` opened the image on descriptor 1 and wrote 2,132 bytes
// of the final screen over its header and vectors, with status 0.
TEST(StandardStreams, ClosedStreamsAreNeverAFileOfTheRun)
{
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::string input;
        Stream in, out, err;
    };
    // clang-format off
    const Case cases[] = {
        {"/N, output closed",          {"/N", "GAME.SMC"},            "NAME\n", Stream::captured, Stream::closed,   Stream::captured},
        {"/N, error closed",           {"/N", "GAME.SMC"},            "NAME\n", Stream::captured, Stream::captured, Stream::closed},
        {"/N, output and error closed", {"/N", "GAME.SMC"},           "NAME\n", Stream::captured, Stream::closed,   Stream::closed},
        {"/C, input closed",           {"/C", "GAME.SMC", "OUT.SWC"}, "",       Stream::closed,   Stream::captured, Stream::captured},
        {"/C, all three closed",       {"/C", "GAME.SMC", "OUT.SWC"}, "",       Stream::closed,   Stream::closed,   Stream::closed},
        {"/S2, all three closed",      {"/S2", "GAME.SMC", "PART.1"}, "",       Stream::closed,   Stream::closed,   Stream::closed},
        {"report, output closed",      {"GAME.SMC"},                  "",       Stream::captured, Stream::closed,   Stream::captured},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Place clean;
        const CtlxResult cleanRun = runCtlxProgram(clean.runOf(c.args, c.input));
        ASSERT_EQ(cleanRun.status, 0) << cleanRun.err;
        const Place place;
        CtlxRun run = place.runOf(c.args, c.input);
        run.inputStream = c.in;
        run.outputStream = c.out;
        run.errorStream = c.err;
        const CtlxResult result = runCtlxProgram(run);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(place.files() == clean.files()) << "the files are not as a run with open streams leaves them";
    }
}

// `ctlx GAME.SMC >/dev/full` and `ctlx --version >/dev/full` ended with status 0 and no message.
TEST(StandardStreams, AFullDiskOnStandardOutputIsAFailedRunWithAMessage)
{
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int status;
        bool told;  // something was to be written to standard output, and the loss is told
    };
    // clang-format off
    const Case cases[] = {
        {"report",                      {"GAME.SMC"},                   1, true},
        {"--version",                   {"--version"},                  1, true},
        {"usage screen",                {},                             1, true},
        {"help",                        {"--help"},                     1, true},
        {"conversion",                  {"/C", "GAME.SMC", "OUT.SWC"},  1, true},
        // Already a failure: its own status says more than a lost screen.
        {"usage, line not understood",  {"/C", "A", "B", "C"},          2, true},
        // Only the error report, on standard error: the screen stayed blank.
        {"missing source",              {"NOFILE.SMC"},                 1, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Place place;
        CtlxRun run = place.runOf(c.args);
        run.outputStream = Stream::full;
        const CtlxResult result = runCtlxProgram(run);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err.find(writeErrorFull) != std::string::npos, c.told) << result.err;
    }
}

TEST(StandardStreams, AFullDiskOnStandardErrorIsAFailedRunOnlyWhenSomethingWasToBeSaid)
{
    const Place place;
    CtlxRun report = place.runOf({"GAME.SMC"});
    report.errorStream = Stream::full;
    EXPECT_EQ(runCtlxProgram(report).status, 0) << "nothing was written there";
    CtlxRun missing = place.runOf({"/C", "NOFILE.SMC", "OUT.SWC"});
    missing.errorStream = Stream::full;
    const CtlxResult result = runCtlxProgram(missing);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
}

// A closed pipe raises SIGPIPE, which ends the run as any ending signal does; a program started
// with SIGPIPE ignored sees the write fail instead, and says so.
TEST(StandardStreams, AClosedPipeEndsBySignalOrWithAMessageWhenTheSignalIsIgnored)
{
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE at its default");
        const Place place;
        CtlxRun run = place.runOf({"GAME.SMC"});
        run.outputStream = Stream::closedPipe;
        if (ignored) {
            run.ignoredSignals = {SIGPIPE};
        }
        const CtlxResult result = runCtlxProgram(run);
        EXPECT_EQ(result.status, ignored ? 1 : 128 + SIGPIPE);
        EXPECT_EQ(result.err, ignored ? "ctlx: write error: Broken pipe\n" : "");
    }
}

// Under `ulimit -v 3000` the program aborted on an uncaught allocation failure (status 134). Limits
// from too small to start at all to enough for the whole run: each run either cannot start (the
// loader says so, 127), or ends as the memory check does, or is the clean run.
TEST(StandardStreams, AnAddressSpaceTooSmallIsAnsweredAsTheMemoryCheckDoes)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs far more address space than any limit here";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs far more address space than any limit here";
#endif
#endif
    const Place clean;
    const CtlxResult cleanRun = runCtlxProgram(clean.runOf({"/C", "GAME.SMC", "OUT.SWC"}));
    ASSERT_EQ(cleanRun.status, 0);
    int answered = 0;
    int completed = 0;
    bool loaderSpoke = false;
    for (std::uint64_t kib = 1024; kib <= 16384; kib += 128) {
        SCOPED_TRACE(std::to_string(kib) + " KiB");
        const Place place;
        const Files before = place.files();
        CtlxRun run = place.runOf({"/C", "GAME.SMC", "OUT.SWC"});
        run.addressSpaceLimit = kib * 1024;
        const CtlxResult result = runCtlxProgram(run);
        const Files after = place.files();
        // Too small for the loader, or for the C++ runtime's own start before main (its handler of
        // last resort speaks then; the program's own, set first thing in main, would not).
        // Smaller still, the kernel cannot even map the program and its libraries: it dies silently
        // at once, at limits below those at which the loader gets far enough to say so.
        loaderSpoke = loaderSpoke || result.status == 127;
        const bool notMapped =
            !loaderSpoke && result.status == 128 + SIGSEGV && result.out.empty() && result.err.empty();
        const bool notStarted =
            notMapped || result.status == 127 ||
            (result.status == 128 + SIGABRT && result.err == "terminate called without an active exception\n");
        if (notStarted) {
            EXPECT_TRUE(after == before);
            continue;
        }
        if (result.status == 0) {
            EXPECT_TRUE(after == clean.files());
            ++completed;
            continue;
        }
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.out.find("Sorry,I can't Execute !!"), std::string::npos) << result.out;
        // Memory may also run out once the target is complete, as the screen is written.
        EXPECT_TRUE(after == before || after == clean.files()) << "a file of the run's own left, or a target half made";
        ++answered;
    }
    EXPECT_GT(answered, 0) << "no limit fell between starting and finishing: the walk proved nothing";
    EXPECT_GT(completed, 0);
}

}  // namespace
}  // namespace ctlx::testing
