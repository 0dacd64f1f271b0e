// The terminal's side of the signals: what an ending signal, a stop of job control and the going on
// after it must undo or mend, and the handlers that do it. A room of its own because all of it runs
// inside a signal handler, which can neither allocate nor ask the screen: it reads only the plain
// values that the other rooms keep ready in the record.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/cleanup.h"
#include "platform/terminal_internal.h"
#include "platform/tty_settings.h"

namespace ctlx {
namespace {

// Attributes off and the cursor shown: what a shell expects to find after the program.
constexpr char leaveTerminal[] = "\x1b[0m\x1b[?25h";
constexpr int signalExitBase = 128;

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

}  // namespace

void leaveTerminalBelowScreen()
{
    char sequence[64];
    std::size_t length = 0;
    sequence[length++] = '\x1b';
    sequence[length++] = '[';
    const int cursorRow = static_cast<int>(terminalModule().drawnCursorRow);
    const int rows = static_cast<int>(terminalModule().terminalRows);
    const int row = cursorRow < rows ? cursorRow : rows;
    length += formatNumber(sequence + length, row < 1 ? 1 : row);
    std::memcpy(sequence + length, ";1H\r\n", 5);
    length += 5;
    writeToDescriptor(STDOUT_FILENO, sequence, length);
    writeToDescriptor(STDOUT_FILENO, leaveTerminal, sizeof leaveTerminal - 1);
}

namespace {

void onInterrupt(int signalNumber)
{
    removeHeldFiles();
    restoreTerminalInput();
    if (terminalModule().mode == OutputMode::terminal) {
        leaveTerminalBelowScreen();
    } else if (const int ready = terminalModule().readyTranscriptIndex; ready >= 0) {
        // The screen as it stood at its last frame (at most a frame's time ago), as a terminal
        // would show it.
        const auto index = static_cast<std::size_t>(ready);
        writeToDescriptor(STDOUT_FILENO, terminalModule().readyTranscript[index].data(),
                          terminalModule().readyTranscriptLength[index]);
    }
    ::_exit(signalExitBase + signalNumber);
}

// Ctrl-Z: the terminal as the shell wants it (settings, cursor, colours) before the stop, which is
// then made as the default action makes it, so that the shell sees the job stopped. The program
// goes on inside this handler once continued.
void onStop(int)
{
    const int savedErrno = errno;
    suspendRawInput();
    if (terminalModule().mode == OutputMode::terminal) {
        leaveTerminalBelowScreen();
    }
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    struct sigaction ours {};
    ::sigaction(SIGTSTP, &defaultAction, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::raise(SIGTSTP);  // held while this handler runs: it stops the program when let through below
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::sigprocmask(SIG_BLOCK, &stop, nullptr);
    ::sigaction(SIGTSTP, &ours, nullptr);
    errno = savedErrno;
}

// Going on after any stop (Ctrl-Z, SIGSTOP, a background job's SIGTTOU): raw mode again at once, so
// that nothing typed from now on is echoed or edited, and the whole screen at the next frame.
void onContinue(int)
{
    resumeRawInput();
    terminalModule().redrawWanted = 1;
}

// Installs the handler, unless the program was started with the signal ignored: nohup, or a job
// that a script started in the background, asks for it to be ignored, and so it stays. One call
// installs it and tells what was there; an ignored signal is then put back as it was, which the
// caller makes safe by holding the signal meanwhile (one that came is dropped when it is ignored
// again, as it would have been).
void handleUnlessIgnored(int signalNumber, const struct sigaction& action)
{
    struct sigaction found {};
    if (::sigaction(signalNumber, &action, &found) == 0 && found.sa_handler == SIG_IGN) {
        ::sigaction(signalNumber, &found, nullptr);
    }
}

}  // namespace

void installSignalHandlers()
{
    // Every ending signal, and a stop, waits while one of them is handled: the end removes the
    // files and puts the terminal back in one go.
    struct sigaction ending {};
    ending.sa_handler = onInterrupt;
    sigemptyset(&ending.sa_mask);
    addEndingSignals(ending.sa_mask);
    sigaddset(&ending.sa_mask, SIGTSTP);
    // Without SA_RESTART, so that a key read that a stop interrupted comes back and the screen is
    // drawn again before the program waits for the next key.
    ending.sa_flags = 0;
    // Held while the handlers go in, so that none reaches a handler standing in for an ignored one.
    sigset_t previousMask;
    ::sigprocmask(SIG_BLOCK, &ending.sa_mask, &previousMask);
    for (const int signalNumber : endingSignals) {
        handleUnlessIgnored(signalNumber, ending);
    }
    struct sigaction stop = ending;
    stop.sa_handler = onStop;
    handleUnlessIgnored(SIGTSTP, stop);
    ::sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    struct sigaction resume = ending;
    resume.sa_handler = onContinue;
    ::sigaction(SIGCONT, &resume, nullptr);
    ::signal(SIGXFSZ, SIG_IGN);
    terminalModule().endingHandlersInstalled = true;
}

}  // namespace ctlx
