// The files of the layer on POSIX: opening (only regular files), the files the program makes for
// its own use and their rename or removal, and identities. Each call returns its failure.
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

// A device, a FIFO or a socket is never read as an image nor replaced by one: /dev/null would
// become a 1 MiB file, and a FIFO would hold the run. A directory keeps the system's own text.
Status unlessRegular(mode_t mode, std::string name)
{
    if (S_ISDIR(mode)) {
        return systemFailure(EISDIR, std::move(name));
    }
    if (S_ISREG(mode)) {
        return {};
    }
    return refusal(std::move(name), kindOf(mode), FailureKind::notRegular);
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
Status releaseHandle(FileHandle& file)
{
    if (file.descriptor < 0) {
        return {};
    }
    const int result = systemCalls().close(file.descriptor);
    file.descriptor = -1;
    return result == 0 ? Status{} : failureOf(file, errno);
}

// Nothing was written through a descriptor that is given up at once, so its close has nothing
// to lose; the failure to tell is the one before.
Status giveUp(int descriptor, Status failure)
{
    systemCalls().close(descriptor);
    return failure;
}

// Every descriptor of the layer is opened without blocking, so that a FIFO is refused rather
// than waited on; a regular file is then put back to blocking reads and writes. A socket cannot
// be opened at all: it is refused as what it is, in the words the commands use.
Status openRegular(FileHandle& file, const Resolution& resolved, int flags)
{
    const char* path = resolved.path.c_str();
    const int descriptor = systemCalls().open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    struct stat info {};
    if (descriptor < 0) {
        const int error = errno;
        if (error == ENXIO && systemCalls().stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
            return unlessRegular(info.st_mode, resolved.display);
        }
        return systemFailure(error, resolved.display);
    }
    if (systemCalls().fstat(descriptor, &info) != 0) {
        return giveUp(descriptor, systemFailure(errno, resolved.display));
    }
    if (Status regular = unlessRegular(info.st_mode, resolved.display); !regular) {
        return giveUp(descriptor, std::move(regular));
    }
    if (!clearNonBlocking(descriptor)) {
        return giveUp(descriptor, systemFailure(errno, resolved.display));
    }
    file.descriptor = descriptor;
    return {};
}

}  // namespace

bool isOpen(const FileHandle& file)
{
    return file.descriptor >= 0;
}

Status openFile(FileHandle& file, std::string_view dosName, OpenMode mode)
{
    if (Status released = releaseHandle(file); !released) {
        return released;  // the handle still names the file whose close failed
    }
    file.name = std::string(dosName);
    const Resolution resolved = resolveName(dosName, LastComponent::found);
    if (resolved.path.empty()) {
        return unresolved(resolved);
    }
    // Looked at before the open as well, so that a create mode never truncates or makes anything
    // of a directory or a device; a name that leads nowhere yet is for the open to make or report.
    struct stat info {};
    if (systemCalls().stat(resolved.path.c_str(), &info) == 0) {
        if (Status regular = unlessRegular(info.st_mode, resolved.display); !regular) {
            return regular;
        }
    }
    return openRegular(file, resolved, modeFlags[static_cast<std::size_t>(mode)].flags);
}

Status openRegularForReading(FileHandle& file, std::string_view dosName)
{
    letGo(file);  // only ever reused for reading
    file.name = std::string(dosName);
    const Resolution resolved = resolveName(dosName, LastComponent::found);
    if (resolved.path.empty()) {
        return systemFailure(ENOENT, resolved.display);
    }
    return openRegular(file, resolved, O_RDONLY);
}

Status failureOf(const FileHandle& file, int error)
{
    return systemFailure(error, displayName(file.name));
}

