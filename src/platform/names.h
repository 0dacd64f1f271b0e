// platform/names: DOS names on a POSIX file system: "\" and "/" both separate, a drive letter maps
// through CTLX_DRIVE_X, names match without regard to case; the names as the user typed them; and
// the directory search.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace ctlx {

// The program upper-cases its arguments; the file names as the user typed them are kept here (the
// names alone: not the program's path nor the command word). A name the program holds is spelled
// as the one argument it comes from, component by component: the argument that accounts for most
// of it from the start (a component the same, or the last one a part name stepped from the typed
// one or found by its wildcard), a tie going to the one typed exactly so. Where entries differ
// only in case the spelling typed is found first, then the upper-case one, then the first in
// sorted order; a new file gets the spelling typed.
void keepTypedSpellings(const std::vector<std::string>& typedFileNames);
// The name as the user typed it; a stepped letter takes the case of the letter it stepped from.
std::string typedSpelling(std::string_view name);
// The name as messages give it: each component as it is on disk, else as typed.
std::string displayName(std::string_view dosName);

// The file or directory exists under some spelling of the name.
bool fileExists(std::string_view dosName);

// A name as the run found it, once: the host path it leads to and the name as messages give it
// (each component as it is on disk, else as typed). The later calls about the same file take it,
// so that the name is not looked up again.
struct HostName {
    std::string path;
    std::string display;
};
// Fails when the name cannot lead anywhere (an unmapped drive: isAbsence) or a look on the way failed.
Result<HostName> findHostName(std::string_view dosName);

// The host path that a DOS name leads to: the drive mapped, separators made "/", every existing
// component found whatever its case; components that do not exist are kept as given. Empty when
// the name's drive has no mapping.
std::string hostPath(std::string_view dosName);

// The directory search: the first ordinary file (a regular file or a link to one; no directory, no
// name starting with ".") in sorted order of its upper-cased name whose name matches the pattern's
// last component ("*" any run of characters, "?" one character, "*.*" every name) without regard
// to case, in the directory that the pattern names. Returns the name upper case, without directory.
Result<std::string> findFirstFile(std::string_view pattern);

}  // namespace ctlx
