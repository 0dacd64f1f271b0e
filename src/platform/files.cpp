#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ctlx {
namespace {
int lastError = 0;

bool fail()
{
    lastError = errno;
    return false;
}
}  // namespace

bool isOpen(const FileHandle& file)
{
    return file.descriptor >= 0;
}

std::string hostPath(std::string_view dosName)
{
    std::string path(dosName);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

bool openFile(FileHandle& file, std::string_view dosName, OpenMode mode)
{
    int flags = O_RDONLY;
    switch (mode) {
    case OpenMode::read: flags = O_RDONLY; break;
    case OpenMode::createWrite: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case OpenMode::readWrite: flags = O_RDWR; break;
    case OpenMode::createReadWrite: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    }
    const int fd = ::open(hostPath(dosName).c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        return fail();
    }
    file.descriptor = fd;
    file.name = std::string(dosName);
    return true;
}

bool createExclusive(FileHandle& file, std::string_view dosName)
{
    const std::string path = hostPath(dosName);
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return fail();
    }
    file.descriptor = fd;
    file.name = std::string(dosName);
    return true;
}

bool closeFile(FileHandle& file)
{
    if (file.descriptor < 0) {
        return true;
    }
    const int rc = ::close(file.descriptor);
    file.descriptor = -1;
    return rc == 0 || fail();
}

bool seekFile(FileHandle& file, std::int64_t offset)
{
    return ::lseek(file.descriptor, offset, SEEK_SET) >= 0 || fail();
}

std::int64_t measureFile(FileHandle& file)
{
    const off_t end = ::lseek(file.descriptor, 0, SEEK_END);
    if (end < 0 || ::lseek(file.descriptor, 0, SEEK_SET) < 0) {
        fail();
        return -1;
    }
    return end;
}

std::int64_t readSome(FileHandle& file, std::span<std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::read(file.descriptor, buffer.data() + done, buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail();
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

bool readExact(FileHandle& file, std::span<std::uint8_t> buffer)
{
    const std::int64_t n = readSome(file, buffer);
    if (n < 0) {
        return false;
    }
    if (static_cast<std::size_t>(n) != buffer.size()) {
        errno = EIO;
        return fail();
    }
    return true;
}

bool writeAll(FileHandle& file, std::span<const std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::write(file.descriptor, buffer.data() + done, buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail();
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool removeFile(std::string_view dosName)
{
    return ::unlink(hostPath(dosName).c_str()) == 0 || fail();
}

bool renameFile(std::string_view from, std::string_view to)
{
    return ::rename(hostPath(from).c_str(), hostPath(to).c_str()) == 0 || fail();
}

bool sameFile(std::string_view first, std::string_view second)
{
    struct stat a {};
    struct stat b {};
    return ::stat(hostPath(first).c_str(), &a) == 0 && ::stat(hostPath(second).c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool fileExists(std::string_view dosName)
{
    struct stat s {};
    return ::stat(hostPath(dosName).c_str(), &s) == 0;
}

std::string lastErrorText()
{
    return std::strerror(lastError);
}

std::optional<std::string> findFirstFile(std::string_view)
{
    return std::nullopt;
}

PathPieces splitPath(std::string_view path)
{
    PathPieces pieces;
    while (!path.empty() && path.front() == ' ') {
        path.remove_prefix(1);
    }
    if (path.size() >= 2 && path[1] == ':') {
        pieces.drive = std::string(path.substr(0, 2));
        path.remove_prefix(2);
    }
    const std::size_t slash = path.find_last_of("\\/");
    if (slash != std::string_view::npos) {
        pieces.dir = std::string(path.substr(0, slash + 1));
        path.remove_prefix(slash + 1);
    }
    const std::size_t dot = path.find_last_of('.');
    if (dot != std::string_view::npos) {
        pieces.ext = std::string(path.substr(dot));
        path = path.substr(0, dot);
    }
    pieces.name = std::string(path);
    return pieces;
}

std::string joinPath(const PathPieces& pieces)
{
    return pieces.drive + pieces.dir + pieces.name + pieces.ext;
}

void setFaultPlan(std::optional<FaultPlan>) {}

}  // namespace ctlx
