// platform/terminal: how the virtual screen reaches the user. On a terminal every change is drawn
// as it happens; otherwise the final screen is written to standard output as text when the program
// ends. Also the standard streams, the end of the program and what a signal must undo.
#pragma once

#include <string>
#include <string_view>

#include "platform/screen.h"

namespace ctlx {

enum class OutputMode { terminal, transcript };

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that no file opened later is
// ever one of them; ends the program with status 1 when that cannot be done. First thing in main.
void openClosedStandardStreams();

// Opens /dev/null on any closed standard descriptor (as above), before anything else opens a
// file; decides the mode (drawing on a terminal whose TERM is set and not "dumb", else the
// transcript), installs the handlers of the signals that end a run and makes sure the terminal's
// settings come back on every way out. Called once, first thing in main.
void startPlatform();
// For a run that draws nothing (the plain form): the closed standard streams opened and the
// handlers of the ending signals installed, so that an interrupt still removes what the run is
// writing; the screen and the terminal are left alone.
void startWithoutScreen();

OutputMode outputMode();

// The program's two meeting points with its process, as a table of calls that a test or a fuzzer
// stands in for to run whole runs inside one process (the program itself never does): what
// standard output is taken to be, and the last step of the program's end.
struct ProcessCalls {
    // Drawing on a terminal whose TERM is set and not "dumb", else the transcript.
    OutputMode (*chooseOutputMode)();
    // Once the screen is final: the terminal left as the run left it with its settings restored,
    // or the transcript written; then the process exits with the status. One that stands in may
    // throw instead, and must not return.
    void (*endProgram)(int status);
};
// The table the terminal calls through; resetPlatformState (platform_state.h) puts back the real
// calls, and so does restoreProcessCalls.
ProcessCalls& processCalls();
const ProcessCalls& realProcessCalls();
void restoreProcessCalls();

// Decides the output mode through processCalls().chooseOutputMode, and makes the screen's
// presentation and the clock's pauses follow it: the part of startPlatform that a run in process
// makes again after standing in for the choice.
void startOutput();

// In terminal mode the screen's presentScreen (screen.h) draws what changed on the virtual screen
// since the last frame, and presentScreenIfDue draws it when it changed and the last frame is at
// least a frame interval old (by the clock service), so that work that never pauses still shows
// as it goes, at most about 60 frames a second; it is cheap when nothing changed. Otherwise both
// do nothing.
constexpr int frameIntervalMs = 17;

// The standard streams: one that is a terminal is the console ("\n" acting as carriage return plus
// line feed, as DOS text streams do); one that is not receives the text directly, at once.
void writeStandardOutput(std::string_view text);
void writeStandardError(std::string_view text);

// The screen as the transcript shows it: rows 1 to the last non-blank row, UTF-8, trailing blanks
// removed, each row ended by "\n".
std::string renderTranscript();

// Ends the program through processCalls().endProgram: the terminal left as the run left the screen
// with its settings restored, or the transcript written; then exit with the given status.
[[noreturn]] void endProgram(int status);

// The end when the system's memory has run out even for the end of the run: the files being written
// removed, the terminal restored, the screen text written as plain text below what was drawn (or
// as the transcript would have it), exit status 1. Allocates nothing.
[[noreturn]] void endForLackOfMemory(std::string_view screenText) noexcept;

}  // namespace ctlx
