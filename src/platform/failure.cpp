/*
 * Builds failures and turns them into messages, with describe joining the name, the text and any
 * failed clean-up. The Status methods edit the failure they hold, and the two that rename it hand
 * the status on so that calls can be chained.
 */
#include "platform/failure.h"

#include <cerrno>
#include <cstring>

namespace ctlx {

Failure systemFailure(int error, std::string name)
{
    return Failure{FailureKind::system, error, std::move(name)};
}

Failure refusal(std::string name, std::string reason, FailureKind kind)
{
    // EINVAL shows only when the reason is empty, since failureText then falls back to the errno.
    return Failure{kind, EINVAL, std::move(name), std::move(reason)};
}

std::string errorText(int error)
{
    return std::strerror(error);
}

std::string failureText(const Failure& failure)
{
    return failure.reason.empty() ? errorText(failure.error) : failure.reason;
}

std::string describe(const Failure& failure)
{
    // A failure of no file in particular is its text alone.
    std::string message = failure.name;
    if (!message.empty()) {
        message += ": ";
    }
    message += failureText(failure);
    if (!failure.alsoFailed.empty()) {
        message += "; ";
        message += failure.alsoFailed;
    }
    return message;
}

std::string namedMessage(std::string name, std::string reason)
{
    return describe(refusal(std::move(name), std::move(reason)));
}

bool isAbsence(const Failure& failure)
{
    // ENOTDIR counts because a path that runs through a non-directory cannot lead to a file.
    return failure.kind == FailureKind::system && (failure.error == ENOENT || failure.error == ENOTDIR);
}

Status Status::named(std::string name) &&
{
    failure_.name = std::move(name);
    return std::move(*this);
}

Status Status::headed(std::string_view heading) &&
{
    std::string name(heading);
    if (!failure_.name.empty()) {
        // Heading "A" over name "B" with text "C" is described as "A: B: C"; without a name it is
        // "A: C".
        name += ": ";
        name += failure_.name;
    }
    failure_.name = std::move(name);
    return std::move(*this);
}

void Status::alsoFailed(const Status& cleanUp)
{
    if (cleanUp.ok()) {
        return;
    }
    if (!failure_.alsoFailed.empty()) {
        failure_.alsoFailed += "; ";
    }
    // Stored already worded, so clean-ups failing as "A: x" and then "B: y" leave "A: x; B: y".
    failure_.alsoFailed += cleanUp.message();
}

}  // namespace ctlx
