// catalog/catalog_internal.h: what the rooms of the dump lists share among themselves
// (dump_lists.cpp, dump_list_file.cpp, dump_list_xml.cpp, dump_list_text.cpp): the fields of a rom
// and the names of a game's element as both forms write them, and the reader of each form for the
// file's room, which tells them apart. Inside the catalog only; the rest of the program goes
// through catalog.h.
#pragma once

#include <string>
#include <string_view>

#include "catalog/catalog.h"

namespace ctlx {

// The field of a rom that `key` names, from its value as either form writes it.
void setRomField(DumpRom& rom, std::string_view key, std::string_view value);
// The element (XML) or block (text) that holds a game.
bool isGameElement(std::string_view name);

// A list in its form, its byte order mark taken off: the empty string, or why it cannot be read.
std::string parseXmlList(std::string_view text, DumpList& list);
std::string parseTextList(std::string_view text, DumpList& list);

}  // namespace ctlx
