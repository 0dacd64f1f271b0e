#include "platform/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/ansi_renderer.h"
#include "platform/cleanup.h"
#include "platform/clock.h"
#include "platform/locale.h"
#include "platform/platform_state.h"
#include "platform/screen.h"
#include "platform/screen_text.h"
#include "platform/tty_settings.h"

namespace ctlx {
namespace {

constexpr const char* clearTerminal = "\x1b[H\x1b[2J";
// Attributes off and the cursor shown: what a shell expects to find after the program.
constexpr char leaveTerminal[] = "\x1b[0m\x1b[?25h";
constexpr int signalExitBase = 128;

// What the terminal shows now, so that each draw sends only the difference.
struct DrawnScreen {
    bool valid = false;
    std::array<std::uint8_t, videoBufferSize> cells{};
    int cursorColumn = 0;
    int cursorRow = 0;
    TerminalView view;
};

// The transcript as the screen last stood, kept ready for the handler of an ending signal, which
// must not allocate: the signal may come while the program is inside the allocator. Two buffers,
// so that the one the handler would write is never the one being filled.
constexpr std::size_t readyTranscriptCapacity = 32768;

// The real meeting points with the process, defined with the end and the choice of mode below.
OutputMode chooseOutputMode();
void endProcess(int status);
void useOutputMode(OutputMode newMode);
constexpr ProcessCalls realProcess{chooseOutputMode, endProcess};

struct TerminalModule {
    OutputMode mode = OutputMode::transcript;
    ProcessCalls process = realProcess;
    DrawnScreen drawn;
    // When the last frame went out, on the clock service; a frame is due frameIntervalMs after it.
    std::int64_t lastFrameMs = 0;

    // Read by the signal handler, which can neither allocate nor ask the screen: plain values only.
    volatile std::sig_atomic_t drawnCursorRow = 1;
    volatile std::sig_atomic_t terminalRows = screenRows;
    // Set when the program goes on after a stop of job control: whatever the shell wrote meanwhile
    // is on the terminal, so the next frame clears it and draws the whole screen.
    volatile std::sig_atomic_t redrawWanted = 0;

    std::array<std::array<char, readyTranscriptCapacity>, 2> readyTranscript{};
    std::array<std::size_t, 2> readyTranscriptLength{};
    volatile std::sig_atomic_t readyTranscriptIndex = -1;
    std::int64_t lastTranscriptMs = 0;
    // Only a program whose handlers are installed needs it (not a run in process, as the tests make).
    bool endingHandlersInstalled = false;

