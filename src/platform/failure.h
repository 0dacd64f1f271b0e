// platform/failure: the one shape of a failure, which every layer returns and none keeps: what
// failed, the system's errno, the file's name and, where the run or the layer refused a file, the
// reason it gives in the place of the system's text. It is worded in one place (describe), and the
// driver chooses the end of a run by its kind, never by its text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ctlx {

enum class FailureKind {
    none,
    system,          // a call of the system failed: error is its errno
    endedEarly,      // the file ended inside what was to be read (EIO, as the machine said it)
    notRegular,      // the file is there but is no regular file: the reason says what it is
    refused,         // the file is not one the run takes: the reason says why
    setRefused,      // a set the join would not take as whole: the reason names the part
    sameFile,        // an output would be a file the run reads
    workFile,        // the join's work file could not be made: the window has shown the report
    partNotCreated,  // a part of a split could not be created: the window has said which
};

struct Failure {
    FailureKind kind = FailureKind::none;
    int error = 0;
    std::string name{};        // as the message gives it
    std::string reason{};      // in the place of the system's text; empty: the errno tells
    std::string alsoFailed{};  // a clean-up that failed after it, worded; empty: none did
};

// The failure of a system call, with its errno.
Failure systemFailure(int error, std::string name = {});
// A file the run or the layer would not take, and why.
Failure refusal(std::string name, std::string reason, FailureKind kind = FailureKind::refused);

// What went wrong without the name: the reason, else the system's text for the errno.
std::string failureText(const Failure& failure);
// Every message about a failure: "NAME: TEXT" (the text alone without a name), then "; " and a
// clean-up's failure if one followed.
std::string describe(const Failure& failure);
// The words of a refusal, as describe gives them: what the run says about a file it did not take.
std::string namedMessage(std::string name, std::string reason);
// The system's text for an errno.
std::string errorText(int error);

// The name leads to no file (rather than to one that could not be opened or looked at).
bool isAbsence(const Failure& failure);

// What a piece of work came to: done, or the one failure that stopped it.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Failure failure) : failure_(std::move(failure)) {}  // NOLINT: a failure is a status

    bool ok() const { return failure_.kind == FailureKind::none; }
    explicit operator bool() const { return ok(); }
    FailureKind kind() const { return failure_.kind; }
    const Failure& failure() const { return failure_; }
    Failure& failure() { return failure_; }
    std::string message() const { return ok() ? std::string() : describe(failure_); }
    // The same failure under another name (the final name of an output, a name as typed).
    Status named(std::string name) &&;
    // The same failure told under a heading before the name ("Target File Error !!: NAME: TEXT").
    Status headed(std::string_view heading) &&;
    // A clean-up that failed after this failure is told after it; one that did not adds nothing.
    void alsoFailed(const Status& cleanUp);

private:
    Failure failure_;
};

// A value, or the failure that kept it from being had.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}             // NOLINT: a value is a result
    Result(Failure failure) : status_(std::move(failure)) {}  // NOLINT: so is a failure
    Result(Status status) : status_(std::move(status)) {}     // NOLINT: a failed status only

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& operator*() const { return *value_; }
    T& operator*() { return *value_; }
    const T* operator->() const { return &*value_; }
    const Status& status() const { return status_; }
    const Failure& failure() const { return status_.failure(); }

private:
    std::optional<T> value_;
    Status status_;
};

}  // namespace ctlx
