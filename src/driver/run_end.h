// driver/run_end: how a run ends, in one shape: the kind of end and its message. The table of
// kinds fixes, for each, the status, what the screen shows, the stream that is told and whether
// the closing summary follows; finishRun alone carries an end out, and endText alone words it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace ctlx {

constexpr int statusDone = 0;
constexpr int statusNotDone = 1;
constexpr int statusNotUnderstood = 2;
constexpr int statusFormatError = 254;  // the impossible frame

// The memory check's answer, also when an allocation of the system fails anywhere in the run.
constexpr const char* memoryShortText = "Sorry,I can't Execute !!\n\rBecause I need Memory at least 200 K !!\n";
constexpr const char* splitTooLargeText = "The Split File is The Same or Larger than Source File\n\r";
constexpr const char* askForTargetText = "I Need Target File Name !!";

// The screen at the end: as the run left it; back as it was when the command was typed; the
// cursor below the window, in light grey on black; the usage screen. Before the slide has moved
// the screen, nothing is to be put back and no window is there: the screen stays as it is.
// --help adds the program's own options under the usage screen.
enum class EndScreen { asLeft, restored, belowWindow, usage, usageWithOptions };
// Where the end's text goes: nowhere, a standard stream (as a line), or onto the screen as text
// that carries its own line ends.
enum class EndStream { none, standardOutput, standardError, screenText };

enum class EndKind {
    done,           // the job done, the closing summary below the window
    notDone,        // the run reached its end, window and report drawn, without the job done
    joinRefused,    // the window said the join failed; why, naming the file, on standard error
    usage,          // the usage screen asked for (no names, -h, /?)
    help,           // --help: the usage screen and the program's own options
    notUnderstood,  // the usage screen for a command line not understood; why on standard error
    version,
    askForTarget,    // a command word given too few names
    refused,         // before the work: a refusal on standard output, the starting screen back
    errorReport,     // before the work: the error report (the file, the system's text)
    splitTooLarge,   // the part size is the source's size or more
    failure,         // during the work: below the window, nothing incomplete left
    sameFileInWork,  // the same-file refusal found during the work (a part, a split part)
    stopped,         // what was drawn stays and standard error says why (no work file, no name)
    lackOfMemory,    // the memory check, or the system's memory run out in the run
    formatError,     // a frame whose corners no screen holds
};

struct EndRule {
    EndKind kind;
    int status;
    EndScreen screen;
    EndStream stream;
    bool closingSummary;
    std::string_view text;  // the fixed text of the end; empty: the end's own message
};

// clang-format off
constexpr std::array<EndRule, 16> endRules{{
    {EndKind::done,           statusDone,          EndScreen::asLeft,           EndStream::none,           true,  ""},
    {EndKind::notDone,        statusNotDone,       EndScreen::asLeft,           EndStream::none,           true,  ""},
    {EndKind::joinRefused,    statusNotDone,       EndScreen::asLeft,           EndStream::standardError,  true,  ""},
    {EndKind::usage,          statusDone,          EndScreen::usage,            EndStream::none,           false, ""},
    {EndKind::help,           statusDone,          EndScreen::usageWithOptions, EndStream::none,           false, ""},
    {EndKind::notUnderstood,  statusNotUnderstood, EndScreen::usage,            EndStream::standardError,  false, ""},
    {EndKind::version,        statusDone,          EndScreen::asLeft,           EndStream::standardOutput, false, "ctlx 1.61"},
    {EndKind::askForTarget,   statusNotUnderstood, EndScreen::restored,         EndStream::standardOutput, false, askForTargetText},
    {EndKind::refused,        statusNotDone,       EndScreen::restored,         EndStream::standardOutput, false, ""},
    {EndKind::errorReport,    statusNotDone,       EndScreen::restored,         EndStream::standardError,  false, ""},
    {EndKind::splitTooLarge,  statusNotDone,       EndScreen::restored,         EndStream::screenText,     false, splitTooLargeText},
    {EndKind::failure,        statusNotDone,       EndScreen::belowWindow,      EndStream::standardError,  false, ""},
    {EndKind::sameFileInWork, statusNotDone,       EndScreen::belowWindow,      EndStream::standardOutput, false, ""},
    {EndKind::stopped,        statusNotDone,       EndScreen::asLeft,           EndStream::standardError,  false, ""},
    {EndKind::lackOfMemory,   statusNotDone,       EndScreen::belowWindow,      EndStream::screenText,     false, memoryShortText},
    {EndKind::formatError,    statusFormatError,   EndScreen::asLeft,           EndStream::standardOutput, false, "Format Error!!"},
}};
// clang-format on

constexpr bool endRulesInOrder()
{
    for (std::size_t index = 0; index < endRules.size(); ++index) {
        if (static_cast<std::size_t>(endRules[index].kind) != index) {
            return false;
        }
    }
    return true;
}
static_assert(endRulesInOrder(), "one rule per kind of end, in the order of the kinds");
static_assert(endRules.size() == static_cast<std::size_t>(EndKind::formatError) + 1);

constexpr const EndRule& endRule(EndKind kind)
{
    return endRules[static_cast<std::size_t>(kind)];
}

// The one shape of every end of a run: its kind and, where the kind has no fixed text, the
// message (no line end: endText adds it).
struct RunEnd {
    EndKind kind = EndKind::done;
    std::string message{};
    // Why the job was not done, naming the file, for standard error, where the end's own text goes
    // to the screen or standard output (or there is none): a script reads every reason there.
    std::string reason{};
};

// What the end writes on its stream: a line on a standard stream, the screen text as it is, or
// nothing (also for an end with no text: the usage screen of a run that did not say why).
std::string endText(const RunEnd& end);

// The end that a failure during the work comes to, by its kind. The same-file refusal is told on
// standard output wherever it is found (a part of a set, a split part), as it is for the named
// target, so that a script finds it in one place.
struct FailureEnd {
    FailureKind failure;
    EndKind end;
    bool asReason;  // the screen has said it: the message is the reason, for standard error alone
};
// clang-format off
constexpr std::array<FailureEnd, 9> failureEnds{{
    {FailureKind::none,           EndKind::done,           false},
    {FailureKind::system,         EndKind::failure,        false},
    {FailureKind::endedEarly,     EndKind::failure,        false},
    {FailureKind::notRegular,     EndKind::failure,        false},
    {FailureKind::refused,        EndKind::failure,        false},
    {FailureKind::setRefused,     EndKind::joinRefused,    false},
    {FailureKind::sameFile,       EndKind::sameFileInWork, false},
    {FailureKind::workFile,       EndKind::stopped,        false},
    {FailureKind::partNotCreated, EndKind::notDone,        true},
}};
// clang-format on
constexpr bool failureEndsInOrder()
{
    for (std::size_t index = 0; index < failureEnds.size(); ++index) {
        if (static_cast<std::size_t>(failureEnds[index].failure) != index) {
            return false;
        }
    }
    return true;
}
static_assert(failureEndsInOrder(), "one end per kind of failure, in the order of the kinds");
static_assert(failureEnds.size() == static_cast<std::size_t>(FailureKind::partNotCreated) + 1);

RunEnd failureEnd(const Status& failed);

}  // namespace ctlx
