// platform/tty_settings: the terminal settings of standard input, changed for raw key reads and put
// back on every way out and around a stop of job control. Internal to the platform layer: the
// keyboard enters raw mode, the end of the program, the signal handlers and the job-control stop
// leave it.
#pragma once

namespace ctlx {

// Raw key reads: no echo, no line editing, CR kept as CR, signals kept. The settings found are
// saved first, once; later calls do nothing. Does nothing when standard input is not a terminal.
void enterRawInput();

// The end of the run: if raw mode was entered, what was typed and not read is dropped (it would
// otherwise reach the shell as a command line) and the saved settings are put back. Safe inside a
// signal handler.
void restoreTerminalInput();

// Job control: before a stop the saved settings go back, without dropping anything typed; after it
// raw mode is entered again (a stop by SIGSTOP, which cannot be caught, or a shell that set its own
// settings meanwhile, is mended the same way). Both do nothing unless raw mode was entered, and both
// are safe inside a signal handler.
void suspendRawInput();
void resumeRawInput();

}  // namespace ctlx