    // The first failure of a write to standard output and to standard error (errno), 0 while none:
    // the run goes on, and its end says so and ends with status 1.
    volatile std::sig_atomic_t outputFailure = 0;
    volatile std::sig_atomic_t errorStreamFailure = 0;
};
TerminalModule moduleState;

void noteStreamFailure(int descriptor, int error)
{
    if (descriptor == STDOUT_FILENO && moduleState.outputFailure == 0) {
        moduleState.outputFailure = error;
    } else if (descriptor == STDERR_FILENO && moduleState.errorStreamFailure == 0) {
        moduleState.errorStreamFailure = error;
    }
}

void writeToDescriptor(int descriptor, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(descriptor, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that takes nothing and says no error cannot go on either.
            noteStreamFailure(descriptor, n < 0 ? errno : EIO);
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void writeToDescriptor(int descriptor, std::string_view text)
{
    writeToDescriptor(descriptor, text.data(), text.size());
}

ScreenEncoding currentScreenEncoding()
{
    return chineseDisplayPresent() ? ScreenEncoding::big5 : ScreenEncoding::codePage437;
}

OutputEncoding currentOutputEncoding()
{
    return chineseDisplayPresent() && localeEncodingIsBig5() ? OutputEncoding::big5 : OutputEncoding::utf8;
}

// File names show as their characters only where the locale says they are UTF-8.
std::vector<FileNameRun> shownFileNames()
{
    return localeEncodingIsUtf8() ? fileNamesOnScreen() : std::vector<FileNameRun>{};
}

TerminalView currentView()
{
    TerminalView view;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        view.columns = size.ws_col;
        view.rows = size.ws_row;
    }
    const char* noColor = std::getenv("NO_COLOR");
    view.color = (noColor != nullptr && noColor[0] != '\0') ? ColorUse::none : ColorUse::ansi;
    view.screenEncoding = currentScreenEncoding();
    view.outputEncoding = currentOutputEncoding();
    return view;
}

bool sameView(const TerminalView& a, const TerminalView& b)
{
    return a.columns == b.columns && a.rows == b.rows && a.color == b.color && a.screenEncoding == b.screenEncoding &&
           a.outputEncoding == b.outputEncoding;
}

// The decimal digits of a positive number, without the C library, for the signal handler.
std::size_t formatNumber(char* out, int value)
{
    char digits[12];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < sizeof digits);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = digits[count - 1 - i];
    }
    return count;
}

// Puts the terminal cursor in column 1 of the row below the virtual cursor (scrolling when that
// row is the terminal's last), attributes off, cursor shown. Safe inside a signal handler.
void leaveTerminalBelowScreen()
{
    char sequence[64];
    std::size_t length = 0;
    sequence[length++] = '\x1b';
    sequence[length++] = '[';
    const int cursorRow = static_cast<int>(moduleState.drawnCursorRow);
    const int rows = static_cast<int>(moduleState.terminalRows);
    const int row = cursorRow < rows ? cursorRow : rows;
    length += formatNumber(sequence + length, row < 1 ? 1 : row);
    std::memcpy(sequence + length, ";1H\r\n", 5);
    length += 5;
    writeToDescriptor(STDOUT_FILENO, sequence, length);
    writeToDescriptor(STDOUT_FILENO, leaveTerminal, sizeof leaveTerminal - 1);
}

void onInterrupt(int signalNumber)
{
    removeHeldFiles();
    restoreTerminalInput();
    if (moduleState.mode == OutputMode::terminal) {
        leaveTerminalBelowScreen();
    } else if (const int ready = moduleState.readyTranscriptIndex; ready >= 0) {
        // The screen as it stood at its last frame (at most a frame's time ago), as a terminal
        // would show it.
        const auto index = static_cast<std::size_t>(ready);
        writeToDescriptor(STDOUT_FILENO, moduleState.readyTranscript[index].data(),
                          moduleState.readyTranscriptLength[index]);
    }
    ::_exit(signalExitBase + signalNumber);
}

// Ctrl-Z: the terminal as the shell wants it (settings, cursor, colours) before the stop, which is
// then made as the default action makes it, so that the shell sees the job stopped. The program
// goes on inside this handler once continued.
void onStop(int)
{
    const int savedErrno = errno;
    suspendRawInput();
    if (moduleState.mode == OutputMode::terminal) {
        leaveTerminalBelowScreen();
    }
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    struct sigaction ours {};
    ::sigaction(SIGTSTP, &defaultAction, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::raise(SIGTSTP);  // held while this handler runs: it stops the program when let through below
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::sigprocmask(SIG_BLOCK, &stop, nullptr);
    ::sigaction(SIGTSTP, &ours, nullptr);
    errno = savedErrno;
}

// Going on after any stop (Ctrl-Z, SIGSTOP, a background job's SIGTTOU): raw mode again at once, so
// that nothing typed from now on is echoed or edited, and the whole screen at the next frame.
void onContinue(int)
{
    resumeRawInput();
    moduleState.redrawWanted = 1;
}

// Installs the handler, unless the program was started with the signal ignored: nohup, or a job
// that a script started in the background, asks for it to be ignored, and so it stays. One call
// installs it and tells what was there; an ignored signal is then put back as it was, which the
// caller makes safe by holding the signal meanwhile (one that came is dropped when it is ignored
// again, as it would have been).
void handleUnlessIgnored(int signalNumber, const struct sigaction& action)
{
    struct sigaction found {};
    if (::sigaction(signalNumber, &action, &found) == 0 && found.sa_handler == SIG_IGN) {
        ::sigaction(signalNumber, &found, nullptr);
    }
}

void installSignalHandlers()
{
    // Every ending signal, and a stop, waits while one of them is handled: the end removes the
    // files and puts the terminal back in one go.
    struct sigaction ending {};
    ending.sa_handler = onInterrupt;
    sigemptyset(&ending.sa_mask);
    addEndingSignals(ending.sa_mask);
    sigaddset(&ending.sa_mask, SIGTSTP);
    // Without SA_RESTART, so that a key read that a stop interrupted comes back and the screen is
    // drawn again before the program waits for the next key.
    ending.sa_flags = 0;
    // Held while the handlers go in, so that none reaches a handler standing in for an ignored one.
    sigset_t previousMask;
    ::sigprocmask(SIG_BLOCK, &ending.sa_mask, &previousMask);
    for (const int signalNumber : endingSignals) {
        handleUnlessIgnored(signalNumber, ending);
    }
    struct sigaction stop = ending;
    stop.sa_handler = onStop;
    handleUnlessIgnored(SIGTSTP, stop);
    ::sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    struct sigaction resume = ending;
    resume.sa_handler = onContinue;
    ::sigaction(SIGCONT, &resume, nullptr);
    ::signal(SIGXFSZ, SIG_IGN);
    moduleState.endingHandlersInstalled = true;
}

// A standard stream that is a terminal is the console: DOS text streams turn "\n" into CR LF.
void writeStandardStream(int descriptor, std::string_view text)
{
    if (!::isatty(descriptor)) {
        writeToDescriptor(descriptor, text);
        return;
    }
    std::string consoleText;
    consoleText.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\n') {
            consoleText += '\r';
        }
        consoleText += c;
    }
    writeText(consoleText);
}

