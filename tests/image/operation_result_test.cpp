/*
 * Checks how low-level results turn into what an operation reports: a status becomes an
 * OperationResult with a failure kind, and messages take the form of a name, a colon and a reason.
 * lastFailureOf takes its reason from the error recorded by the most recent failed file call, so
 * that test makes an open fail first. addFailure appends a second failure to a first one without
 * replacing it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "image/operation_result.h"
#include "platform/platform_state.h"

namespace ctlx {
namespace {

TEST(OperationResult, AStatusBecomesARunCourseOrAFailureOfReadingOrWriting)
{
    const OperationResult done = resultOf(IoStatus{});
    EXPECT_TRUE(done.ok());
    EXPECT_EQ(done.failure, OperationFailure::none);
    EXPECT_EQ(done.message, "");

    const OperationResult failed = resultOf(IoStatus{false, "C:\\GAME.SMC: Input/output error"});
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.failure, OperationFailure::readOrWrite);
    EXPECT_EQ(failed.message, "C:\\GAME.SMC: Input/output error");

    // Any kind other than none makes ok() false, even with an empty message.
    EXPECT_FALSE(OperationResult{.failure = OperationFailure::partNotCreated}.ok());
    EXPECT_FALSE(OperationResult{.failure = OperationFailure::workFile}.ok());
}

TEST(OperationResult, MessagesNameTheFileThenSayWhy)
{
    struct Case {
        const char* name;
        const char* reason;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\GAME.2", "not a regular file", "C:\\GAME.2: not a regular file"},
        {"", "why", ": why"},  // an empty name keeps its separator, as every message had it
        {"C:\\OUT.1", "", "C:\\OUT.1: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(namedMessage(c.name, c.reason), c.expected);
    }
}

TEST(OperationResult, TheLastFailureIsToldUnderTheNameAsGiven)
{
    resetPlatformState();
    FileHandle missing;
    // Fails on purpose to record ENOENT. The path opened differs from the name passed below, which
    // shows that the message uses the name it is given.
    ASSERT_FALSE(openFile(missing, "/nonexistent-ctlx-dir/GAME.SMC", OpenMode::read));
    EXPECT_EQ(lastFailureOf("C:\\game.smc"), std::string("C:\\game.smc: ") + std::strerror(ENOENT));
    EXPECT_EQ(lastFailureOf("C:\\game.smc"), "C:\\game.smc: " + lastErrorText());
}

TEST(OperationResult, AFailedCleanUpIsToldAfterTheFailure)
{
    IoStatus failure{false, "C:\\OUT.2: No space left on device"};
    // A successful clean-up adds neither text nor separator; a failed one is appended after a
    // semicolon, so the original cause stays first.
    addFailure(failure, IoStatus{});
    EXPECT_EQ(failure.message, "C:\\OUT.2: No space left on device");
    addFailure(failure, IoStatus{false, "C:\\OUT.2: Permission denied"});
    EXPECT_FALSE(failure.ok);
    EXPECT_EQ(failure.message, "C:\\OUT.2: No space left on device; C:\\OUT.2: Permission denied");
}

}  // namespace
}  // namespace ctlx
