// The terminal's meeting points with the process: the output mode chosen at the start and what it
// installs, the standard streams and their last word, the program's end, and the one record of the
// terminal's state with its reset. What is drawn (terminal_drawing.cpp) and what the signals undo
// (terminal_signals.cpp) are rooms of their own, which reach the record through terminal_internal.h.
#include "platform/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/cleanup.h"
#include "platform/clock.h"
#include "platform/platform_state.h"
#include "platform/screen.h"
#include "platform/terminal_internal.h"
#include "platform/tty_settings.h"

namespace ctlx {
namespace {

// Defined with the choice of mode below.
void useOutputMode(OutputMode newMode);

TerminalModule moduleState;

void noteStreamFailure(int descriptor, int error)
{
    if (descriptor == STDOUT_FILENO && moduleState.outputFailure == 0) {
        moduleState.outputFailure = error;
    } else if (descriptor == STDERR_FILENO && moduleState.errorStreamFailure == 0) {
        moduleState.errorStreamFailure = error;
    }
}

}  // namespace

TerminalModule& terminalModule()
{
    return moduleState;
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

namespace {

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

}  // namespace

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

namespace {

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

void endProgram(int status)
{
    moduleState.process.endProgram(status);
    // Only a stand-in can come back, and one that does breaks the promise of the end.
    std::abort();
}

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
