#include "platform/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/cleanup.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/locale.h"
#include "platform/platform_state.h"
#include "platform/screen.h"
#include "platform/tty_settings.h"
#include "support/display_presence.h"
#include "support/image_builder.h"
#include "support/manual_clock.h"
#include "support/process_calls.h"

namespace ctlx {
namespace {

// Everything readable from a descriptor until its writers close it.
std::string drain(int descriptor)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(descriptor, buffer, sizeof buffer);
        // Zero means that the last write end is closed. A write end left open anywhere, even in
        // this process, would keep the read waiting forever. An error also ends the loop and gives
        // what was read so far.
        if (n <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// One standard descriptor replaced by the write end of a pipe for one test; `take()` restores the
// descriptor and gives what was written.
class CapturedDescriptor {
public:
    // Nothing reads the pipe until `take()`, so a test must write less than the pipe can hold or
    // its own write would block.
    explicit CapturedDescriptor(int target) : target(target)
    {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        readEnd = ends[0];
        // The original must be duplicated before the next line replaces it, as this copy is the
        // only way back to it.
        saved = dup(target);
        dup2(ends[1], target);
        // From here `target` is the only write end, so putting the original back is enough to give
        // the reader its end of file.
        close(ends[1]);
    }
    ~CapturedDescriptor() { take(); }
    CapturedDescriptor(const CapturedDescriptor&) = delete;
    CapturedDescriptor& operator=(const CapturedDescriptor&) = delete;

    std::string take()
    {
        // `saved` doubles as the flag for an active capture. A second call, such as the
        // destructor's after a test has taken the text, skips the work and returns the text
        // already kept.
        if (saved >= 0) {
            // This closes the pipe's last write end as well as restoring the descriptor, so it has
            // to come before the drain, which would otherwise never return.
            dup2(saved, target);
            close(saved);
            saved = -1;
            text = drain(readEnd);
            close(readEnd);
        }
        return text;
    }

private:
    int target;
    int saved = -1;
    int readEnd = -1;
    std::string text;
};

// A pseudo-terminal whose slave stands in for a standard descriptor, for one test.
class TerminalDescriptor {
public:
    explicit TerminalDescriptor(int target) : target(target)
    {
        // O_NOCTTY keeps the pair from becoming the test runner's controlling terminal, which
        // could send it signals such as a hang-up when the pair is closed.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
        saved = dup(target);
        dup2(slave, target);
        // The target keeps the slave open by itself, so the destructor's `dup2` closes the
        // terminal side without a further descriptor to track.
        close(slave);
    }
    ~TerminalDescriptor()
    {
        dup2(saved, target);
        close(saved);
        close(master);
    }
    TerminalDescriptor(const TerminalDescriptor&) = delete;
    TerminalDescriptor& operator=(const TerminalDescriptor&) = delete;

private:
    int target;
    int saved = -1;
    int master = -1;
};

// Gives the first `length` cells of a row as raw character codes, not UTF-8. Columns and rows
// count from 1, and an unwritten cell reads as a space, so expected texts carry their padding:
// "cd" read over three cells is "cd ".
std::string rowText(int row, int length)
{
    std::string text;
    for (int column = 1; column <= length; ++column) {
        text += static_cast<char>(cellCharacter(column, row));
    }
    return text;
}

class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetScreen();
        pretendChineseDisplay(false);
        // Time stands still unless a test moves it: no frame falls due behind a test's back.
        clockState() = ClockState{};
        restoreClockCalls();
        useManualClock();
        takeOutputMode(OutputMode::transcript);
    }
    void TearDown() override
    {
        clockState() = ClockState{};
        restoreClockCalls();
        pretendChineseDisplay(std::nullopt);
        takeOutputMode(OutputMode::transcript);
        unsetenv("NO_COLOR");
    }
};

using RenderTranscript = TerminalTest;
using WriteStandardOutput = TerminalTest;
using WriteStandardError = TerminalTest;
using PresentScreen = TerminalTest;
using EndProgram = TerminalTest;
using SetInterruptCleanupPath = TerminalTest;

TEST_F(RenderTranscript, ShowsTheVirtualScreenAsUtf8)
{
    writeText("Cartridge\r\n\r\n");
    setTextColor(15);
    setBackgroundColor(1);
    // In code page 437 these three bytes are the double-line corner, bar and corner. The two
    // coloured spaces after them are dropped from the transcript, as are the colours and the blank
    // rows below, while the blank second row stays because text follows it.
    writeText("\xC9\xCD\xBB  ");
    EXPECT_EQ(renderTranscript(), "Cartridge\n\n\u2554\u2550\u2557\n");
}

TEST_F(RenderTranscript, ReadsBig5WhileTheDisplaySystemIsPresent)
{
    setenv("LC_ALL", "zh_TW.UTF-8", 1);
    pretendChineseDisplay(true);
    // clang-format off
    writeText("\xA4\xA4\xF9\xF9" "A");
    // clang-format on
    EXPECT_EQ(renderTranscript(), "\u4E2D\u2550\u2550A\n");
    unsetenv("LC_ALL");
}

TEST_F(WriteStandardOutput, PipeGetsTheBytesAtOnce)
{
    // The mode plays no part here: what decides is that the descriptor is not a terminal, so the
    // text goes out directly and leaves the screen alone.
    CapturedDescriptor output(STDOUT_FILENO);
    writeStandardOutput("I Need Target File Name !!\n");
    EXPECT_EQ(output.take(), "I Need Target File Name !!\n");
    EXPECT_EQ(rowText(1, 5), "     ");  // nothing on the screen
}

TEST_F(WriteStandardError, PipeGetsTheBytesAtOnce)
{
    CapturedDescriptor error(STDERR_FILENO);
    writeStandardError("GAME.SMC: No such file or directory\n");
    EXPECT_EQ(error.take(), "GAME.SMC: No such file or directory\n");
}

TEST_F(WriteStandardError, TerminalIsTheConsoleWithNewLineAsCrLf)
{
    const TerminalDescriptor terminal(STDERR_FILENO);
    // The column comes first. "ab" fills columns 5 and 6 of row 1, the new line goes to column 1
    // of row 2 and not just one row down, and "cd" leaves the cursor at column 3.
    moveCursor(5, 1);
    writeStandardError("ab\ncd");
    EXPECT_EQ(rowText(1, 6), "    ab");
    EXPECT_EQ(rowText(2, 3), "cd ");
    EXPECT_EQ(cursorColumn(), 3);
    EXPECT_EQ(cursorRow(), 2);
}

TEST_F(WriteStandardOutput, TerminalIsTheConsole)
{
    // The text lands in the virtual screen's cells even in transcript mode, since standard output
    // is now a terminal. The new line at its end takes the cursor to the start of row 2.
    const TerminalDescriptor terminal(STDOUT_FILENO);
    writeStandardOutput("Format Error!!\n");
    EXPECT_EQ(rowText(1, 14), "Format Error!!");
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 2);
}

