// platform/tty_settings: the terminal settings of standard input, changed for raw key reads and put
// back on every way out. Internal to the platform layer: the keyboard enters raw mode, the end of
// the program and the signal handler leave it.
#pragma once

namespace ctlx {

// Raw key reads: no echo, no line editing, CR kept as CR, signals kept. The settings found are
// saved first, once; later calls do nothing. Does nothing when standard input is not a terminal.
void enterRawInput();

// Puts the saved settings back if raw mode was entered. Safe inside a signal handler.
void restoreTerminalInput();

}  // namespace ctlx
