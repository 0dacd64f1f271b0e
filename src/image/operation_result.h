// image/operation_result: what a conversion, a join or a split came to, in the one shape the driver
// reads, and the one place their messages about a named file are formatted. A file that failed
// keeps the platform's wording (fileFailure, or failureText of its FileError); an operation's own
// refusal of a file is worded the same way, its reason where the system's text would stand.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace ctlx {

// How an operation stopped short of its course.
enum class OperationFailure {
    none,
    // Reading or writing failed, or an input was refused: the message is told below the window,
    // and the operation's outputs go uncommitted.
    readOrWrite,
    // The join's work file could not be made: the "Temp File Open Error!!" report, given where the
    // screen was left.
    workFile,
    // A part of a split could not be created: the screen has said which, and no message follows.
    partNotCreated,
};

struct OperationResult {
    OperationFailure failure = OperationFailure::none;
    // The failure's message; for partNotCreated, the part and the system's text.
    std::string message{};

    bool ok() const { return failure == OperationFailure::none; }
};

// The operation ran its course, or stopped on a failure of reading or writing that status carries.
OperationResult resultOf(const IoStatus& status);

// "NAME: REASON", the wording of every message of the operations about a named file, as
// describeFailure words a file's failure (an empty name included).
std::string namedMessage(std::string_view name, std::string_view reason);
// The last failure of the file layer about a file the caller names as given (not as on disk).
std::string lastFailureOf(std::string_view name);
// A failure whose clean-up failed as well tells both: "FIRST; SECOND".
void addFailure(IoStatus& failure, const IoStatus& alsoFailed);

}  // namespace ctlx