TEST_F(PresentScreen, DrawsOnlyWhatChanged)
{
    takeOutputMode(OutputMode::terminal);
    CapturedDescriptor output(STDOUT_FILENO);
    presentScreen();  // everything, the first time
    presentScreen();  // nothing new
    const std::string first = output.take();
    EXPECT_NE(first.find("\x1b[25;1H"), std::string::npos);

    CapturedDescriptor again(STDOUT_FILENO);
    moveCursor(3, 2);
    setTextColor(14);
    setBackgroundColor(1);
    writeText("Q");
    presentScreen();
    EXPECT_EQ(again.take(), "\x1b[?25l\x1b[2;3H\x1b[0;93;44mQ\x1b[0m\x1b[2;4H\x1b[?25h");
}

TEST_F(PresentScreen, MovesTheCursorAlone)
{
    takeOutputMode(OutputMode::terminal);
    CapturedDescriptor output(STDOUT_FILENO);
    presentScreen();
    output.take();
    CapturedDescriptor again(STDOUT_FILENO);
    moveCursor(7, 9);
    presentScreen();
    EXPECT_EQ(again.take(), "\x1b[9;7H");
}

TEST_F(PresentScreen, NoColorDrawsTextWithoutColours)
{
    setenv("NO_COLOR", "1", 1);
    takeOutputMode(OutputMode::terminal);
    setTextColor(15);
    setBackgroundColor(1);
    writeText("Hi");
    CapturedDescriptor output(STDOUT_FILENO);
    presentScreen();
    const std::string text = output.take();
    EXPECT_NE(text.find("\x1b[1;1HHi"), std::string::npos);
    EXPECT_EQ(text.find("\x1b[0;"), std::string::npos);
}

TEST_F(PresentScreen, NothingInTheOtherMode)
{
    CapturedDescriptor output(STDOUT_FILENO);
    // The fixture's transcript mode is still in force, so an explicit request for a frame sends
    // nothing.
    writeText("text");
    presentScreen();
    EXPECT_EQ(output.take(), "");
}

