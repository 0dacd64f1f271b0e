/*
 * Checks how a Status stands for either success or one Failure, and how that Failure becomes the
 * text a user reads. The expected texts show the pattern: the file's name, a colon, then the given
 * reason or, where there is none, the system's text for the errno. Later failures can be appended
 * to a Status, and the name in it can be exchanged before the message is made.
 */
#include "platform/failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/platform_state.h"

namespace ctlx {
namespace {

TEST(Status, IsDoneOrCarriesTheOneFailureThatStoppedTheWork)
{
    const Status done;
    EXPECT_TRUE(done.ok());
    EXPECT_TRUE(static_cast<bool>(done));
    EXPECT_EQ(done.kind(), FailureKind::none);
    EXPECT_EQ(done.message(), "");

    const Status failed = systemFailure(EIO, "C:\\GAME.SMC");
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.kind(), FailureKind::system);
    EXPECT_EQ(failed.failure().error, EIO);
    EXPECT_EQ(failed.message(), "C:\\GAME.SMC: Input/output error");

    EXPECT_FALSE(Status{Failure{FailureKind::partNotCreated}}.ok());
    EXPECT_FALSE(Status{Failure{FailureKind::workFile}}.ok());
}

// The one place a failure becomes text: every message about a file is one of these.
TEST(Describe, NamesTheFileThenGivesTheReasonOrTheSystemsText)
{
    // An empty reason falls back to the errno text: the refusal of OUT.1 carries none and reads
    // "Invalid argument", the text of EINVAL.
    struct Case {
        Failure failure;
        std::string text;
        std::string message;
    };
    // clang-format off
    const Case cases[] = {
        {systemFailure(EIO, "GAME.SMC"),                                         "Input/output error",         "GAME.SMC: Input/output error"},
        {refusal("PIPE.SMC", "a FIFO, not a regular file", FailureKind::notRegular), "a FIFO, not a regular file", "PIPE.SMC: a FIFO, not a regular file"},
        {refusal("C:\\GAME.2", "not a regular file"),                            "not a regular file",         "C:\\GAME.2: not a regular file"},
        // A failure of no file in particular is its text alone.
        {refusal("", "why"),                                                     "why",                        "why"},
        {systemFailure(ENOENT),                                                  "No such file or directory",  "No such file or directory"},
        {refusal("C:\\OUT.1", ""),                                               "Invalid argument",           "C:\\OUT.1: Invalid argument"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(failureText(c.failure), c.text);
        EXPECT_EQ(describe(c.failure), c.message);
    }
}

TEST(Status, AFailedCleanUpIsToldAfterTheFailure)
{
    Status failure = systemFailure(ENOSPC, "C:\\OUT.2");
    // Adding a Status that is done must leave the message as it was, so a caller can pass on the
    // result of a clean-up without testing it first.
    failure.alsoFailed(Status{});
    EXPECT_EQ(failure.message(), "C:\\OUT.2: No space left on device");
    failure.alsoFailed(systemFailure(EACCES, "C:\\OUT.2"));
    EXPECT_FALSE(failure.ok());
    EXPECT_EQ(failure.message(), "C:\\OUT.2: No space left on device; C:\\OUT.2: Permission denied");
}

TEST(Status, AFailureOfTheFileLayerIsToldUnderTheNameTheCallerGives)
{
    resetPlatformState();
    FileHandle missing;
    // The layer is asked for a host path, but the message must show the caller's name instead. The
    // kind of failure is looked at before std::move gives the Status away.
    Status opened = openFile(missing, "/nonexistent-ctlx-dir/GAME.SMC", OpenMode::read);
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(isAbsence(opened.failure()));
    EXPECT_EQ(std::move(opened).named("C:\\game.smc").message(), std::string("C:\\game.smc: ") + std::strerror(ENOENT));
}

}  // namespace
}  // namespace ctlx
