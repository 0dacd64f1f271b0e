#include "platform/tty_settings.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace ctlx {
namespace {

termios savedSettings{};
volatile std::sig_atomic_t rawEntered = 0;

// The one exit hook of the program: whatever way it ends through exit, the terminal gets its
// settings back (a signal's handler does the same itself).
void restoreAtExit()
{
    restoreTerminalInput();
}

}  // namespace

void enterRawInput()
{
    if (rawEntered || !::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &savedSettings) != 0) {
        return;
    }
    termios raw = savedSettings;
    // ISIG stays, so that Ctrl-C still interrupts; ICRNL goes, so that Enter arrives as CR.
    raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
    raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        return;
    }
    rawEntered = 1;
    static const bool registered = std::atexit(restoreAtExit) == 0;
    (void)registered;
}

void restoreTerminalInput()
{
    if (rawEntered) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
        rawEntered = 0;
    }
}

}  // namespace ctlx