// Standard output as a pipe whose text is read as it comes, so that a test can tell after each step
// of a piece of work whether a frame went out.
class FrameReader {
public:
    FrameReader()
    {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        readEnd = ends[0];
        // The write end stays open on standard output for the reader's whole life, so an empty
        // pipe never reports its end. Without this flag `news()` would wait forever whenever no
        // frame went out. Only the read end gets it, so the code being tested still sees an
        // ordinary blocking descriptor.
        fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) | O_NONBLOCK);
        saved = dup(STDOUT_FILENO);
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
    }
    ~FrameReader()
    {
        dup2(saved, STDOUT_FILENO);
        close(saved);
        close(readEnd);
    }
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // What was written since the last call.
    std::string news()
    {
        std::string text;
        char buffer[4096];
        ssize_t n = 0;
        // An empty pipe gives -1 here, which ends the loop with whatever was collected, possibly
        // nothing.
        while ((n = read(readEnd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

private:
    int saved = -1;
    int readEnd = -1;
};

void advanceClock(int milliseconds)
{
    manualClockMs() += milliseconds;
}

using LiveDrawing = TerminalTest;

// What one piece of work sent to the terminal after each of its steps. The checks come after the
// work, once standard output is back, so that a failure can be reported.
struct StepOutput {
    std::int64_t atMs = 0;
    std::string text;
};

// Work that never pauses: a cell every `stepMs`, and the file layer's check every millisecond
// between the cells. Every change reaches the terminal within 50 ms; frames are at least one
// interval apart.
TEST_F(LiveDrawing, FramesFollowTheWorkWithinFiftyMsAndAtMostSixtyASecond)
{
    constexpr int workMs = 2000;
    for (const int stepMs : {1, 5, 16, 30, 49}) {
        SCOPED_TRACE("a cell every " + std::to_string(stepMs) + " ms");
        resetScreen();
        takeOutputMode(OutputMode::terminal);
        std::vector<StepOutput> steps;
        std::vector<std::int64_t> changes;
        {
            FrameReader output;
            presentScreen();
            output.news();
            moveCursor(5, 10);
            for (int step = 0; step < workMs / stepMs; ++step) {
                writeText("\xDB");
                changes.push_back(monotonicMs());
                steps.push_back({monotonicMs(), output.news()});
                for (int ms = 0; ms < stepMs; ++ms) {
                    advanceClock(1);
                    presentScreenIfDue();
                    steps.push_back({monotonicMs(), output.news()});
                }
            }
        }
        std::vector<std::int64_t> frames;
        for (const StepOutput& step : steps) {
            if (!step.text.empty()) {
                frames.push_back(step.atMs);
            }
        }
        ASSERT_FALSE(frames.empty());
        for (std::size_t i = 1; i < frames.size(); ++i) {
            EXPECT_GE(frames[i] - frames[i - 1], frameIntervalMs) << "frame " << i;
        }
        for (const std::int64_t change : changes) {
            const auto drawn = std::lower_bound(frames.begin(), frames.end(), change);
            if (drawn == frames.end()) {
                EXPECT_GT(change + 50, monotonicMs()) << "a change at " << change << " ms was never drawn";
            } else {
                EXPECT_LE(*drawn - change, 50) << "a change at " << change << " ms waited too long";
            }
        }
        EXPECT_LE(frames.size(), static_cast<std::size_t>(workMs / frameIntervalMs + 1));
        EXPECT_GE(frames.size(), static_cast<std::size_t>(workMs / 50));
    }
}

TEST_F(LiveDrawing, ScreenWritesThemselvesDrawOnceAFrameIsDue)
{
    takeOutputMode(OutputMode::terminal);
    std::string early;
    std::string due;
    std::string glyphs;
    {
        FrameReader output;
        presentScreen();
        output.news();
        moveCursor(3, 2);
        writeText("A");
        early = output.news();
        advanceClock(frameIntervalMs);
        writeText("B");
        due = output.news();
        advanceClock(frameIntervalMs);
        writeGlyphs("C");
        glyphs = output.news();
    }
    EXPECT_EQ(early, "") << "the last frame is not an interval old";
    EXPECT_EQ(due, "\x1b[?25l\x1b[2;3H\x1b[0;37;40mAB\x1b[0m\x1b[2;5H\x1b[?25h");
    EXPECT_NE(glyphs.find("C"), std::string::npos);
}

TEST_F(LiveDrawing, NoFrameWhileNothingChanges)
{
    takeOutputMode(OutputMode::terminal);
    std::string first;
    std::string idle;
    std::string rewritten;
    {
        FrameReader output;
        writeText("ready");
        presentScreen();
        first = output.news();
        for (int ms = 0; ms < 5000; ++ms) {
            advanceClock(1);
            presentScreenIfDue();
        }
        idle = output.news();
        // The same text over itself, the cursor ending where it was: nothing to see, no frame.
        moveCursor(1, 1);
        writeText("ready");
        advanceClock(100);
        presentScreenIfDue();
        rewritten = output.news();
    }
    EXPECT_NE(first, "");
    EXPECT_EQ(idle, "");
    EXPECT_EQ(rewritten, "");
}

TEST_F(LiveDrawing, APauseDrawsAtOnceWhateverTheInterval)
{
    takeOutputMode(OutputMode::terminal);
    std::string drawn;
    {
        FrameReader output;
        presentScreen();
        output.news();
        writeText("X");
        pauseMs(50);
        drawn = output.news();
    }
    EXPECT_NE(drawn.find("X"), std::string::npos);
    EXPECT_EQ(monotonicMs(), 50) << "the manual clock moves on by the pause";
}

TEST_F(LiveDrawing, TheFileLayerDrawsADueFrameBetweenBlocks)
{
    const testing::ScratchDir scratch;
    testing::writeFile(scratch / "DATA.BIN", std::vector<std::uint8_t>(4096, 7));
    FileHandle file;
    // The layer's writes are where the work between two screen writes lets a due frame out.
    ASSERT_TRUE(openFile(file, (scratch / "DATA.BIN").string(), OpenMode::readWrite));
    takeOutputMode(OutputMode::terminal);
    std::string early;
    std::string due;
    {
        FrameReader output;
        presentScreen();
        output.news();
        writeText("cell");
        const std::vector<std::uint8_t> block(1024, 9);
        EXPECT_TRUE(writeAt(file, 0, block));
        early = output.news();
        advanceClock(frameIntervalMs);
        EXPECT_TRUE(writeAt(file, 1024, block));  // the next block
        due = output.news();
    }
    letGo(file);
    EXPECT_EQ(early, "");
    EXPECT_NE(due.find("cell"), std::string::npos);
}

TEST_F(LiveDrawing, NothingInTheOtherMode)
{
    std::string text;
    {
        FrameReader output;
        for (int step = 0; step < 100; ++step) {
            writeText("x");
            // 100 steps of 20 ms give two seconds of changes, time enough for many frames if the
            // mode allowed them.
            advanceClock(20);
            presentScreenIfDue();
        }
        text = output.news();
    }
    EXPECT_EQ(text, "");
}

struct ChildResult {
    // The raw value from `waitpid`, not an exit code: it must be read with WIFEXITED and
    // WEXITSTATUS.
    int status = -1;
    std::string output;
};

// The signals as a user's shell hands them to a program: none ignored, none held back. The test
// runner may have been started with some ignored (a script's background job ignores SIGINT and
// SIGQUIT), which the program would rightly keep.
void defaultSignals()
{
    // Ignored signals and the signal mask are inherited through `fork`, so this has to run in the
    // child before the program's own start-up looks at them.
    for (const int signalNumber : endingSignals) {
        signal(signalNumber, SIG_DFL);
    }
    for (const int signalNumber : {SIGTSTP, SIGCONT, SIGXFSZ, SIGTTOU, SIGTTIN}) {
        signal(signalNumber, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Runs `body` in a child whose standard output and error are one pipe; the child must end itself.
template <typename Body>
ChildResult runChild(Body body)
{
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    const pid_t child = fork();
    if (child == 0) {
        // The child starts with a copy of the parent's memory, including the fixture's screen,
        // mode and clock. What it changes there is not seen by the parent; only its status, its
        // output and the file system are.
        defaultSignals();
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        close(ends[1]);
        body();
        // Reached only if the body returns. Leaving with `_exit` keeps the child from running the
        // remaining tests or destroying objects such as the scratch directory that the parent
        // still uses. 99 marks a body that should have ended the process but did not.
        _exit(99);
    }
    // The parent's own copy of the write end would keep `drain` from ever seeing the end of the
    // output.
    close(ends[1]);
    ChildResult result;
    // Drained before the wait: a child writing more than the pipe holds would block, and a parent
    // already waiting for it would never read.
    result.output = drain(ends[0]);
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = status;
    return result;
}

TEST_F(EndProgram, OtherModeWritesTheTranscriptAfterEarlierMessages)
{
    const ChildResult result = runChild([] {
        writeText("on screen");
        writeStandardError("message first\n");
        endProgram(0);
    });
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 0);
    // The screen text was written first but comes out last, since standard error goes out at once
    // and the transcript is made only at the end.
    EXPECT_EQ(result.output, "message first\non screen\n");
}

TEST_F(EndProgram, ExitsWithTheGivenStatus)
{
    const ChildResult result = runChild([] { endProgram(254); });
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 254);
    // A blank screen makes an empty transcript, without even a new line.
    EXPECT_EQ(result.output, "");
}

// A run in process ends through the stand-in: the status and the transcript come back to the
// caller, nothing is written, and a reset makes the end exit the process again.
TEST_F(EndProgram, GoesThroughTheProcessCallsThatAResetPutsBack)
{
    throwAtProgramEnd();
    writeText("on screen");
    try {
        endProgram(3);
        ADD_FAILURE() << "the stand-in throws";
    } catch (const ProgramEnded& ended) {
        EXPECT_EQ(ended.status, 3);
        EXPECT_EQ(ended.transcript, "on screen\n");
    }
    resetPlatformState();
    EXPECT_EQ(processCalls().endProgram, realProcessCalls().endProgram);
    EXPECT_EQ(processCalls().chooseOutputMode, realProcessCalls().chooseOutputMode);
}

TEST_F(EndProgram, TerminalModeLeavesTheCursorBelowTheScreen)
{
    const ChildResult result = runChild([] {
        takeOutputMode(OutputMode::terminal);
        moveCursor(1, 22);
        writeText("Memory Used");
        endProgram(1);
    });
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 1);
    EXPECT_NE(result.output.find("\x1b[22;1HMemory Used"), std::string::npos);
    const std::string ending = "\x1b[22;1H\r\n\x1b[0m\x1b[?25h";
    ASSERT_GE(result.output.size(), ending.size());
    EXPECT_EQ(result.output.substr(result.output.size() - ending.size()), ending);
}

// Held as the file set holds what it made: the path and the file that is there now.
int holdMade(const std::filesystem::path& file)
{
    const Result<FileIdentity> identity = identityOf(file.string());
    return holdForCleanup(FreshFile{file.string(), identity ? *identity : FileIdentity{}});
}

TEST_F(SetInterruptCleanupPath, SignalRemovesTheFileAndExitsWith128PlusSignal)
{
    struct Case {
        const char* label;
        int signalNumber;
        bool registered;
    };
    const std::vector<Case> cases{
        {"SIGTERM removes the file", SIGTERM, true},     {"SIGINT removes the file", SIGINT, true},
        {"SIGHUP removes the file", SIGHUP, true},       {"SIGQUIT removes the file", SIGQUIT, true},
        {"SIGPIPE removes the file", SIGPIPE, true},     {"SIGALRM removes the file", SIGALRM, true},
        {"SIGUSR1 removes the file", SIGUSR1, true},     {"SIGUSR2 removes the file", SIGUSR2, true},
        {"SIGVTALRM removes the file", SIGVTALRM, true}, {"SIGPROF removes the file", SIGPROF, true},
        {"SIGXCPU removes the file", SIGXCPU, true},     {"a cleared path is left alone", SIGTERM, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const testing::ScratchDir scratch;
        const std::filesystem::path file = scratch / "TARGET.TMP";
        testing::writeFile(file, {1, 2, 3});
        const ChildResult result = runChild([&] {
            startPlatform();  // output is a pipe: the other mode
            writeText("half done");
            // The handler writes the screen as its last frame left it: it cannot render one itself
            // without allocating, and the signal may come inside the allocator.
            presentScreen();
            writeText(" and more");
            const int slot = holdMade(file);
            if (!c.registered) {
                releaseCleanup(slot);
            }
            std::raise(c.signalNumber);
        });
        ASSERT_TRUE(WIFEXITED(result.status));
        EXPECT_EQ(WEXITSTATUS(result.status), 128 + c.signalNumber);
        EXPECT_EQ(std::filesystem::exists(file), !c.registered);
        EXPECT_EQ(result.output, "half done\n");
    }
}

TEST_F(SetInterruptCleanupPath, SignalPutsTheTerminalSettingsBack)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // The parent keeps its own descriptor for the slave, so it can read the settings before the
    // child runs and again after it has gone.
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    const ChildResult result = runChild([slave] {
        dup2(slave, STDIN_FILENO);
        startPlatform();
        enterRawInput();
        termios raw{};
        tcgetattr(STDIN_FILENO, &raw);
        if (raw.c_lflag & ECHO) {
            _exit(98);  // raw mode was not entered: the test would prove nothing
        }
        std::raise(SIGINT);
    });
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 128 + SIGINT);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    close(slave);
    close(master);
}

TEST(StartPlatform, ChoosesTheModeFromStandardOutput)
{
    const ChildResult toPipe = runChild([] {
        startPlatform();
        // The child reports through its exit status because a failed expectation in its memory
        // would not reach the parent's test result.
        _exit(outputMode() == OutputMode::transcript ? 0 : 1);
    });
    EXPECT_EQ(WEXITSTATUS(toPipe.status), 0);
}

}  // namespace
}  // namespace ctlx

