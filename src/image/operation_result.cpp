#include "image/operation_result.h"

namespace ctlx {

OperationResult resultOf(const IoStatus& status)
{
    if (status.ok) {
        return {};
    }
    return {OperationFailure::readOrWrite, status.message};
}

std::string namedMessage(std::string_view name, std::string_view reason)
{
    // Not describeFailure's own join: an empty name still gets its ": ", as every message had it.
    std::string message(name);
    message += ": ";
    message += reason;
    return message;
}

std::string lastFailureOf(std::string_view name)
{
    return namedMessage(name, failureText(lastFailure()));
}

void addFailure(IoStatus& failure, const IoStatus& alsoFailed)
{
    if (!alsoFailed.ok) {
        failure.message += "; " + alsoFailed.message;
    }
}

}  // namespace ctlx