Result<FreshFile> createFresh(FileHandle& file, std::string_view besideName, std::string_view fileName)
{
    file.name = directoryPieceOf(besideName) + std::string(fileName);
    if (Status released = releaseHandle(file); !released) {
        return released;
    }
    // The directory is the one the name beside leads to, found as that name was typed.
    const Resolution beside = resolveName(besideName, LastComponent::asGiven);
    if (beside.path.empty()) {
        return systemFailure(beside.error, file.name);
    }
    file.name = directoryPieceOf(beside.display) + std::string(fileName);
    const std::string directory = beside.path.substr(0, beside.path.rfind('/') + 1);
    const std::string name(fileName);
    const EntryLookup taken = findEntry(directory, name, name);
    if (taken.outcome != Lookup::absent) {
        // Taken in some case: it is somebody's, not ours to replace; or nobody can say.
        return systemFailure(taken.outcome == Lookup::found ? EEXIST : taken.error, file.name);
    }
    const FreshFile made{appendComponent(directory, name), {}};
    const int descriptor = systemCalls().open(made.hostPath.c_str(),
                                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (descriptor < 0) {
        Failure failure = systemFailure(errno, file.name);
        // The folder refused the new entry, whatever the file it is to replace allows: say so,
        // or the user looks at the wrong thing.
        if (failure.error == EACCES || failure.error == EROFS || failure.error == EPERM) {
            const std::string folder = directoryPieceOf(beside.display);
            failure.reason = "the folder " + (folder.empty() ? std::string(".") : folder) +
                             " lets no new file be made in it (" + errorText(failure.error) + ")";
        }
        return failure;
    }
    struct stat info {};
    if (systemCalls().fstat(descriptor, &info) != 0 || !clearNonBlocking(descriptor)) {
        const Failure failure = systemFailure(errno, file.name);
        removeIfStillMade(made.hostPath, descriptor);  // made a moment ago: ours to take back
        return giveUp(descriptor, failure);
    }
    file.descriptor = descriptor;
    return FreshFile{made.hostPath, identityFrom(info)};
}

Status createFresh(FileHandle& file, std::string_view dosName)
{
    const PathPieces pieces = splitPath(dosName);
    return createFresh(file, dosName, pieces.name + pieces.ext).status();
}

Status renameFresh(const FreshFile& made, const HostName& finalName)
{
    if (systemCalls().rename(made.hostPath.c_str(), finalName.path.c_str()) != 0) {
        return systemFailure(errno, finalName.display);
    }
    return {};
}

Status removeFresh(const FreshFile& made)
{
    struct stat info {};
    if (systemCalls().lstat(made.hostPath.c_str(), &info) != 0) {
        // Gone already is what was wanted.
        return errno == ENOENT ? Status{} : Status{systemFailure(errno, made.hostPath)};
    }
    if (identityFrom(info) != made.identity) {
        return {};  // somebody else's file has taken the name since: not ours to remove
    }
    if (systemCalls().unlink(made.hostPath.c_str()) != 0 && errno != ENOENT) {
        return systemFailure(errno, made.hostPath);
    }
    return {};
}

Status closeFile(FileHandle& file)
{
    return releaseHandle(file);
}

void letGo(FileHandle& file)
{
    static_cast<void>(releaseHandle(file));
}

Status removeFile(std::string_view dosName)
{
    const Resolution resolved = resolveName(dosName, LastComponent::found);
    if (resolved.path.empty()) {
        return unresolved(resolved);
    }
    if (systemCalls().unlink(resolved.path.c_str()) != 0) {
        return systemFailure(errno, resolved.display);
    }
    return {};
}

Status renameFile(std::string_view from, std::string_view to)
{
    const Resolution fromPath = resolveName(from, LastComponent::found);
    if (fromPath.path.empty()) {
        return unresolved(fromPath);
    }
    const Resolution toPath = resolveName(to, LastComponent::found);
    if (toPath.path.empty()) {
        return unresolved(toPath);
    }
    if (systemCalls().rename(fromPath.path.c_str(), toPath.path.c_str()) != 0) {
        return systemFailure(errno, fromPath.display);
    }
    return {};
}

Result<FileIdentity> identityOf(const FileHandle& file)
{
    struct stat info {};
    if (systemCalls().fstat(file.descriptor, &info) != 0) {
        return failureOf(file, errno);
    }
    return identityFrom(info);
}

Result<FileIdentity> identityOf(std::string_view dosName)
{
    const Resolution resolved = resolveName(dosName, LastComponent::found);
    if (resolved.path.empty()) {
        return unresolved(resolved);
    }
    struct stat info {};
    if (systemCalls().stat(resolved.path.c_str(), &info) != 0) {
        return systemFailure(errno, resolved.display);
    }
    return identityFrom(info);
}

Result<bool> sameFile(std::string_view first, std::string_view second)
{
    const Result<FileIdentity> a = identityOf(first);
    if (!a) {
        return a.status();
    }
    const Result<FileIdentity> b = identityOf(second);
    if (!b) {
        return b.status();
    }
    return *a == *b;
}

std::size_t openFilesAllowed()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return static_cast<std::size_t>(-1);
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace ctlx
