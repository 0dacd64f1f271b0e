// platform/terminal_internal.h: what the rooms of the terminal share among themselves (terminal.cpp,
// terminal_drawing.cpp, terminal_signals.cpp): the one record of the terminal's state, which
// terminal.cpp keeps with its reset, the writes to a descriptor, and the steps that each room takes
// for the others. Inside the terminal only; the rest of the program goes through terminal.h.
#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ansi_renderer.h"
#include "platform/screen.h"
#include "platform/terminal.h"

namespace ctlx {

constexpr const char* clearTerminal = "\x1b[H\x1b[2J";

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

// The real meeting points with the process, defined with the end and the choice of mode in
// terminal.cpp.
OutputMode chooseOutputMode();
void endProcess(int status);
inline constexpr ProcessCalls realProcess{chooseOutputMode, endProcess};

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
// The record itself stays in terminal.cpp, where the table of platform_state.cpp finds it; the
// other rooms reach it through here. Safe inside a signal handler.
TerminalModule& terminalModule();

// terminal.cpp: the whole text written, a write that a signal interrupted made again; the first
// failure of standard output and of standard error kept for the end of the run. Safe inside a
// signal handler.
void writeToDescriptor(int descriptor, const char* data, std::size_t size);
void writeToDescriptor(int descriptor, std::string_view text);

// terminal_drawing.cpp: the screen's presentScreen and presentScreenIfDue, as the output mode
// installs them.
void drawScreenNow();
void drawScreenIfDue();

// terminal_signals.cpp: puts the terminal cursor in column 1 of the row below the virtual cursor
// (scrolling when that row is the terminal's last), attributes off, cursor shown. Safe inside a
// signal handler.
void leaveTerminalBelowScreen();
// The handlers of the ending signals, of a stop of job control and of the going on after it.
void installSignalHandlers();

}  // namespace ctlx
