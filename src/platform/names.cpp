// The names of the file layer on POSIX: DOS names turned into host paths (the drive mapped through
// CTLX_DRIVE_X, either separator, every component found whatever its case), the names as the user
// typed them, and the directory search.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64  // the stat calls of the search must reach files of 2 GiB and more
#endif

#include "platform/names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/files_internal.h"
#include "platform/path_pieces.h"
#include "platform/platform_state.h"
#include "platform/system_calls.h"

namespace ctlx {
namespace {

constexpr std::string_view driveVariablePrefix = "CTLX_DRIVE_";

struct NamesModule {
    // The file names as the user typed them, one per argument; nothing else lends a spelling.
    std::vector<std::string> typedNames;
};
NamesModule moduleState;

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The drive's host directory, or nothing when the drive has no mapping (so it does not exist).
std::optional<std::string> driveRoot(char letter)
{
    std::string variable(driveVariablePrefix);
    variable += upperCased(std::string_view(&letter, 1));
    const char* value = std::getenv(variable.c_str());
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace

std::string appendComponent(const std::string& directory, std::string_view component)
{
    if (directory.empty()) {
        return std::string(component);
    }
    if (directory.back() == '/') {
        return directory + std::string(component);
    }
    return directory + "/" + std::string(component);
}

namespace {

std::string searchable(const std::string& directory)
{
    return directory.empty() ? std::string(".") : directory;
}

bool isUpperAscii(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool isLowerAscii(char c)
{
    return c >= 'a' && c <= 'z';
}

bool sameLetterIgnoringCase(char a, char b)
{
    return upperCased(std::string_view(&a, 1)) == upperCased(std::string_view(&b, 1));
}

// Where each component of a name lies in its text, after the drive. A name and its typed spelling
// differ only in the case of letters, so their components lie at the same places and one can be
// written over the other.
struct ComponentSpan {
    std::size_t at = 0;
    std::size_t size = 0;
};
struct NameLayout {
    std::string drive;  // the letter upper case and the colon, or empty
    bool rooted = false;
    std::vector<ComponentSpan> components;
};

NameLayout layoutOf(std::string_view text)
{
    NameLayout layout;
    std::size_t start = 0;
    if (text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == ':') {
        layout.drive = upperCased(text.substr(0, 2));
        start = 2;
    }
    layout.rooted = start < text.size() && isSeparator(text[start]);
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && !isSeparator(text[end])) {
            ++end;
        }
        if (end > start) {  // doubled separators name no component
            layout.components.push_back({start, end - start});
        }
        start = end + 1;
    }
    return layout;
}

// How a component the program holds relates to the one typed at the same place of an argument:
// the same name; a part name stepped from it (the same length, one place different); or a name the
// typed wildcard found.
enum class ComponentMatch { none, found, stepped, same };

int weightOf(ComponentMatch match)
{
    switch (match) {
    case ComponentMatch::none: return 0;
    case ComponentMatch::found: return 1;
    case ComponentMatch::stepped: return 2;
    case ComponentMatch::same: return 3;
    }
    return 0;
}

// A part name: the typed name with one place stepped; an SWC-family part of a name typed without
// an extension also gains a dot and a numbering byte after it.
bool isStepOf(std::string_view typed, std::string_view held)
{
    const bool extended =
        held.size() > typed.size() && typed.find('.') == std::string_view::npos && held[typed.size()] == '.';
    if (held.size() != typed.size() && !extended) {
        return false;
    }
    int differences = 0;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        differences += sameLetterIgnoringCase(typed[i], held[i]) ? 0 : 1;
    }
    return differences == 1 || (extended && differences == 0);
}

// Only the last component is ever stepped or found by a wildcard.
ComponentMatch matchComponent(std::string_view typed, std::string_view held, bool lastOfBoth)
{
    if (upperCased(typed) == upperCased(held)) {
        return ComponentMatch::same;
    }
    if (!lastOfBoth) {
        return ComponentMatch::none;
    }
    if (isStepOf(typed, held)) {
        return ComponentMatch::stepped;
    }
    if (typed.find_first_of("*?") != std::string_view::npos && matchesPattern(typed, held)) {
        return ComponentMatch::found;
    }
    return ComponentMatch::none;
}

// The held component in the case typed, letter by letter; the letter that differs (the one a part
// name stepped) takes the case of the letter it stepped from: typed "sf16a" gives "sf16b".
std::string spellLike(std::string_view typed, std::string_view held)
{
    std::string spelled(held);
    for (std::size_t i = 0; i < std::min(typed.size(), spelled.size()); ++i) {
        if (sameLetterIgnoringCase(typed[i], held[i])) {
            spelled[i] = typed[i];
        } else if (isLowerAscii(typed[i]) && isUpperAscii(held[i])) {
            spelled[i] = static_cast<char>(held[i] - 'A' + 'a');
        }
    }
    return spelled;
}

struct Spelling {
    int weight = 0;  // how much of the held name the argument accounts for, from the start
    int exact = 0;   // components the program holds exactly as typed, which settles a tie
    std::string text;
};

// The held name spelled as one typed argument has it, component by component from the start, as
// far as the two agree.
Spelling spellAs(std::string_view typed, std::string_view held)
{
    Spelling result{0, 0, std::string(held)};
    const NameLayout typedLayout = layoutOf(typed);
    const NameLayout heldLayout = layoutOf(held);
    if (typedLayout.drive != heldLayout.drive || typedLayout.rooted != heldLayout.rooted) {
        return result;
    }
    const std::size_t count = std::min(typedLayout.components.size(), heldLayout.components.size());
    for (std::size_t i = 0; i < count; ++i) {
        const bool lastOfBoth = i + 1 == typedLayout.components.size() && i + 1 == heldLayout.components.size();
        const ComponentSpan t = typedLayout.components[i];
        const ComponentSpan h = heldLayout.components[i];
        const std::string_view typedComponent = typed.substr(t.at, t.size);
        const std::string_view heldComponent = held.substr(h.at, h.size);
        const ComponentMatch match = matchComponent(typedComponent, heldComponent, lastOfBoth);
        if (match == ComponentMatch::none) {
            break;
        }
        result.weight += weightOf(match);
        result.exact += typedComponent == heldComponent ? 1 : 0;
        if (match != ComponentMatch::found) {
            result.text.replace(h.at, h.size, spellLike(typedComponent, heldComponent));
        }
    }
    return result;
}

EntryLookup lookFailed()
{
    return {Lookup::failed, {}, errno};
}

// Whether the entry exists under exactly this spelling.
Lookup lookAt(const std::string& path)
{
    struct stat info {};
    if (systemCalls().fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        return Lookup::found;
    }
    return errno == ENOENT || errno == ENOTDIR ? Lookup::absent : Lookup::failed;
}

}  // namespace

EntryLookup findEntry(const std::string& directory, const std::string& typed, const std::string& held)
{
    for (const std::string* spelling : {&typed, &held}) {
        if (spelling == &typed && typed == held) {
            continue;
        }
        switch (lookAt(appendComponent(directory, *spelling))) {
        case Lookup::found: return {Lookup::found, *spelling, 0};
        case Lookup::failed: return lookFailed();
        case Lookup::absent: break;
        }
    }
    DIR* listing = systemCalls().opendir(searchable(directory).c_str());
    if (listing == nullptr) {
        // A folder that may be entered but not listed (0733, a drop box) shows no twin of the name
        // in another case: the spellings looked at directly are all there is to find.
        return errno == ENOENT || errno == ENOTDIR || errno == EACCES ? EntryLookup{} : lookFailed();
    }
    const std::string wanted = upperCased(held);
    EntryLookup best;
    for (;;) {
        errno = 0;
        const dirent* entry = systemCalls().readdir(listing);
        if (entry == nullptr) {
            break;
        }
        const std::string_view name = entry->d_name;
        if (upperCased(name) == wanted && (best.outcome == Lookup::absent || name < best.name)) {
            best = {Lookup::found, std::string(name), 0};
        }
    }
    if (errno != 0) {
        best = lookFailed();  // a listing cut short cannot say that the name is absent
    }
    systemCalls().closedir(listing);  // a directory only read: its close has nothing to lose
    return best;
}

Resolution resolveName(std::string_view dosName, LastComponent last)
{
    Resolution result;
    result.display = typedSpelling(dosName);
    if (dosName.empty()) {
        return result;
    }
    const NameLayout layout = layoutOf(result.display);
    std::string path;
    if (!layout.drive.empty()) {
        // No current directory per drive is kept: "A:GAME.1" and "A:\GAME.1" are the same file.
        const std::optional<std::string> root = driveRoot(layout.drive[0]);
        if (!root) {
            return result;
        }
        path = *root;
    } else if (layout.rooted) {
        path = "/";
    }
    bool searching = true;  // below a component that does not exist nothing can be found
    for (std::size_t i = 0; i < layout.components.size(); ++i) {
        const ComponentSpan span = layout.components[i];
        const std::string typed = result.display.substr(span.at, span.size);
        const std::string held(dosName.substr(span.at, span.size));
        const bool isLast = i + 1 == layout.components.size();
        std::string chosen = typed;
        if (searching && !isDotDirectory(typed) && !(isLast && last == LastComponent::asGiven)) {
            const EntryLookup found = findEntry(path, typed, held);
            if (found.outcome == Lookup::failed) {
                result.error = found.error;
                return result;
            }
            if (found.outcome == Lookup::found) {
                chosen = found.name;
                result.display.replace(span.at, span.size, chosen);
            } else {
                searching = false;
            }
        }
        path = appendComponent(path, chosen);
    }
    if (!result.display.empty() && isSeparator(result.display.back()) && !path.empty() && path.back() != '/') {
        path += '/';
    }
    result.path = std::move(path);
    return result;
}

Status unresolved(const Resolution& resolution)
{
    return systemFailure(resolution.error, resolution.display);
}

Result<HostName> findHostName(std::string_view dosName)
{
    Resolution resolved = resolveName(dosName, LastComponent::found);
    if (resolved.path.empty()) {
        return unresolved(resolved);
    }
    return HostName{std::move(resolved.path), std::move(resolved.display)};
}

std::string hostPath(std::string_view dosName)
{
    return resolveName(dosName, LastComponent::found).path;
}

void keepTypedSpellings(const std::vector<std::string>& typedFileNames)
{
    moduleState.typedNames = typedFileNames;
}

std::string typedSpelling(std::string_view name)
{
    Spelling best{0, 0, std::string(name)};
    for (const std::string& typed : moduleState.typedNames) {
        Spelling candidate = spellAs(typed, name);
        if (candidate.weight > best.weight || (candidate.weight == best.weight && candidate.exact > best.exact)) {
            best = std::move(candidate);
        }
    }
    return best.text;
}

std::string displayName(std::string_view dosName)
{
    return resolveName(dosName, LastComponent::found).display;
}

bool fileExists(std::string_view dosName)
{
    const std::string path = hostPath(dosName);
    struct stat info {};
    return !path.empty() && systemCalls().stat(path.c_str(), &info) == 0;
}

Result<std::string> findFirstFile(std::string_view pattern)
{
    // Spelled as typed, so that the folder searched is the one the pattern's own argument names.
    const PathPieces pieces = splitPath(typedSpelling(pattern));
    const std::string namePattern = pieces.name + pieces.ext;
    const std::string dosDirectory = pieces.drive + pieces.dir;
    if (namePattern.empty()) {
        return systemFailure(ENOENT, std::string(pattern));
    }
    std::string directory;
    if (!dosDirectory.empty()) {
        const Resolution resolved = resolveName(dosDirectory, LastComponent::found);
        if (resolved.path.empty()) {
            return unresolved(resolved);
        }
        directory = resolved.path;
    }
    // A name without wildcards is answered by the file of exactly that spelling where it is an
    // ordinary file: every entry the search could pick has the same upper-cased name, and a case
    // twin is looked for by the search below only when the spelling typed is not there.
    if (namePattern.find_first_of("*?") == std::string::npos && namePattern.front() != '.') {
        struct stat info {};  // stat, not lstat, as below
        if (systemCalls().stat(appendComponent(directory, namePattern).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            return upperCased(namePattern);
        }
    }
    DIR* listing = systemCalls().opendir(searchable(directory).c_str());
    if (listing == nullptr) {
        return systemFailure(errno, std::string(pattern));
    }
    std::optional<std::string> first;
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = systemCalls().readdir(listing);
        if (entry == nullptr) {
            error = errno;  // 0 at the end of the listing
            break;
        }
        const std::string_view name = entry->d_name;
        if (name.front() == '.' || !matchesPattern(namePattern, name)) {
            continue;  // hidden, or "." and ".."
        }
        std::string upper = upperCased(name);
        if (first && upper >= *first) {
            continue;
        }
        // A file that cannot be looked at might be the first: the search cannot say which is.
        struct stat info {};  // stat, not lstat: a link to a regular file counts as one
        if (systemCalls().stat(appendComponent(directory, name).c_str(), &info) != 0) {
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
                continue;  // a dangling link, or gone since it was listed
            }
            error = errno;
            break;
        }
        if (S_ISREG(info.st_mode)) {
            first = std::move(upper);
        }
    }
    systemCalls().closedir(listing);  // only read: its close has nothing to lose
    if (error != 0 || !first) {
        return systemFailure(error != 0 ? error : ENOENT, std::string(pattern));
    }
    return std::move(*first);
}

void resetNamesState()
{
    moduleState = NamesModule{};
}

}  // namespace ctlx
