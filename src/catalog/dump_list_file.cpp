// A dump list from its file: opened and measured through the platform layer, read whole and
// handed to the reader of its form. The one room of the lists that touches the file layer, so
// that the readers of the forms work on text in memory alone.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "catalog/catalog.h"
#include "catalog/catalog_internal.h"
#include "platform/file_io.h"

namespace ctlx {
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
// A list is read whole; the largest published ones are a few MiB.
constexpr std::int64_t largestListSize = std::int64_t{256} << 20;

}  // namespace

Status parseDumpList(std::string_view text, DumpList& list)
{
    if (text.starts_with(byteOrderMark)) {
        text.remove_prefix(byteOrderMark.size());
    }
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && text[first] == '<') {
        return parseXmlList(text, list);
    }
    return parseTextList(text, list);
}

Status openDumpList(const std::string& file, OpenDumpList& opened)
{
    opened.file = file;
    if (Status status = openRegularForReading(opened.handle, file); !status) {
        return withoutName(std::move(status));
    }
    const Result<std::int64_t> measured = measureFile(opened.handle);
    opened.size = measured ? *measured : -1;
    Status status;
    if (!measured) {
        status = withoutName(measured.status());
    } else if (opened.size > largestListSize) {
        status = refusal({}, "the file is 256 MiB or larger, too large for a dump list");
    }
    if (!status) {
        letGo(opened.handle);
    }
    return status;
}

Status readDumpList(OpenDumpList& opened, DumpList& list)
{
    list.file = opened.file;
    std::string text(static_cast<std::size_t>(opened.size), '\0');
    const std::span<std::uint8_t> bytes{reinterpret_cast<std::uint8_t*>(text.data()), text.size()};
    if (Status read = readAt(opened.handle, 0, bytes); !read) {
        return measuredReadFailure(std::move(read));
    }
    return parseDumpList(text, list);
}

Status loadDumpList(const std::string& file, DumpList& list)
{
    OpenDumpList opened;
    Status status = openDumpList(file, opened);
    if (status) {
        status = readDumpList(opened, list);
        letGo(opened.handle);
    }
    list.file = file;
    return status;
}

}  // namespace ctlx
