// platform/files_internal.h: what the rooms of the file layer share among themselves (names.cpp,
// files.cpp, file_io.cpp, replacement.cpp, path_pieces.cpp): the refusal of a file for what it is,
// the resolution of a name with its looks for entries, and the tests of a name's characters and
// components. Inside the layer only; the rest of the program goes through names.h, path_pieces.h,
// files.h, file_io.h and replacement.h.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace ctlx {

// A regular file passes; a directory fails as EISDIR, anything else is refused as what it is.
Status unlessRegular(mode_t mode, std::string name);

bool isAsciiLetter(char c);
// "." and ".." name directories, not files with an extension.
bool isDotDirectory(std::string_view component);

// The directory and a component of it as one host path.
std::string appendComponent(const std::string& directory, std::string_view component);

// A look for an entry: found (under the name given), absent, or failed (the system could not say:
// an I/O error, a permission), which is never taken for absent, so that a failing look cannot send
// the run to another spelling's file.
enum class Lookup { found, absent, failed };
struct EntryLookup {
    Lookup outcome = Lookup::absent;
    std::string name;
    int error = 0;
};

// The entry of the directory that the component names whatever its case: the spelling typed if it
// exists, then the spelling the program holds (upper case), else the first of the case-blind
// matches in sorted order, so that the choice does not depend on the order the file system
// happens to list them in.
EntryLookup findEntry(const std::string& directory, const std::string& typed, const std::string& held);

enum class LastComponent { found, asGiven };

struct Resolution {
    std::string path;     // empty when the name cannot lead anywhere (empty, an unmapped drive) or
                          // a look on the way failed
    std::string display;  // the name with each component as it is on disk, else as typed
    int error = ENOENT;   // why the path is empty
};

Resolution resolveName(std::string_view dosName, LastComponent last);
// The failure of a resolution that gave no path, under the name as it was shown.
Status unresolved(const Resolution& resolution);

}  // namespace ctlx
