#include "driver/run_end.h"

#include "driver/file_set.h"

namespace ctlx {

std::string endText(const RunEnd& end)
{
    const EndRule& rule = endRule(end.kind);
    const std::string text = rule.text.empty() ? end.message : std::string(rule.text);
    switch (rule.stream) {
    case EndStream::none: return {};
    case EndStream::standardOutput:
    case EndStream::standardError: return text.empty() ? text : text + "\n";
    case EndStream::screenText: return text;
    }
    return text;
}

RunEnd failureEnd(const std::string& message)
{
    return {message == sameFileMessage ? EndKind::sameFileInWork : EndKind::failure, message};
}

}  // namespace ctlx
