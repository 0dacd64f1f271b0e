// catalog/catalog_internal.h: what the rooms of the dump lists share among themselves
// (dump_lists.cpp, dump_list_file.cpp, dump_list_xml.cpp, dump_list_text.cpp): the fields of a rom
// and the names of a game's element as both forms write them, and the reader of each form for the
// file's room, which tells them apart; and how every room of the catalog tells a failure of the
// one file it was given. Inside the catalog only; the rest of the program goes through catalog.h.
#pragma once

#include <string_view>
#include <utility>

#include "catalog/catalog.h"

namespace ctlx {

// A failure of the one file the caller asked about, told without its name: the line that reports
// it gives the file apart (the JSON's "file" or "dat" key), and a copy names it as it tells it.
inline Status withoutName(Status status)
{
    return std::move(status).named({});
}

// A read of a file measured before it that failed, told without the file's name: a file that ends
// inside the read was cut short after it was measured, which says more than the system's EIO.
inline Status measuredReadFailure(Status read)
{
    if (read.kind() == FailureKind::endedEarly) {
        read.failure().reason = "the file ended before the size it had when it was measured";
    }
    return withoutName(std::move(read));
}

// The field of a rom that `key` names, from its value as either form writes it.
void setRomField(DumpRom& rom, std::string_view key, std::string_view value);
// The element (XML) or block (text) that holds a game.
bool isGameElement(std::string_view name);

// A list in its form, its byte order mark taken off: done, or why it cannot be read.
Status parseXmlList(std::string_view text, DumpList& list);
Status parseTextList(std::string_view text, DumpList& list);

}  // namespace ctlx
