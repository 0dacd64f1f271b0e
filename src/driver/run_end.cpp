/*
 * Words a run's end and maps a failed Status to its end, both through tables indexed by enum
 * value.
 */
#include "driver/run_end.h"

namespace ctlx {

std::string endText(const RunEnd& end)
{
    const EndRule& rule = endRule(end.kind);
    const std::string text = rule.text.empty() ? end.message : std::string(rule.text);
    switch (rule.stream) {
    case EndStream::none: return {};
    case EndStream::standardOutput:
    // An empty text gets no line end, so no blank line results.
    case EndStream::standardError: return text.empty() ? text : text + "\n";
    case EndStream::screenText: return text;
    }
    return text;
}

RunEnd failureEnd(const Status& failed)
{
    const FailureEnd& rule = failureEnds[static_cast<std::size_t>(failed.kind())];
    if (rule.asReason) {
        // partNotCreated becomes notDone, whose stream is none: endText would drop a message.
        return RunEnd{rule.end, {}, failed.message()};
    }
    return RunEnd{rule.end, failed.message()};
}

}  // namespace ctlx
