// The pure name logic of the file layer: the path splitter and the directory search's name test.
// Nothing here touches the file system, so every rule can be checked on strings alone.
#include "platform/path_pieces.h"

#include <cstddef>

#include "platform/files_internal.h"

namespace ctlx {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameLetterIgnoringCase(char a, char b)
{
    return upperAscii(a) == upperAscii(b);
}

std::size_t lastSeparator(std::string_view path)
{
    return path.find_last_of("\\/");
}

// Classic two-pointer wildcard match: on a mismatch, let the most recent "*" swallow one more
// character and try again from there. Linear in practice, never exponential.
bool matchesWildcard(std::string_view pattern, std::string_view name)
{
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || sameLetterIgnoringCase(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// They stay with the directory piece: splitting ".." by its last dot would give the name "." and
// the extension ".".
bool isDotDirectory(std::string_view component)
{
    return component == "." || component == "..";
}

std::string upperCased(std::string_view name)
{
    std::string result(name);
    for (char& c : result) {
        c = upperAscii(c);
    }
    return result;
}

PathPieces splitPath(std::string_view path)
{
    PathPieces pieces;
    while (!path.empty() && isBlank(path.front())) {
        path.remove_prefix(1);
    }
    if (path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':') {
        pieces.drive = std::string(path.substr(0, 2));
        path.remove_prefix(2);
    }
    const std::size_t separator = lastSeparator(path);
    std::string_view last = separator == std::string_view::npos ? path : path.substr(separator + 1);
    if (isDotDirectory(last)) {
        pieces.dir = std::string(path);
        return pieces;
    }
    pieces.dir = std::string(path.substr(0, path.size() - last.size()));
    const std::size_t dot = last.find_last_of('.');
    if (dot != std::string_view::npos) {
        pieces.ext = std::string(last.substr(dot));
        last = last.substr(0, dot);
    }
    pieces.name = std::string(last);
    return pieces;
}

std::string joinPath(const PathPieces& pieces)
{
    return pieces.drive + pieces.dir + pieces.name + pieces.ext;
}

bool matchesPattern(std::string_view pattern, std::string_view name)
{
    // DOS reads "*.*" as "any name, any extension", and a name without a dot has an empty one.
    if (pattern == "*.*") {
        return true;
    }
    return matchesWildcard(pattern, name);
}

}  // namespace ctlx
