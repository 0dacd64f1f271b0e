// The file layer on POSIX: DOS names are turned into host paths here (drive mapping, either
// separator, case-blind lookup), and every call keeps its failure as the one FileError of the
// layer, for lastErrorText() and fileFailure().
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64  // images of 2 GiB and more must measure and seek correctly
#endif

#include "platform/files.h"
#include "platform/file_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/platform_state.h"
#include "platform/screen.h"
#include "platform/system_calls.h"

namespace ctlx {
namespace {

static_assert(sizeof(off_t) >= 8, "file offsets must reach past 2 GiB");

constexpr std::string_view driveVariablePrefix = "CTLX_DRIVE_";

// The flags of the standard stream modes, one row per OpenMode in declaration order.
struct ModeFlags {
    OpenMode mode;
    int flags;
};
// clang-format off
constexpr std::array<ModeFlags, 4> modeFlags{{
    {OpenMode::read,            O_RDONLY},
    {OpenMode::createWrite,     O_WRONLY | O_CREAT | O_TRUNC},
    {OpenMode::readWrite,       O_RDWR},
    {OpenMode::createReadWrite, O_RDWR | O_CREAT | O_TRUNC},
}};
// clang-format on
static_assert(modeFlags[0].mode == OpenMode::read && modeFlags[1].mode == OpenMode::createWrite &&
              modeFlags[2].mode == OpenMode::readWrite && modeFlags[3].mode == OpenMode::createReadWrite);

struct FilesModule {
    FileError lastFailure;  // without a name: whoever asked knows the file
    // Why the last resolution gave no path: ENOENT, or the error of a look that failed on the way.
    int unresolvedError = ENOENT;
    // The file names as the user typed them, one per argument; nothing else lends a spelling.
    std::vector<std::string> typedNames;
};
FilesModule moduleState;

bool fail(int error)
{
    moduleState.lastFailure = FileError{error, {}, {}};
    errno = error;
    return false;
}

// What a file that is not a regular file is, for the message that refuses it.
const char* kindOf(mode_t mode)
{
    if (S_ISFIFO(mode)) {
        return "a FIFO, not a regular file";
    }
    if (S_ISCHR(mode)) {
        return "a character device, not a regular file";
    }
    if (S_ISBLK(mode)) {
        return "a block device, not a regular file";
    }
    if (S_ISSOCK(mode)) {
        return "a socket, not a regular file";
    }
    return "not a regular file";
}

// A device, a FIFO or a socket is never read as an image nor replaced by one: /dev/null would
// become a 1 MiB file, and a FIFO would hold the run. A directory keeps the system's own text.
bool failUnlessRegular(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return fail(EISDIR);
    }
    if (S_ISREG(mode)) {
        return true;
    }
    fail(EINVAL);
    moduleState.lastFailure.refusal = kindOf(mode);
    return false;
}

bool failWithErrno()
{
    return fail(errno);
}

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

// A look for an entry: found (under the name given), absent, or failed (the system could not say:
// an I/O error, a permission), which is never taken for absent, so that a failing look cannot send
// the run to another spelling's file.
enum class Lookup { found, absent, failed };
struct EntryLookup {
    Lookup outcome = Lookup::absent;
    std::string name;
    int error = 0;
};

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

// The entry of the directory that the component names whatever its case: the spelling typed if it
// exists, then the spelling the program holds (upper case), else the first of the case-blind
// matches in sorted order, so that the choice does not depend on the order the file system
// happens to list them in.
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

enum class LastComponent { found, asGiven };

struct Resolution {
    std::string path;     // empty when the name cannot lead anywhere (empty, an unmapped drive) or
                          // a look on the way failed
    std::string display;  // the name with each component as it is on disk, else as typed
    int error = ENOENT;   // why the path is empty
};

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

std::string resolveHostPath(std::string_view dosName, LastComponent last)
{
    Resolution resolved = resolveName(dosName, last);
    moduleState.unresolvedError = resolved.error;
    return std::move(resolved.path);
}

bool failUnresolved()
{
    return fail(moduleState.unresolvedError);
}

// The drive and directory of a DOS name, as written in it.
std::string directoryPieceOf(std::string_view dosName)
{
    const PathPieces pieces = splitPath(dosName);
    return pieces.drive + pieces.dir;
}

FileIdentity identityFrom(const struct stat& info)
{
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

bool clearNonBlocking(int descriptor)
{
    const int flags = systemCalls().fcntl(descriptor, F_GETFL, 0);
    return flags >= 0 && systemCalls().fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// A file just made under a fresh name whose making could not be finished: removed if the name
// still leads to it (its descriptor still open), never by the name alone.
void removeIfStillMade(const std::string& path, int descriptor)
{
    struct stat made {};
    struct stat named {};
    const SystemCalls& calls = systemCalls();
    if (calls.fstat(descriptor, &made) == 0 && calls.lstat(path.c_str(), &named) == 0 && made.st_dev == named.st_dev &&
        made.st_ino == named.st_ino) {
        calls.unlink(path.c_str());
    }
}

// The slot is reused by the next open, as a stream variable is: its old file is let go first. A
// close that fails may have lost what was written to it, so the open that reuses the slot fails
// too, naming the old file.
bool releaseHandle(FileHandle& file)
{
    if (file.descriptor < 0) {
        return true;
    }
    const int result = systemCalls().close(file.descriptor);
    file.descriptor = -1;
    return result == 0 || failWithErrno();
}

// Every descriptor of the layer is opened without blocking, so that a FIFO is refused rather
// than waited on; a regular file is then put back to blocking reads and writes.
bool adoptDescriptor(FileHandle& file, int descriptor)
{
    struct stat info {};
    bool adopted = (systemCalls().fstat(descriptor, &info) == 0 || failWithErrno()) && failUnlessRegular(info.st_mode);
    adopted = adopted && (clearNonBlocking(descriptor) || failWithErrno());
    if (!adopted) {
        // Nothing was written through it, so its close has nothing to lose; the failure to tell
        // is the one before.
        const int error = errno;
        systemCalls().close(descriptor);
        errno = error;
        return false;
    }
    file.descriptor = descriptor;
    return true;
}

std::int64_t readUntilFull(int descriptor, std::span<std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t count = systemCalls().read(descriptor, buffer.data() + done, buffer.size() - done);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            failWithErrno();
            return -1;
        }
        if (count == 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    return static_cast<std::int64_t>(done);
}

// The parts of a scattered read from byte `skip` of them on, at most `room` bytes and as many parts
// as one call takes; the count of vectors filled.
constexpr std::size_t mostReadParts = 16;  // POSIX lets a call take at least 16 (IOV_MAX)

int partsFrom(std::span<const std::span<std::uint8_t>> parts, std::size_t skip, std::size_t room,
              std::array<iovec, mostReadParts>& vectors)
{
    std::size_t count = 0;
    for (const std::span<std::uint8_t> part : parts) {
        if (skip >= part.size()) {
            skip -= part.size();
            continue;
        }
        const std::size_t length = std::min(part.size() - skip, room);
        vectors[count++] = iovec{part.data() + skip, length};
        room -= length;
        skip = 0;
        if (room == 0 || count == vectors.size()) {
            break;
        }
    }
    return static_cast<int>(count);
}

#ifdef __linux__
// The space is reserved without growing the file: until the writes reach it, a run that fails
// leaves exactly what it wrote, as without the reservation.
constexpr int reserveMode = FALLOC_FL_KEEP_SIZE;

// tmpfs keeps its files in memory: reserving the pages first only adds to the copy's time there,
// and a full tmpfs fails the write as plainly. When the file system cannot be told, the reservation is made.
bool isInMemory(int descriptor)
{
    struct statfs info {};
    return systemCalls().fstatfs(descriptor, &info) == 0 && info.f_type == TMPFS_MAGIC;
}

// The file system or the kind of file has no reservation (tmpfs of old kernels, NFS, a pipe, a
// device): nothing is wrong with the file, so the copy goes on without it.
bool spaceCannotBeReserved(int error)
{
    return error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS || error == ENODEV || error == ESPIPE;
}
#endif

}  // namespace

bool isOpen(const FileHandle& file)
{
    return file.descriptor >= 0;
}

std::string hostPath(std::string_view dosName)
{
    return resolveHostPath(dosName, LastComponent::found);
}

bool openFile(FileHandle& file, std::string_view dosName, OpenMode mode)
{
    if (!releaseHandle(file)) {
        return false;  // the handle still names the file whose close failed
    }
    file.name = std::string(dosName);
    const std::string path = hostPath(dosName);
    if (path.empty()) {
        return failUnresolved();
    }
    // Looked at before the open as well, so that a create mode never truncates or makes anything
    // of a directory or a device; a name that leads nowhere yet is for the open to make or report.
    struct stat info {};
    if (systemCalls().stat(path.c_str(), &info) == 0 && !failUnlessRegular(info.st_mode)) {
        return false;
    }
    const int flags = modeFlags[static_cast<std::size_t>(mode)].flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int descriptor = systemCalls().open(path.c_str(), flags, 0666);
    if (descriptor < 0) {
        return failWithErrno();
    }
    return adoptDescriptor(file, descriptor);
}

bool openRegularForReading(FileHandle& file, std::string_view dosName)
{
    releaseHandle(file);
    file.name = std::string(dosName);
    const std::string path = hostPath(dosName);
    if (path.empty()) {
        return fail(ENOENT);
    }
    // O_NONBLOCK so that a FIFO without a writer is opened and refused rather than waited on.
    const int descriptor = systemCalls().open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (descriptor < 0) {
        // A socket cannot be opened at all: it is refused as what it is, in the words the commands use.
        struct stat info {};
        if (errno == ENXIO && systemCalls().stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            return failUnlessRegular(info.st_mode);
        }
        return failWithErrno();
    }
    struct stat info {};
    if (systemCalls().fstat(descriptor, &info) != 0) {
        const int error = errno;
        systemCalls().close(descriptor);
        return fail(error);
    }
    if (!S_ISREG(info.st_mode)) {
        systemCalls().close(descriptor);
        return failUnlessRegular(info.st_mode);
    }
    const int flags = systemCalls().fcntl(descriptor, F_GETFL, 0);
    if (flags < 0 || systemCalls().fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        systemCalls().close(descriptor);
        return fail(error);
    }
    file.descriptor = descriptor;
    return true;
}

ReadAtResult readAt(const FileHandle& file, std::int64_t offset, std::span<std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t count = systemCalls().pread(file.descriptor, buffer.data() + done, buffer.size() - done,
                                                  static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {static_cast<std::int64_t>(done), errno};
        }
        if (count == 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    return {static_cast<std::int64_t>(done), 0};
}

namespace {

// One stretch of the file from the offset read into the parts in turn, keeping no state of the
// layer: 0, or the errno of the call that failed (EIO where the file ends inside the stretch). A
// count the system cuts short goes on for the rest, and EINTR is retried.
int readRunAt(int descriptor, std::int64_t offset, std::span<const std::span<std::uint8_t>> parts)
{
    std::size_t total = 0;
    for (const std::span<std::uint8_t> part : parts) {
        total += part.size();
    }
    for (std::size_t done = 0; done < total;) {
        std::array<iovec, mostReadParts> vectors{};
        const int count = partsFrom(parts, done, total - done, vectors);
        const ssize_t got = systemCalls().preadv(descriptor, vectors.data(), count,
                                                 static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0) {  // the file ends inside the span: "Input/output error", as for readExact
            return EIO;
        }
        done += static_cast<std::size_t>(got);
    }
    return 0;
}

}  // namespace

int readStretches(const FileHandle& file, std::span<FileStretch> stretches)
{
    std::sort(stretches.begin(), stretches.end(),
              [](const FileStretch& a, const FileStretch& b) { return a.offset < b.offset; });
    for (std::size_t first = 0; first < stretches.size();) {
        if (stretches[first].offset < 0) {
            return EINVAL;
        }
        // The run of stretches from `first` that follow one another in the file.
        std::array<std::span<std::uint8_t>, mostReadParts> parts{};
        std::size_t count = 0;
        std::int64_t total = 0;
        for (std::size_t i = first;
             i < stretches.size() && count < parts.size() && stretches[i].offset == stretches[first].offset + total;
             ++i) {
            parts[count++] = stretches[i].into;
            total += static_cast<std::int64_t>(stretches[i].into.size());
        }
        if (const int error = readRunAt(file.descriptor, stretches[first].offset, std::span(parts).first(count));
            error != 0) {
            return error;
        }
        first += count;
    }
    return 0;
}

std::string errorText(int error)
{
    return error == notRegularFile ? "Not a regular file" : std::strerror(error);
}

std::optional<FreshFile> createFresh(FileHandle& file, std::string_view besideName, std::string_view fileName)
{
    if (!releaseHandle(file)) {
        return std::nullopt;
    }
    file.name = directoryPieceOf(besideName) + std::string(fileName);
    // The directory is the one the name beside leads to, found as that name was typed.
    const Resolution beside = resolveName(besideName, LastComponent::asGiven);
    if (beside.path.empty()) {
        fail(beside.error);
        return std::nullopt;
    }
    file.name = directoryPieceOf(beside.display) + std::string(fileName);
    const std::string directory = beside.path.substr(0, beside.path.rfind('/') + 1);
    const std::string name(fileName);
    const EntryLookup taken = findEntry(directory, name, name);
    if (taken.outcome != Lookup::absent) {
        // Taken in some case: it is somebody's, not ours to replace; or nobody can say.
        fail(taken.outcome == Lookup::found ? EEXIST : taken.error);
        return std::nullopt;
    }
    const FreshFile made{appendComponent(directory, name), {}};
    const int descriptor = systemCalls().open(made.hostPath.c_str(),
                                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (descriptor < 0) {
        const int error = errno;
        failWithErrno();
        // The folder refused the new entry, whatever the file it is to replace allows: say so,
        // or the user looks at the wrong thing.
        if (error == EACCES || error == EROFS || error == EPERM) {
            const std::string folder = directoryPieceOf(beside.display);
            moduleState.lastFailure.refusal = "the folder " + (folder.empty() ? std::string(".") : folder) +
                                              " lets no new file be made in it (" + std::strerror(error) + ")";
        }
        errno = error;
        return std::nullopt;
    }
    struct stat info {};
    if (systemCalls().fstat(descriptor, &info) != 0 || !clearNonBlocking(descriptor)) {
        failWithErrno();
        const int error = errno;
        removeIfStillMade(made.hostPath, descriptor);  // made a moment ago: ours to take back
        systemCalls().close(descriptor);               // nothing written through it
        errno = error;
        return std::nullopt;
    }
    file.descriptor = descriptor;
    return FreshFile{made.hostPath, identityFrom(info)};
}

bool createFresh(FileHandle& file, std::string_view dosName)
{
    const PathPieces pieces = splitPath(dosName);
    return createFresh(file, dosName, pieces.name + pieces.ext).has_value();
}

bool renameFresh(const FreshFile& made, std::string_view finalName)
{
    const std::string toPath = hostPath(finalName);
    if (toPath.empty()) {
        return failUnresolved();
    }
    return systemCalls().rename(made.hostPath.c_str(), toPath.c_str()) == 0 || failWithErrno();
}

bool removeFresh(const FreshFile& made)
{
    struct stat info {};
    if (systemCalls().lstat(made.hostPath.c_str(), &info) != 0) {
        return errno == ENOENT || failWithErrno();  // gone already is what was wanted
    }
    if (identityFrom(info) != made.identity) {
        return true;  // somebody else's file has taken the name since: not ours to remove
    }
    return systemCalls().unlink(made.hostPath.c_str()) == 0 || errno == ENOENT || failWithErrno();
}

bool closeFile(FileHandle& file)
{
    if (file.descriptor < 0) {
        return true;
    }
    const int result = systemCalls().close(file.descriptor);
    file.descriptor = -1;
    return result == 0 || failWithErrno();
}

bool seekFile(FileHandle& file, std::int64_t offset)
{
    if (offset < 0) {
        return fail(EINVAL);
    }
    return systemCalls().lseek(file.descriptor, static_cast<off_t>(offset), SEEK_SET) >= 0 || failWithErrno();
}

std::int64_t measureFile(FileHandle& file)
{
    const off_t end = systemCalls().lseek(file.descriptor, 0, SEEK_END);
    if (end < 0 || systemCalls().lseek(file.descriptor, 0, SEEK_SET) < 0) {
        failWithErrno();
        return -1;
    }
    return static_cast<std::int64_t>(end);
}

std::int64_t readSome(FileHandle& file, std::span<std::uint8_t> buffer)
{
    // The work between two screen writes is made of these calls: a change waiting to be shown
    // goes out here once its frame is due.
    presentScreenIfDue();
    return readUntilFull(file.descriptor, buffer);
}

bool readExact(FileHandle& file, std::span<std::uint8_t> buffer)
{
    presentScreenIfDue();
    const std::int64_t count = readUntilFull(file.descriptor, buffer);
    if (count < 0) {
        return false;
    }
    // The file ended early: no errno says so, and "Input/output error" is what DOS would show.
    return static_cast<std::size_t>(count) == buffer.size() || fail(EIO);
}

// Writes until the whole buffer is out: a write the system cuts short goes on with the rest, one
// interrupted is made again. writeCall(done, size) makes one call for the bytes from done on.
template <typename WriteCall>
bool writeUntilDone(std::span<const std::uint8_t> buffer, WriteCall writeCall)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t count = writeCall(done, buffer.size() - done);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failWithErrno();
        }
        if (count == 0) {  // no progress and no error: give up rather than spin
            return fail(EIO);
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

bool writeAll(FileHandle& file, std::span<const std::uint8_t> buffer)
{
    presentScreenIfDue();
    return writeUntilDone(buffer, [&](std::size_t done, std::size_t size) {
        return systemCalls().write(file.descriptor, buffer.data() + done, size);
    });
}

bool readExactAt(FileHandle& file, std::int64_t offset, std::span<std::uint8_t> buffer)
{
    const std::array<std::span<std::uint8_t>, 1> whole{buffer};
    return readExactAt(file, offset, whole);
}

bool readExactAt(FileHandle& file, std::int64_t offset, std::span<const std::span<std::uint8_t>> parts)
{
    presentScreenIfDue();
    if (offset < 0) {
        return fail(EINVAL);
    }
    const int error = readRunAt(file.descriptor, offset, parts);
    return error == 0 || fail(error);
}

bool writeAllAt(FileHandle& file, std::int64_t offset, std::span<const std::uint8_t> buffer)
{
    presentScreenIfDue();
    if (offset < 0) {
        return fail(EINVAL);
    }
    return writeUntilDone(buffer, [&](std::size_t done, std::size_t size) {
        return systemCalls().pwrite(file.descriptor, buffer.data() + done, size,
                                    static_cast<off_t>(offset) + static_cast<off_t>(done));
    });
}

bool reserveSpace(FileHandle& file, std::int64_t offset, std::int64_t length)
{
    if (offset < 0 || length < 0) {
        return fail(EINVAL);
    }
    if (length == 0) {
        return true;
    }
#ifdef __linux__
    if (isInMemory(file.descriptor)) {
        return true;
    }
    for (;;) {
        if (systemCalls().fallocate(file.descriptor, reserveMode, static_cast<off_t>(offset),
                                    static_cast<off_t>(length)) == 0) {
            return true;
        }
        if (errno != EINTR) {
            break;
        }
    }
    // Where the file system or the file cannot reserve, the writes find out for themselves.
    return spaceCannotBeReserved(errno) || failWithErrno();
#else
    static_cast<void>(file);
    return true;
#endif
}

std::int64_t filePosition(FileHandle& file)
{
    const off_t position = systemCalls().lseek(file.descriptor, 0, SEEK_CUR);
    if (position < 0) {
        failWithErrno();
        return -1;
    }
    return static_cast<std::int64_t>(position);
}

bool removeFile(std::string_view dosName)
{
    const std::string path = hostPath(dosName);
    if (path.empty()) {
        return failUnresolved();
    }
    return systemCalls().unlink(path.c_str()) == 0 || failWithErrno();
}

bool renameFile(std::string_view from, std::string_view to)
{
    const std::string fromPath = hostPath(from);
    if (fromPath.empty()) {
        return failUnresolved();
    }
    const std::string toPath = hostPath(to);
    if (toPath.empty()) {
        return failUnresolved();
    }
    return systemCalls().rename(fromPath.c_str(), toPath.c_str()) == 0 || failWithErrno();
}

bool sameFile(std::string_view first, std::string_view second)
{
    const std::string firstPath = hostPath(first);
    if (firstPath.empty()) {
        return failUnresolved();
    }
    const std::string secondPath = hostPath(second);
    if (secondPath.empty()) {
        return failUnresolved();
    }
    struct stat a {};
    struct stat b {};
    if (systemCalls().stat(firstPath.c_str(), &a) != 0 || systemCalls().stat(secondPath.c_str(), &b) != 0) {
        return failWithErrno();
    }
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::optional<FileIdentity> identityOf(const FileHandle& file)
{
    struct stat info {};
    if (systemCalls().fstat(file.descriptor, &info) != 0) {
        failWithErrno();
        return std::nullopt;
    }
    return identityFrom(info);
}

std::optional<FileIdentity> identityOf(std::string_view dosName)
{
    const std::string path = hostPath(dosName);
    struct stat info {};
    if (path.empty()) {
        failUnresolved();
        return std::nullopt;
    }
    if (systemCalls().stat(path.c_str(), &info) != 0) {
        failWithErrno();
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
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

bool isUnderSystemTree(std::string_view path)
{
    for (const std::string_view tree : {std::string_view("/dev"), std::string_view("/proc")}) {
        if (path.starts_with(tree) && (path.size() == tree.size() || path[tree.size()] == '/')) {
            return true;
        }
    }
    return false;
}

// /dev/stdout, /dev/fd/1 and /proc/self/fd/1 are links to whatever the run's streams are: the
// output would replace the link in /dev rather than reach the stream, however regular the file
// behind it is. An ordinary link, lying elsewhere and leading elsewhere, is replaced as a link.
bool isLinkIntoSystemTree(const std::string& path)
{
    struct stat info {};
    if (systemCalls().lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return false;
    }
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string lies;
    if (char* resolved = ::realpath(directory.c_str(), nullptr)) {
        lies = resolved;
        std::free(resolved);
    }
    std::string leads(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t length = ::readlink(path.c_str(), leads.data(), leads.size());
    leads.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    if (!leads.empty() && leads.front() != '/') {
        leads = lies + "/" + leads;
    }
    return isUnderSystemTree(lies) || isUnderSystemTree(leads);
}

std::size_t openFilesAllowed()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return static_cast<std::size_t>(-1);
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

bool mayBeReplaced(std::string_view dosName)
{
    const std::string path = hostPath(dosName);
    if (path.empty()) {
        // An unmapped drive: the make that follows says so. A look that failed says so now.
        return moduleState.unresolvedError == ENOENT || failUnresolved();
    }
    if (isLinkIntoSystemTree(path)) {
        fail(EINVAL);
        moduleState.lastFailure.refusal = "a link into /dev or /proc, not a file to replace";
        return false;
    }
    struct stat info {};
    if (systemCalls().stat(path.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR || failWithErrno();
    }
    if (!failUnlessRegular(info.st_mode)) {
        return false;
    }
    return systemCalls().faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || failWithErrno();
}

bool takeOverAttributes(FileHandle& file, std::string_view replacedName)
{
    const std::string path = hostPath(replacedName);
    if (path.empty()) {
        return moduleState.unresolvedError == ENOENT || failUnresolved();
    }
    struct stat info {};
    if (systemCalls().stat(path.c_str(), &info) != 0) {
        // Nothing to replace: the new file keeps what it was made with (0666 less the umask).
        return errno == ENOENT || errno == ENOTDIR || failWithErrno();
    }
    // Owner and group first, since a change of owner may clear bits the mode then sets. Only a
    // privileged run may give a file away; for others the new file stays theirs, which is no loss
    // of protection, as the permission bits still say who may read it. The group is still kept
    // where the run is a member of it: in a shared folder the others of the group must go on
    // reading the file.
    if (systemCalls().fchown(file.descriptor, info.st_uid, info.st_gid) != 0) {
        if (errno != EPERM) {
            return failWithErrno();
        }
        if (systemCalls().fchown(file.descriptor, static_cast<uid_t>(-1), info.st_gid) != 0 && errno != EPERM) {
            return failWithErrno();
        }
    }
    // The permission bits alone: a set-user-ID or sticky bit is no business of an image file.
    return systemCalls().fchmod(file.descriptor, info.st_mode & 0777) == 0 || failWithErrno();
}

bool fileExists(std::string_view dosName)
{
    const std::string path = hostPath(dosName);
    struct stat info {};
    return !path.empty() && systemCalls().stat(path.c_str(), &info) == 0;
}

std::string failureText(const FileError& failure)
{
    return failure.refusal.empty() ? errorText(failure.error) : failure.refusal;
}

std::string describeFailure(const FileError& failure)
{
    return failure.name.empty() ? failureText(failure) : failure.name + ": " + failureText(failure);
}

FileError lastFailure()
{
    return moduleState.lastFailure;
}

IoStatus fileFailure(std::string_view name)
{
    FileError failure = moduleState.lastFailure;
    failure.name = displayName(name);
    return {false, describeFailure(failure)};
}

IoStatus fileFailure(const FileHandle& file, int error)
{
    fail(error);
    return fileFailure(file);
}

bool lastFailureIsAbsence()
{
    const FileError& failure = moduleState.lastFailure;
    return failure.refusal.empty() && (failure.error == ENOENT || failure.error == ENOTDIR);
}

bool lastFailureIsNotRegular()
{
    return !moduleState.lastFailure.refusal.empty();
}

std::string lastErrorText()
{
    return failureText(moduleState.lastFailure);
}

std::optional<std::string> findFirstFile(std::string_view pattern)
{
    // Spelled as typed, so that the folder searched is the one the pattern's own argument names.
    const PathPieces pieces = splitPath(typedSpelling(pattern));
    const std::string namePattern = pieces.name + pieces.ext;
    const std::string dosDirectory = pieces.drive + pieces.dir;
    if (namePattern.empty()) {
        fail(ENOENT);
        return std::nullopt;
    }
    const std::string directory = dosDirectory.empty() ? std::string() : hostPath(dosDirectory);
    if (!dosDirectory.empty() && directory.empty()) {
        failUnresolved();
        return std::nullopt;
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
        failWithErrno();
        return std::nullopt;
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
    if (error != 0) {
        fail(error);
        return std::nullopt;
    }
    if (!first) {
        fail(ENOENT);
    }
    return first;
}

void resetFilesState()
{
    moduleState = FilesModule{};
}

}  // namespace ctlx