namespace ctlx {
namespace {

TEST_F(SetInterruptCleanupPath, SignalRemovesEveryFileHeldAndNoneReleased)
{
    const testing::ScratchDir scratch;
    std::vector<std::filesystem::path> files;
    // Fills the list to its last slot, so the handler is tested at full capacity and the next
    // request has nowhere to go.
    for (std::size_t i = 0; i < cleanupCapacity; ++i) {
        files.push_back(scratch / ("CTLX" + std::to_string(i) + ".TMP"));
        testing::writeFile(files.back(), {1});
    }
    const ChildResult result = runChild([&] {
        startPlatform();
        std::vector<int> slots;
        for (const auto& file : files) {
            slots.push_back(holdMade(file));
        }
        // This file is never created; the refusal must come from the full list alone.
        if (holdMade((scratch / "ONE.MORE")) != -1) {
            _exit(97);  // a full list must say so, or the caller would make a file nobody removes
        }
        releaseCleanup(slots[1]);
        std::raise(SIGTERM);
    });
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 128 + SIGTERM);
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Only the file in slot 1 was released, so it alone remains. This also shows that a gap in
        // the list does not stop the handler from reaching the slots after it.
        EXPECT_EQ(std::filesystem::exists(files[i]), i == 1) << files[i];
    }
}

