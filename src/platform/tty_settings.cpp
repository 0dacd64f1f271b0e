#include "platform/tty_settings.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace ctlx {
namespace {

// The process's terminal, not a run's: what raw mode changed is put back only by
// restoreTerminalInput, so no reset of the layer's state touches it.
struct TtyModule {
    termios savedSettings{};
    termios rawSettings{};
    volatile std::sig_atomic_t rawEntered = 0;
};
TtyModule moduleState;

// The one exit hook of the program: whatever way it ends through exit, the terminal gets its
// settings back (a signal's handler does the same itself).
void restoreAtExit()
{
    restoreTerminalInput();
}

// A background job that sets the terminal is stopped (SIGTTOU) until it is in the foreground again,
// and the call may then come back interrupted: it is made again, as the job asked for it.
void setTerminal(int when, const termios& settings)
{
    while (::tcsetattr(STDIN_FILENO, when, &settings) != 0 && errno == EINTR) {
    }
}

}  // namespace

void enterRawInput()
{
    if (moduleState.rawEntered || !::isatty(STDIN_FILENO) ||
        ::tcgetattr(STDIN_FILENO, &moduleState.savedSettings) != 0) {
        return;
    }
    moduleState.rawSettings = moduleState.savedSettings;
    // ISIG stays, so that Ctrl-C still interrupts; ICRNL goes, so that Enter arrives as CR.
    moduleState.rawSettings.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
    moduleState.rawSettings.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));
    moduleState.rawSettings.c_cc[VMIN] = 1;
    moduleState.rawSettings.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &moduleState.rawSettings) != 0) {
        return;
    }
    moduleState.rawEntered = 1;
    static const bool registered = std::atexit(restoreAtExit) == 0;
    (void)registered;
}

void restoreTerminalInput()
{
    if (moduleState.rawEntered) {
        const int savedErrno = errno;
        ::tcflush(STDIN_FILENO, TCIFLUSH);
        setTerminal(TCSANOW, moduleState.savedSettings);
        moduleState.rawEntered = 0;
        errno = savedErrno;
    }
}

void suspendRawInput()
{
    if (moduleState.rawEntered) {
        const int savedErrno = errno;
        setTerminal(TCSANOW, moduleState.savedSettings);
        errno = savedErrno;
    }
}

void resumeRawInput()
{
    if (moduleState.rawEntered) {
        const int savedErrno = errno;
        setTerminal(TCSANOW, moduleState.rawSettings);
        errno = savedErrno;
    }
}

}  // namespace ctlx
