// platform/path_pieces: the pure name logic of DOS names, on strings alone: the path splitter, the
// directory search's name test and the upper case of DOS.
#pragma once

#include <string>
#include <string_view>

namespace ctlx {

// The path splitter: leading blanks skipped, "\" and "/" both separate, a letter and colon at the
// start form the drive, the last dot of the last component starts the extension. Joining the four
// pieces in order gives the path back. Pieces hold whole names (no 8.3 limits). A last component
// "." or ".." belongs to the directory; ".HIDDEN" is an extension with an empty name.
struct PathPieces {
    std::string drive;  // "A:" or empty
    std::string dir;    // with its leading and trailing separator, or empty
    std::string name;
    std::string ext;  // with its dot, or empty
};
PathPieces splitPath(std::string_view path);
std::string joinPath(const PathPieces& pieces);

// The directory search's name test: the whole name against the whole pattern, without regard to
// case ("*" any run of characters, dots included; "?" exactly one; "*.*" every name).
bool matchesPattern(std::string_view pattern, std::string_view name);

// The name as the file system of DOS reports it: ASCII letters upper case, other bytes unchanged.
std::string upperCased(std::string_view name);

}  // namespace ctlx