TEST_F(SetInterruptCleanupPath, ReleasingAllLeavesEveryFile)
{
    const testing::ScratchDir scratch;
    const std::filesystem::path target = scratch / "CTLX0.TMP";
    const std::filesystem::path work = scratch / "CTLX1.TMP";
    testing::writeFile(target, {1});
    testing::writeFile(work, {2});
    const ChildResult result = runChild([&] {
        startPlatform();
        holdMade(target);
        holdMade(work);
        releaseAllCleanup();
        std::raise(SIGTERM);
    });
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 128 + SIGTERM);
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_TRUE(std::filesystem::exists(work));
}

// A signal that arrives while a file is being made waits until it is held, then removes it.
TEST_F(SetInterruptCleanupPath, ASignalDeferredDuringTheMakingStillRemovesTheFile)
{
    const testing::ScratchDir scratch;
    const std::filesystem::path file = scratch / "CTLX0.TMP";
    const ChildResult result = runChild([&] {
        startPlatform();
        {
            const InterruptsDeferred deferred;
            // Returns normally while the guard lives; the signal stays pending until the end of
            // this block, by which time the file exists and is held.
            std::raise(SIGINT);
            testing::writeFile(file, {1});
            holdMade(file);
        }
        _exit(96);  // the signal should have ended the program when the guard went
    });
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 128 + SIGINT);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// The handler removes the file the run made, not a name: once another file has taken the name
// (here a user's file renamed over it), that file stays.
TEST_F(SetInterruptCleanupPath, AFileThatTookTheHeldNameIsLeftAlone)
{
    const testing::ScratchDir scratch;
    const std::filesystem::path made = scratch / "CTLX0.TMP";
    const std::filesystem::path users = scratch / "USERS.SMC";
    testing::writeFile(made, {1});
    testing::writeFile(users, {2});
    const ChildResult result = runChild([&] {
        startPlatform();
        holdMade(made);
        // The rename replaces what the path leads to: the name is still the held one, but the
        // identity recorded by `holdMade` no longer matches.
        std::filesystem::rename(users, made);
        std::raise(SIGTERM);
    });
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 128 + SIGTERM);
    ASSERT_TRUE(std::filesystem::exists(made));
    // Existence alone would not tell the two files apart; the content 2 shows that it is the
    // user's.
    EXPECT_EQ(testing::readFile(made), std::vector<std::uint8_t>{2});
}

}  // namespace
}  // namespace ctlx

