#include "platform/tty_settings.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace ctlx {
namespace {

termios savedSettings{};
termios rawSettings{};
volatile std::sig_atomic_t rawEntered = 0;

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
    if (rawEntered || !::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &savedSettings) != 0) {
        return;
    }
    rawSettings = savedSettings;
    // ISIG stays, so that Ctrl-C still interrupts; ICRNL goes, so that Enter arrives as CR.
    rawSettings.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
    rawSettings.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));
    rawSettings.c_cc[VMIN] = 1;
    rawSettings.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &rawSettings) != 0) {
        return;
    }
    rawEntered = 1;
    static const bool registered = std::atexit(restoreAtExit) == 0;
    (void)registered;
}

void restoreTerminalInput()
{
    if (rawEntered) {
        const int savedErrno = errno;
        ::tcflush(STDIN_FILENO, TCIFLUSH);
        setTerminal(TCSANOW, savedSettings);
        rawEntered = 0;
        errno = savedErrno;
    }
}

void suspendRawInput()
{
    if (rawEntered) {
        const int savedErrno = errno;
        setTerminal(TCSANOW, savedSettings);
        errno = savedErrno;
    }
}

void resumeRawInput()
{
    if (rawEntered) {
        const int savedErrno = errno;
        setTerminal(TCSANOW, rawSettings);
        errno = savedErrno;
    }
}

}  // namespace ctlx
