/*
 * Checks that ReadAhead fills the caller's memory from an open file on a thread of its own. A
 * successful start comes first, then begin and finish in turn; file and memory must stay in place
 * until finish or the destructor has returned. SourceFile supplies a file of known content to
 * compare with. Two tests change the processor set or the signal handling, which reach beyond the
 * test, and put them back.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/files.h"
#include "platform/platform_state.h"
#include "platform/read_ahead.h"
#include "support/image_builder.h"

namespace ctlx {
namespace {

using testing::ScratchDir;

struct SourceFile {
    // The reset comes first, so that no fault plan or other state left by an earlier test affects
    // opening the file.
    SourceFile() : content(testing::patternedBytes(200000))
    {
        resetPlatformState();
        testing::writeFile(scratch / "SOURCE.BIN", content);
        EXPECT_TRUE(openFile(file, (scratch / "SOURCE.BIN").string(), OpenMode::read));
    }
    // The destructor's body runs before the members go, so the file is closed while its scratch
    // directory object still exists.
    ~SourceFile() { closeFile(file); }
    // The expected bytes from the given offset on. Nothing is checked here: from plus count must
    // not pass the 200000 bytes of content.
    std::vector<std::uint8_t> bytes(std::size_t from, std::size_t count) const
    {
        return {content.begin() + static_cast<std::ptrdiff_t>(from),
                content.begin() + static_cast<std::ptrdiff_t>(from + count)};
    }

    ScratchDir scratch;
    std::vector<std::uint8_t> content;
    FileHandle file;
};

// The offsets go forward and then back, so no read may depend on where the one before it ended.
// For offset 7, first must hold bytes 7 to 5006 and second bytes 5007 to 5306.
TEST(ReadAhead, ReadsEachOfItsReadsInTurnIntoTheirPlaces)
{
    SourceFile source;
    ReadAhead ahead;
    ASSERT_TRUE(ahead.start());
    EXPECT_TRUE(ahead.start()) << "a second start keeps the thread it has";
    for (const std::int64_t offset : {0, 100000, 7}) {
        SCOPED_TRACE(offset);
        std::vector<std::uint8_t> first(5000);
        std::vector<std::uint8_t> second(300);
        // Given in the other order of the file: each still lands in its own place.
        const std::array<FileStretch, 2> stretches{FileStretch{offset + 5000, second}, FileStretch{offset, first}};
        // Returns with the read under way, so the two vectors must not be touched until finish has
        // returned.
        ahead.begin(source.file, stretches);
        EXPECT_TRUE(ahead.underWay());
        EXPECT_EQ(ahead.finish(), 0);
        EXPECT_FALSE(ahead.underWay());
        // A plain comparison inside EXPECT_TRUE keeps a failure from printing thousands of bytes.
        EXPECT_TRUE(first == source.bytes(static_cast<std::size_t>(offset), 5000));
        EXPECT_TRUE(second == source.bytes(static_cast<std::size_t>(offset) + 5000, 300));
    }
}

TEST(ReadAhead, GivesTheErrnoOfAReadThatFailsAndGoesOnWithTheNext)
{
    SourceFile source;
    ReadAhead ahead;
    ASSERT_TRUE(ahead.start());
    std::vector<std::uint8_t> place(1000);
    // Starts 500 bytes before the end of the file and asks for 1000, so the stretch cannot be
    // filled, and finish reports that as EIO.
    const std::array<FileStretch, 1> pastTheEnd{FileStretch{199500, place}};
    ahead.begin(source.file, pastTheEnd);
    EXPECT_EQ(ahead.finish(), EIO);
    const std::array<FileStretch, 1> inside{FileStretch{1000, place}};
    ahead.begin(source.file, inside);
    // The earlier error must not stick to the reader or end its thread.
    EXPECT_EQ(ahead.finish(), 0);
    EXPECT_TRUE(place == source.bytes(1000, 1000));
}

TEST(ReadAhead, EndsWithAReadUnderWayOnlyOnceTheReadIsDone)
{
    // The caller may go on to close the file and free the memory once the reader has gone.
    SourceFile source;
    // Declared outside the block, so that it outlives the reader that writes to it. Its 150000
    // bytes from offset 50000 reach exactly to the end of the file.
    std::vector<std::uint8_t> place(150000);
    {
        ReadAhead ahead;
        ASSERT_TRUE(ahead.start());
        const std::array<FileStretch, 1> stretches{FileStretch{50000, place}};
        // No finish follows, so it is the destructor that has to wait for the read.
        ahead.begin(source.file, stretches);
    }
    EXPECT_TRUE(place == source.bytes(50000, 150000));
}

TEST(ReadAhead, HasNoThreadWhereTheProgramMayRunOnOneProcessorOnly)
{
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        // Takes the first processor the thread may already use, since a fixed number might not be
        // allowed on this machine.
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    ReadAhead ahead;
    const bool started = ahead.start();
    // Put back before the results are checked, so that a failure there does not leave the later
    // tests on one processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_FALSE(started);
    EXPECT_FALSE(ahead.started());
    // With a single processor to begin with, a refusal is right here too. Otherwise a start that
    // failed once must succeed when tried again.
    if (CPU_COUNT(&before) > 1) {
        EXPECT_TRUE(ahead.start());
    }
}

// Atomic, because the handler might run on the reader's thread while the test looks at these.
std::atomic<bool> takenByTheCaller{false};
std::atomic<int> takenCount{0};
pthread_t callerThread;

// A handler runs on the thread that took the signal, so pthread_self tells which one that was.
void noteTaker(int)
{
    takenByTheCaller = pthread_equal(pthread_self(), callerThread) != 0;
    ++takenCount;
}

TEST(ReadAhead, ASignalToTheProgramIsNeverTakenByTheReader)
{
    // With the signal blocked in the caller, a reader that did not block it would take it at
    // once; it must wait until the caller lets it in, and be handled there.
    struct sigaction action {};
    struct sigaction before {};
    action.sa_handler = noteTaker;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
    // Set before the signal is sent, since the handler compares with it.
    callerThread = pthread_self();
    takenCount = 0;
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    {
        ReadAhead ahead;
        // Started before the signal is blocked: a new thread inherits the mask of its creator, so
        // blocking first would hide whether the reader blocks the signal by itself.
        ASSERT_TRUE(ahead.start());
        ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, nullptr), 0);
        // Sent to the process and not to one thread, so the system may hand it to any thread that
        // does not block it.
        ASSERT_EQ(kill(getpid(), SIGUSR1), 0);
        SourceFile source;
        std::vector<std::uint8_t> place(100);
        const std::array<FileStretch, 1> stretches{FileStretch{0, place}};
        ahead.begin(source.file, stretches);  // the reader wakes, with the signal pending
        EXPECT_EQ(ahead.finish(), 0);
        EXPECT_EQ(takenCount, 0) << "the reader took the signal";
        // A pending signal that becomes unblocked is delivered before this call returns, so the
        // count can be checked without waiting.
        ASSERT_EQ(pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr), 0);
    }
    EXPECT_EQ(takenCount, 1);
    EXPECT_TRUE(takenByTheCaller);
    sigaction(SIGUSR1, &before, nullptr);
}

}  // namespace
}  // namespace ctlx