namespace ctlx {
namespace {

// A pseudo-terminal pair made in the parent, so that both the child and the test can reach it.
struct PseudoTerminal {
    // Unlike `TerminalDescriptor`, this replaces no standard descriptor. Children put the slave
    // where they need it, and the parent's copy lets a test look at settings and unread input
    // after the child has ended.
    int master = -1;
    int slave = -1;
    PseudoTerminal()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
    }
    ~PseudoTerminal()
    {
        close(slave);
        close(master);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
};

TEST(StartPlatform, DrawsOnlyOnATerminalWhoseTermCanBeDrawnOn)
{
    struct Case {
        const char* label;
        const char* term;  // nullptr: not set
        OutputMode expected;
    };
    const Case cases[] = {
        {"xterm", "xterm-256color", OutputMode::terminal},
        {"dumb", "dumb", OutputMode::transcript},
        {"no TERM", nullptr, OutputMode::transcript},
        {"an empty TERM", "", OutputMode::transcript},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const PseudoTerminal terminal;
        const ChildResult result = runChild([&] {
            dup2(terminal.slave, STDOUT_FILENO);
            if (c.term == nullptr) {
                unsetenv("TERM");
            } else {
                setenv("TERM", c.term, 1);
            }
            // The real choice of the output mode, whatever an earlier test of this process stood in.
            restoreProcessCalls();
            startPlatform();
            _exit(outputMode() == c.expected ? 0 : 1);
        });
        ASSERT_TRUE(WIFEXITED(result.status));
        EXPECT_EQ(WEXITSTATUS(result.status), 0);
    }
}

// `printf 'NAME\n' | ctlx /N GAME.SMC >&-` opened the image on descriptor 1 and wrote the final
// screen into it.
TEST(StartPlatform, OpensNullOnEveryClosedStandardDescriptorFirst)
{
    const std::vector<std::vector<int>> closings{{0}, {1}, {2}, {0, 1}, {1, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : closings) {
        SCOPED_TRACE(closed.size());
        const ChildResult result = runChild([&] {
            for (const int descriptor : closed) {
                close(descriptor);
            }
            startPlatform();
            for (int descriptor = 0; descriptor <= 2; ++descriptor) {
                // Linux lists the open descriptors here as links, so a descriptor still closed has
                // no link and `readlink` fails. One that was open at the start needs only a link;
                // one that was closed must lead to the null device.
                const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
                char target[64] = {};
                const bool isClosed = std::find(closed.begin(), closed.end(), descriptor) != closed.end();
                // `readlink` adds no terminator. Reading one byte less than the zeroed array holds
                // leaves a zero at the end.
                if (readlink(link.c_str(), target, sizeof target - 1) < 0 ||
                    (isClosed && std::string(target) != "/dev/null")) {
                    // The status names the descriptor that failed: 11 is standard output.
                    _exit(10 + descriptor);
                }
            }
            // The next file opened is no standard stream.
            const int next = open("/dev/null", O_RDONLY);
            // `open` gives the lowest free number, so a result above 2 proves that none of the
            // three was left free for a data file to take.
            _exit(next > STDERR_FILENO ? 0 : 20);
        });
        ASSERT_TRUE(WIFEXITED(result.status));
        EXPECT_EQ(WEXITSTATUS(result.status), 0);
    }
}

// nohup, or a job a script starts in the background, asks for a signal to be ignored: so it stays.
TEST(StartPlatform, KeepsASignalIgnoredFromTheStartAndIgnoresTheFileSizeSignal)
{
    const testing::ScratchDir scratch;
    const std::filesystem::path file = scratch / "CTLX0.TMP";
    testing::writeFile(file, {1});
    const ChildResult result = runChild([&] {
        signal(SIGHUP, SIG_IGN);
        startPlatform();
        holdMade(file);
        // Ignored, so the call returns and the child goes on. Had start-up installed its handler,
        // the child would have ended here with 128 + SIGHUP and removed the file.
        std::raise(SIGHUP);
        struct sigaction fileSize {};
        // A null new action only reads the current one. With the signal ignored, a write past the
        // file size limit fails with an error instead of killing the program.
        sigaction(SIGXFSZ, nullptr, &fileSize);
        _exit(fileSize.sa_handler == SIG_IGN ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 0);
    EXPECT_TRUE(std::filesystem::exists(file));
}

// `ctlx GAME.SMC >/dev/full` and `ctlx --version >/dev/full` ended with status 0 and no message.
TEST_F(EndProgram, AFailedWriteOfStandardOutputEndsWithStatusOneAndSaysSo)
{
    struct Case {
        const char* label;
        int statusAsked;
        int statusExpected;
    };
    const Case cases[] = {
        {"a job done", 0, 1},
        {"a command line not understood keeps its own status", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ChildResult result = runChild([&] {
            // Each write to this device fails with "No space left on device". Standard error is
            // still the parent's pipe, so the message can be read there.
            const int full = open("/dev/full", O_WRONLY);
            dup2(full, STDOUT_FILENO);
            startPlatform();
            writeStandardOutput("ctlx 1.61\n");
            writeText("the screen");
            endProgram(c.statusAsked);
        });
        ASSERT_TRUE(WIFEXITED(result.status));
        EXPECT_EQ(WEXITSTATUS(result.status), c.statusExpected);
        // The message appears once although both the version line and the screen were bound for
        // the full device.
        EXPECT_EQ(result.output, "ctlx: write error: No space left on device\n");
    }
}

TEST_F(EndProgram, AClosedPipeWithItsSignalIgnoredEndsWithStatusOneAndSaysSo)
{
    const ChildResult result = runChild([] {
        // Must come before start-up, which keeps a signal already ignored. The write to the
        // readerless pipe then fails with an error instead of ending the program with 128 +
        // SIGPIPE.
        signal(SIGPIPE, SIG_IGN);
        int ends[2];
        if (pipe(ends) != 0) {
            _exit(90);
        }
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
        startPlatform();
        writeText("the screen");
        endProgram(0);
    });
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 1);
    EXPECT_EQ(result.output, "ctlx: write error: Broken pipe\n");
}

TEST_F(EndProgram, AFailedWriteOfStandardErrorEndsWithStatusOne)
{
    const ChildResult result = runChild([] {
        const int full = open("/dev/full", O_WRONLY);
        dup2(full, STDERR_FILENO);
        startPlatform();
        writeStandardError("GAME.SMC: No such file or directory\n");
        endProgram(0);
    });
    ASSERT_TRUE(WIFEXITED(result.status));
    // The message itself has nowhere to go, so the status is the only sign left of the failure.
    EXPECT_EQ(WEXITSTATUS(result.status), 1);
}

// Keys typed past the 21st of a name reached the shell after the run ("bash: BO: command not found").
TEST_F(EndProgram, DropsWhatWasTypedAndNotReadOnceRawModeWasEntered)
{
    const PseudoTerminal terminal;
    // Typed before the child starts, so the input is already on its way when raw mode is entered.
    ASSERT_EQ(write(terminal.master, "BO\r", 3), 3);
    const ChildResult result = runChild([&] {
        dup2(terminal.slave, STDIN_FILENO);
        startPlatform();
        enterRawInput();
        int waiting = 0;
        // Bytes from the master may take a moment to become readable on the slave. The loop waits
        // for up to about a second, and it only counts them without reading, so they are still
        // there for `endProgram` to drop.
        for (int tries = 0; tries < 1000 && waiting == 0; ++tries) {
            ioctl(STDIN_FILENO, FIONREAD, &waiting);
            usleep(1000);
        }
        if (waiting == 0) {
            _exit(98);  // nothing typed ahead: the test would prove nothing
        }
        endProgram(0);
    });
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 0);
    int left = -1;
    // Asked through the parent's slave descriptor, which sees the same input queue the child had;
    // a shell would read what is left here next.
    ASSERT_EQ(ioctl(terminal.slave, FIONREAD, &left), 0);
    EXPECT_EQ(left, 0);
}

// Ctrl-Z at the name prompt and then `fg`: raw mode was not entered again, and what was typed next
// went into the image.
TEST(JobControl, AStopPutsTheTerminalBackAndGoingOnEntersRawModeAndDrawsEverythingAgain)
{
    const PseudoTerminal terminal;
    termios before{};
    ASSERT_EQ(tcgetattr(terminal.slave, &before), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t child = fork();
    if (child == 0) {
        defaultSignals();
        // A group of its own, with its parent outside: the kernel stops no job of an orphaned group.
        setpgid(0, 0);
        close(ends[0]);
        dup2(terminal.slave, STDIN_FILENO);
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
        startPlatform();
        takeOutputMode(OutputMode::terminal);
        writeText("the screen");
        presentScreen();
        enterRawInput();
        std::raise(SIGTSTP);
        // Going on: raw again, and the next frame clears what the shell wrote and draws it all.
        termios after{};
        tcgetattr(STDIN_FILENO, &after);
        presentScreen();
        _exit((after.c_lflag & (ECHO | ICANON)) == 0 ? 0 : 1);
    }
    close(ends[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the child did not stop";
    termios stopped{};
    ASSERT_EQ(tcgetattr(terminal.slave, &stopped), 0);
    EXPECT_EQ(stopped.c_lflag, before.c_lflag) << "the settings were not put back before the stop";
    kill(child, SIGCONT);
    const std::string output = drain(ends[0]);
    close(ends[0]);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "raw mode was not entered again";
    const std::size_t left = output.find("\x1b[0m\x1b[?25h");
    ASSERT_NE(left, std::string::npos) << "the cursor and colours were not put back before the stop";
    const std::size_t cleared = output.find("\x1b[H\x1b[2J", left);
    ASSERT_NE(cleared, std::string::npos) << "the terminal was not cleared after going on";
    EXPECT_NE(output.find("the screen", cleared), std::string::npos) << "the screen was not drawn again";
}

}  // namespace
}  // namespace ctlx