// Out of a terminal nothing is drawn; the transcript is only kept ready for an ending signal.
void keepTranscriptReady()
{
    if (!moduleState.endingHandlersInstalled) {
        return;
    }
    const std::string text = renderTranscript();
    if (text.size() > readyTranscriptCapacity) {
        return;  // cannot happen for 25 rows of 80 cells; the last one that fitted stays
    }
    const std::size_t next = moduleState.readyTranscriptIndex == 0 ? 1 : 0;
    std::memcpy(moduleState.readyTranscript[next].data(), text.data(), text.size());
    moduleState.readyTranscriptLength[next] = text.size();
    moduleState.readyTranscriptIndex = static_cast<std::sig_atomic_t>(next);
    moduleState.lastTranscriptMs = monotonicMs();
    virtualScreen().dirty = false;
}

// At most a frame's worth of rendering: a run out of a terminal must cost no more for it.
void keepTranscriptReadyIfDue()
{
    if (virtualScreen().dirty && monotonicMs() - moduleState.lastTranscriptMs >= frameIntervalMs) {
        keepTranscriptReady();
    }
}

void drawScreenNow()
{
    if (moduleState.mode != OutputMode::terminal) {
        keepTranscriptReadyIfDue();
        return;
    }
    VirtualScreen& screen = virtualScreen();
    DrawnScreen& drawn = moduleState.drawn;
    if (moduleState.redrawWanted != 0) {
        moduleState.redrawWanted = 0;
        writeToDescriptor(STDOUT_FILENO, clearTerminal);
        drawn.valid = false;
    }
    const TerminalView view = currentView();
    if (drawn.valid && !sameView(view, drawn.view)) {
        drawn.valid = false;  // another size or encoding: what is there no longer matches, draw it all
    }
    const std::span<const std::uint8_t> previous =
        drawn.valid ? std::span<const std::uint8_t>(drawn.cells) : std::span<const std::uint8_t>();
    std::string out =
        renderScreenChanges(previous, screen.cells, screen.cursorColumn, screen.cursorRow, view, shownFileNames());
    if (out.empty() && (screen.cursorColumn != drawn.cursorColumn || screen.cursorRow != drawn.cursorRow)) {
        out = cursorTo(std::min(screen.cursorColumn, view.columns), std::min(screen.cursorRow, view.rows));
    }
    if (!out.empty()) {
        writeToDescriptor(STDOUT_FILENO, out);
        moduleState.lastFrameMs = monotonicMs();
    }
    drawn.valid = true;
    drawn.cells = screen.cells;
    drawn.cursorColumn = screen.cursorColumn;
    drawn.cursorRow = screen.cursorRow;
    drawn.view = view;
    moduleState.drawnCursorRow = screen.cursorRow;
    moduleState.terminalRows = view.rows;
    screen.dirty = false;
}

void drawScreenIfDue()
{
    if (moduleState.mode != OutputMode::terminal) {
        keepTranscriptReadyIfDue();
        return;
    }
    if (moduleState.redrawWanted == 0 &&
        (!virtualScreen().dirty || monotonicMs() - moduleState.lastFrameMs < frameIntervalMs)) {
        return;
    }
    drawScreenNow();
}

// Drawing needs a terminal that understands cursor addressing and colours; one that says it is
// "dumb", or says nothing, gets the transcript as a pipe does.
OutputMode chooseOutputMode()
{
    if (!::isatty(STDOUT_FILENO)) {
        return OutputMode::transcript;
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || term[0] == '\0' || std::strcmp(term, "dumb") == 0) {
        return OutputMode::transcript;
    }
    return OutputMode::terminal;
}

