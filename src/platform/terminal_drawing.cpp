// How the virtual screen reaches the user while the program runs: on a terminal, the changes since
// the last frame, drawn when the screen is presented or a frame is due; out of one, the transcript
// kept ready for an ending signal; and the transcript itself. A room of its own as the one part of
// the terminal that reads the screen and the locale: the output mode only installs it, and the
// signal handlers only read what it leaves in the record.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/ansi_renderer.h"
#include "platform/clock.h"
#include "platform/locale.h"
#include "platform/screen.h"
#include "platform/screen_text.h"
#include "platform/terminal_internal.h"

namespace ctlx {
namespace {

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

// Out of a terminal nothing is drawn; the transcript is only kept ready for an ending signal.
void keepTranscriptReady()
{
    if (!terminalModule().endingHandlersInstalled) {
        return;
    }
    const std::string text = renderTranscript();
    if (text.size() > readyTranscriptCapacity) {
        return;  // cannot happen for 25 rows of 80 cells; the last one that fitted stays
    }
    const std::size_t next = terminalModule().readyTranscriptIndex == 0 ? 1 : 0;
    std::memcpy(terminalModule().readyTranscript[next].data(), text.data(), text.size());
    terminalModule().readyTranscriptLength[next] = text.size();
    terminalModule().readyTranscriptIndex = static_cast<std::sig_atomic_t>(next);
    terminalModule().lastTranscriptMs = monotonicMs();
    virtualScreen().dirty = false;
}

// At most a frame's worth of rendering: a run out of a terminal must cost no more for it.
void keepTranscriptReadyIfDue()
{
    if (virtualScreen().dirty && monotonicMs() - terminalModule().lastTranscriptMs >= frameIntervalMs) {
        keepTranscriptReady();
    }
}

}  // namespace

void drawScreenNow()
{
    if (terminalModule().mode != OutputMode::terminal) {
        keepTranscriptReadyIfDue();
        return;
    }
    VirtualScreen& screen = virtualScreen();
    DrawnScreen& drawn = terminalModule().drawn;
    if (terminalModule().redrawWanted != 0) {
        terminalModule().redrawWanted = 0;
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
        terminalModule().lastFrameMs = monotonicMs();
    }
    drawn.valid = true;
    drawn.cells = screen.cells;
    drawn.cursorColumn = screen.cursorColumn;
    drawn.cursorRow = screen.cursorRow;
    drawn.view = view;
    terminalModule().drawnCursorRow = screen.cursorRow;
    terminalModule().terminalRows = view.rows;
    screen.dirty = false;
}

void drawScreenIfDue()
{
    if (terminalModule().mode != OutputMode::terminal) {
        keepTranscriptReadyIfDue();
        return;
    }
    if (terminalModule().redrawWanted == 0 &&
        (!virtualScreen().dirty || monotonicMs() - terminalModule().lastFrameMs < frameIntervalMs)) {
        return;
    }
    drawScreenNow();
}

std::string renderTranscript()
{
    return renderScreenText(virtualScreen().cells, currentScreenEncoding(), currentOutputEncoding(), shownFileNames());
}

}  // namespace ctlx
