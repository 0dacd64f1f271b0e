// The files of the layer on POSIX: opening (only regular files), the files the program makes for
// its own use and their rename or removal, what a replaced file passes on, identities, and the one
// last failure of the layer, for lastErrorText() and fileFailure().
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64  // images of 2 GiB and more must measure and seek correctly
#endif

#include "platform/files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/files_internal.h"
#include "platform/names.h"
#include "platform/path_pieces.h"
#include "platform/platform_state.h"
#include "platform/system_calls.h"

namespace ctlx {
namespace {

static_assert(sizeof(off_t) >= 8, "file offsets must reach past 2 GiB");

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
};
FilesModule moduleState;

}  // namespace

bool fail(int error)
{
    moduleState.lastFailure = FileError{error, {}, {}};
    errno = error;
    return false;
}

namespace {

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

}  // namespace

bool refuse(const char* refusal)
{
    fail(EINVAL);
    moduleState.lastFailure.refusal = refusal;
    return false;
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
    return refuse(kindOf(mode));
}

bool failWithErrno()
{
    return fail(errno);
}

namespace {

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

}  // namespace

bool isOpen(const FileHandle& file)
{
    return file.descriptor >= 0;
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

std::size_t openFilesAllowed()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return static_cast<std::size_t>(-1);
    }
    return static_cast<std::size_t>(limit.rlim_cur);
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

void resetFilesState()
{
    moduleState = FilesModule{};
}

}  // namespace ctlx
