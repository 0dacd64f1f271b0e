// The one shape of every end of a run: the rules of each kind, the text it writes, and the one end
// that carries it out.
#include "driver/run_end.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "driver/driver.h"
#include "driver_test_support.h"
#include "platform/terminal.h"

namespace ctlx {
namespace {

namespace fs = std::filesystem;

TEST(EndText, EachEndIsWordedForItsStream)
{
    struct Case {
        const char* label;
        EndKind kind;
        const char* message;
        std::string expected;
    };
    // clang-format off
    const Case cases[] = {
        {"the job done says nothing",        EndKind::done,          "",                      ""},
        {"not done says nothing either",     EndKind::notDone,       "",                      ""},
        {"the version line",                 EndKind::version,       "",                      "ctlx 1.61\n"},
        {"too few names",                    EndKind::askForTarget,  "",                      "I Need Target File Name !!\n"},
        {"a refusal is a line",              EndKind::refused,       sameFileMessage,         std::string(sameFileMessage) + "\n"},
        {"an error report is a line",        EndKind::errorReport,   "GONE.SMC: No such file", "GONE.SMC: No such file\n"},
        {"a join refused names the part",    EndKind::joinRefused,   "C:\\GAME.2: too short", "C:\\GAME.2: too short\n"},
        {"the split's screen text as it is", EndKind::splitTooLarge, "",                      "The Split File is The Same or Larger than Source File\n\r"},
        {"the memory check as it is",        EndKind::lackOfMemory,  "",                      memoryShortText},
        {"the impossible frame",             EndKind::formatError,   "",                      "Format Error!!\n"},
        {"a fixed text wins over a message", EndKind::version,       "ignored",               "ctlx 1.61\n"},
        {"the usage screen says nothing",    EndKind::notUnderstood, "",                      ""},
        {"a slip is one line of its own",    EndKind::notUnderstood, "ctlx: -c: not understood", "ctlx: -c: not understood\n"},
        {"--help writes on no stream",       EndKind::help,          "",                      ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(endText(RunEnd{c.kind, c.message}), c.expected);
    }
}

// The exit status a shell script reads: 0 the job done (or the usage screen, the version asked
// for), 2 a command line not understood, 254 the impossible frame, 1 every other end. Only a run
// that reached its end with its window drawn shows the closing summary.
TEST(EndRule, EachKindEndsWithItsStatusAndOnlyARunThatWentThroughShowsTheSummary)
{
    struct Case {
        EndKind kind;
        int status;
        bool summary;
    };
    // clang-format off
    const Case cases[] = {
        {EndKind::done, 0, true},            {EndKind::notDone, 1, true},         {EndKind::joinRefused, 1, true},
        {EndKind::usage, 0, false},          {EndKind::help, 0, false},
        {EndKind::notUnderstood, 2, false},  {EndKind::version, 0, false},
        {EndKind::askForTarget, 2, false},   {EndKind::refused, 1, false},        {EndKind::errorReport, 1, false},
        {EndKind::splitTooLarge, 1, false},  {EndKind::failure, 1, false},        {EndKind::sameFileInWork, 1, false},
        {EndKind::stopped, 1, false},        {EndKind::lackOfMemory, 1, false},   {EndKind::formatError, 254, false},
    };
    // clang-format on
    ASSERT_EQ(std::size(cases), endRules.size()) << "every kind of end has its case";
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(endRule(c.kind).status, c.status);
        EXPECT_EQ(endRule(c.kind).closingSummary, c.summary);
    }
}

TEST(FailureEnd, TheSameFileRefusalIsToldOnStandardOutputWhereverItIsFound)
{
    const RunEnd sameFile = failureEnd(sameFileRefusal());
    EXPECT_EQ(sameFile.kind, EndKind::sameFileInWork);
    EXPECT_EQ(sameFile.message, sameFileMessage);
    EXPECT_EQ(endRule(sameFile.kind).stream, EndStream::standardOutput);
    EXPECT_EQ(endRule(sameFile.kind).screen, EndScreen::belowWindow);

    const RunEnd failed = failureEnd(systemFailure(EIO, "C:\\GAME.2"));
    EXPECT_EQ(failed.kind, EndKind::failure);
    EXPECT_EQ(endRule(failed.kind).stream, EndStream::standardError);
    EXPECT_EQ(endText(failed), "C:\\GAME.2: Input/output error\n");
}

// The kind of a failure, never its text, chooses the end: a reason that happens to read like
// another end's text does not change it.
TEST(FailureEnd, EachKindOfFailureComesToItsOwnEnd)
{
    struct Case {
        FailureKind failure;
        EndKind end;
        bool toldAsReason;
    };
    // clang-format off
    const Case cases[] = {
        {FailureKind::system,         EndKind::failure,        false},
        {FailureKind::endedEarly,     EndKind::failure,        false},
        {FailureKind::notRegular,     EndKind::failure,        false},
        {FailureKind::refused,        EndKind::failure,        false},
        {FailureKind::setRefused,     EndKind::joinRefused,    false},
        {FailureKind::sameFile,       EndKind::sameFileInWork, false},
        {FailureKind::workFile,       EndKind::stopped,        false},
        {FailureKind::partNotCreated, EndKind::notDone,        true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failure));
        const RunEnd end = failureEnd(refusal("C:\\OUT.1", sameFileMessage, c.failure));
        EXPECT_EQ(end.kind, c.end);
        const std::string told = std::string("C:\\OUT.1: ") + sameFileMessage;
        EXPECT_EQ(end.message, c.toldAsReason ? "" : told);
        EXPECT_EQ(end.reason, c.toldAsReason ? told : "");
    }
}

using FinishRunTest = testing::RunStepTest;

// Once a drawing primitive ended the program itself, after the temporary target was made; now
// the impossible frame is an end like any other, and the one end removes what the run made.
TEST_F(FinishRunTest, TheImpossibleFrameRemovesTheTemporaryTargetAndEndsWith254)
{
    RunState run;
    run.args = {"CTLX", "/C", "GAME.SMC", "OUT.SWC"};
    ASSERT_TRUE(run.files.createOutput(run.target, "OUT.SWC", "OUT.SWC"));
    ASSERT_TRUE(fs::exists("CTLX0.TMP"));
    // Standard output is the test's own: the message is written there, so it goes to /dev/null.
    std::fflush(stdout);
    ASSERT_NE(std::freopen("/dev/null", "w", stdout), nullptr);

    const int status = finishRun(run, RunEnd{EndKind::formatError});

    EXPECT_EQ(status, statusFormatError);
    EXPECT_FALSE(fs::exists("CTLX0.TMP"));
    EXPECT_FALSE(fs::exists("OUT.SWC"));
}

TEST_F(FinishRunTest, TheImpossibleFrameSaysFormatErrorOnStandardOutputFirst)
{
    // The message goes to standard output; sending that to the child's standard error lets the
    // death test see it. What follows it is the screen's transcript.
    EXPECT_EXIT(
        {
            if (std::freopen("/dev/stderr", "w", stdout) == nullptr) {
                std::abort();
            }
            RunState run;
            endProgram(finishRun(run, RunEnd{EndKind::formatError}));
        },
        ::testing::ExitedWithCode(254), "^Format Error!!\n");
}

// The memory check's refusal ends through the same door: its text on the screen, nothing else.
TEST_F(FinishRunTest, TheMemoryRefusalIsItsScreenTextAndStatus1)
{
    RunState run;

    EXPECT_EQ(finishRun(run, RunEnd{EndKind::lackOfMemory}), statusNotDone);

    EXPECT_EQ(renderTranscript(), "Sorry,I can't Execute !!\nBecause I need Memory at least 200 K !!\n");
}

}  // namespace
}  // namespace ctlx