// The last word on the standard streams, as coreutils have it: a write that failed, or a close that
// fails (the last chance for a full disk or a lost terminal to say so), makes a run that did its
// job end with status 1, said on standard error while that still works. Nothing is written to
// either after this.
int closeStandardStreams(int status)
{
    if (std::fflush(stdout) != 0) {
        noteStreamFailure(STDOUT_FILENO, errno);
    }
    if (std::fflush(stderr) != 0) {
        noteStreamFailure(STDERR_FILENO, errno);
    }
    if (::close(STDOUT_FILENO) != 0 && errno != EINTR) {
        noteStreamFailure(STDOUT_FILENO, errno);
    }
    if (moduleState.outputFailure != 0) {
        // In pieces: this is also the end of a run that has no memory left.
        writeToDescriptor(STDERR_FILENO, "ctlx: write error: ");
        writeToDescriptor(STDERR_FILENO, std::strerror(moduleState.outputFailure));
        writeToDescriptor(STDERR_FILENO, "\n");
    }
    if (::close(STDERR_FILENO) != 0 && errno != EINTR) {
        noteStreamFailure(STDERR_FILENO, errno);
    }
    const bool failed = moduleState.outputFailure != 0 || moduleState.errorStreamFailure != 0;
    return failed && status == 0 ? 1 : status;
}

}  // namespace

// A standard stream that the caller closed (`>&-`) leaves its descriptor free, and the next open
// would get it: the run's image would then be written as if it were that stream (the final
// screen landed in the image). /dev/null in its place takes what is written and gives end of input.
// When not even that can be had, nothing of the run may go ahead.
void openClosedStandardStreams()
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        // The lower descriptors are open by now, so the open takes this one.
        const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != descriptor) {
            ::_exit(1);
        }
    }
}

void startPlatform()
{
    openClosedStandardStreams();
    startOutput();
    installSignalHandlers();
    resetScreen();
    if (moduleState.mode == OutputMode::terminal) {
        // The terminal's old contents cannot be read back into the virtual screen, so both start blank.
        writeToDescriptor(STDOUT_FILENO, clearTerminal);
        moduleState.drawn.valid = false;
        moduleState.lastFrameMs = monotonicMs();
    }
}

void startWithoutScreen()
{
    openClosedStandardStreams();
    moduleState.mode = OutputMode::transcript;
    moduleState.readyTranscriptIndex = -1;
    installSignalHandlers();
}

OutputMode outputMode()
{
    return moduleState.mode;
}

ProcessCalls& processCalls()
{
    return moduleState.process;
}

const ProcessCalls& realProcessCalls()
{
    return realProcess;
}

void restoreProcessCalls()
{
    moduleState.process = realProcess;
}

void startOutput()
{
    useOutputMode(moduleState.process.chooseOutputMode());
}

namespace {

void useOutputMode(OutputMode newMode)
{
    moduleState.mode = newMode;
    setScreenPresenter({drawScreenNow, drawScreenIfDue});
    setPausesMade(moduleState.mode == OutputMode::terminal);
    moduleState.readyTranscriptIndex = -1;
    moduleState.lastTranscriptMs = std::numeric_limits<std::int64_t>::min() / 2;
    moduleState.drawn.valid = false;
    moduleState.lastFrameMs = monotonicMs();
}

}  // namespace

void writeStandardOutput(std::string_view text)
{
    writeStandardStream(STDOUT_FILENO, text);
}

void writeStandardError(std::string_view text)
{
    writeStandardStream(STDERR_FILENO, text);
}

std::string renderTranscript()
{
    return renderScreenText(virtualScreen().cells, currentScreenEncoding(), currentOutputEncoding(), shownFileNames());
}

void endProgram(int status)
{
    moduleState.process.endProgram(status);
    // Only a stand-in can come back, and one that does breaks the promise of the end.
    std::abort();
}

namespace {

void endProcess(int status)
{
    if (moduleState.mode == OutputMode::terminal) {
        presentScreen();
        leaveTerminalBelowScreen();
    } else {
        writeToDescriptor(STDOUT_FILENO, renderTranscript());
    }
    restoreTerminalInput();
    std::exit(closeStandardStreams(status));
}

}  // namespace

void endForLackOfMemory(std::string_view screenText) noexcept
{
    removeHeldFiles();
    restoreTerminalInput();
    if (moduleState.mode == OutputMode::terminal) {
        leaveTerminalBelowScreen();
    }
    // The screen's "\n\r" is a line end; a lone "\r" would put the next text over this one.
    for (const char c : screenText) {
        if (c != '\r') {
            writeToDescriptor(STDOUT_FILENO, &c, 1);
        }
    }
    ::_exit(closeStandardStreams(1));
}

// The mode stays as the start chose it, and so do the handlers it installed: both are the process's.
void resetTerminalState()
{
    const OutputMode mode = moduleState.mode;
    const bool handlersInstalled = moduleState.endingHandlersInstalled;
    moduleState = TerminalModule{};
    moduleState.endingHandlersInstalled = handlersInstalled;
    useOutputMode(mode);  // forgets what the terminal was last sent
}

}  // namespace ctlx
