#include "platform/terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ansi_renderer.h"
#include "platform/cleanup.h"
#include "platform/clock.h"
#include "platform/locale.h"
#include "platform/screen.h"
#include "platform/screen_text.h"
#include "platform/tty_settings.h"

namespace ctlx {
namespace {

constexpr const char* clearTerminal = "\x1b[H\x1b[2J";
// Attributes off and the cursor shown: what a shell expects to find after the program.
constexpr char leaveTerminal[] = "\x1b[0m\x1b[?25h";
constexpr int signalExitBase = 128;

OutputMode mode = OutputMode::transcript;
ProgramEnd programEnd = ProgramEnd::exitProcess;

// What the terminal shows now, so that each draw sends only the difference.
struct DrawnScreen {
    bool valid = false;
    std::array<std::uint8_t, videoBufferSize> cells{};
    int cursorColumn = 0;
    int cursorRow = 0;
    TerminalView view;
};
DrawnScreen drawn;
// When the last frame went out, on the clock service; a frame is due frameIntervalMs after it.
std::int64_t lastFrameMs = 0;

// Read by the signal handler, which can neither allocate nor ask the screen: plain values only.
volatile std::sig_atomic_t drawnCursorRow = 1;
volatile std::sig_atomic_t terminalRows = screenRows;
void writeToDescriptor(int descriptor, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(descriptor, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // nowhere left to report a failing standard stream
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
    const int row = drawnCursorRow < terminalRows ? static_cast<int>(drawnCursorRow) : static_cast<int>(terminalRows);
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
    if (mode == OutputMode::terminal) {
        leaveTerminalBelowScreen();
    } else {
        // Not strictly safe in a handler (it allocates), but the program is single-threaded and about
        // to end, and a transcript that ends "however the program ends" is worth that.
        const std::string text = renderTranscript();
        writeToDescriptor(STDOUT_FILENO, text);
    }
    ::_exit(signalExitBase + signalNumber);
}

void installInterruptHandlers()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    addEndingSignals(action.sa_mask);
    action.sa_flags = 0;
    // A closed terminal (SIGHUP) and Ctrl-\ (SIGQUIT) end a run as Ctrl-C does: nothing half
    // written stays, and the terminal gets its settings back.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        ::sigaction(signalNumber, &action, nullptr);
    }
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

void drawScreenNow()
{
    if (mode != OutputMode::terminal) {
        return;
    }
    VirtualScreen& screen = virtualScreen();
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
        lastFrameMs = monotonicMs();
    }
    drawn.valid = true;
    drawn.cells = screen.cells;
    drawn.cursorColumn = screen.cursorColumn;
    drawn.cursorRow = screen.cursorRow;
    drawn.view = view;
    drawnCursorRow = screen.cursorRow;
    terminalRows = view.rows;
    screen.dirty = false;
}

void drawScreenIfDue()
{
    if (mode != OutputMode::terminal || !virtualScreen().dirty) {
        return;
    }
    if (monotonicMs() - lastFrameMs < frameIntervalMs) {
        return;
    }
    drawScreenNow();
}

}  // namespace

void startPlatform()
{
    mode = ::isatty(STDOUT_FILENO) ? OutputMode::terminal : OutputMode::transcript;
    setScreenPresenter({drawScreenNow, drawScreenIfDue});
    setPausesMade(mode == OutputMode::terminal);
    installInterruptHandlers();
    resetScreen();
    if (mode == OutputMode::terminal) {
        // The terminal's old contents cannot be read back into the virtual screen, so both start blank.
        writeToDescriptor(STDOUT_FILENO, clearTerminal);
        drawn.valid = false;
        lastFrameMs = monotonicMs();
    }
}

OutputMode outputMode()
{
    return mode;
}

void setOutputMode(OutputMode newMode)
{
    mode = newMode;
    setScreenPresenter({drawScreenNow, drawScreenIfDue});
    setPausesMade(mode == OutputMode::terminal);
    drawn.valid = false;
    lastFrameMs = monotonicMs();
}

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
    if (programEnd == ProgramEnd::throwToCaller) {
        throw ProgramEnded{status, renderTranscript()};
    }
    std::fflush(stdout);
    std::fflush(stderr);
    if (mode == OutputMode::terminal) {
        presentScreen();
        leaveTerminalBelowScreen();
    } else {
        writeToDescriptor(STDOUT_FILENO, renderTranscript());
    }
    restoreTerminalInput();
    std::exit(status);
}

void setProgramEnd(ProgramEnd end)
{
    programEnd = end;
}


}  // namespace ctlx
