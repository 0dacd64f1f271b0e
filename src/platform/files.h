// platform/files: files with DOS semantics on a POSIX file system, found by their names as names.h
// resolves them: opened (only regular files; directories cannot be opened as files), made fresh for
// the program's own use, renamed and removed, and known by their identity. Every call returns its
// failure, naming the file as it is on disk; the layer keeps none. The reads and writes are in
// file_io.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/names.h"

namespace ctlx {

// The standard stream modes: "rb", "wb", "r+b" (or "rb+"), "w+b". None translates line ends.
enum class OpenMode { read, createWrite, readWrite, createReadWrite };

// What makes a file the same file whatever it is called: its device and inode.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileHandle {
    int descriptor = -1;
    std::string name;  // the name as the program holds it, for messages
};

bool isOpen(const FileHandle& file);

// Opens an existing file found whatever its case, or creates one under the name as typed (its
// directories found whatever their case). Only a regular file (or a link to one) is opened: a
// device, a FIFO or a socket is refused, and never waited on. A file the handle still holds is
// closed first, as a stream slot is reused. On failure the handle is closed.
Status openFile(FileHandle& file, std::string_view dosName, OpenMode mode);

// A file the program made for its own use, known by where it was made and what it is, so that
// it is renamed or removed as that file and never found again by its name.
struct FreshFile {
    std::string hostPath;
    FileIdentity identity;
};

// For files the program makes for its own use (the work file, a temporary output): fileName made
// in the directory of besideName (as that name's own spelling leads) with O_CREAT | O_EXCL, never
// through a link, open for reading and writing; the handle's name is the DOS name beside. Fails
// with EEXIST when the name is taken in any case, so nothing of anyone else's is ever replaced or
// removed; the caller tries the next name. A file made whose making cannot be finished is removed.
Result<FreshFile> createFresh(FileHandle& file, std::string_view besideName, std::string_view fileName);
// The same, in the directory the name leads to and under its own last component.
Status createFresh(FileHandle& file, std::string_view dosName);
// The fresh file renamed onto the name it was made for (an existing file of that name replaced).
Status renameFresh(const FreshFile& made, const HostName& finalName);
// Removes the fresh file if its name still leads to it. Done when it is no longer there as ours
// (removed, gone, or the name now another's file, which is left alone); a failure when it could
// not be looked at or removed.
Status removeFresh(const FreshFile& made);

// For readers that take only regular files (a link to one counts as the file it names): opened
// read-only without blocking, so that a FIFO is refused rather than waited on. A directory fails
// with "Is a directory", anything else that is not a regular file is refused as what it is.
Status openRegularForReading(FileHandle& file, std::string_view dosName);

Status closeFile(FileHandle& file);
// Closes a file whose close has nothing to tell: one only read, or one given up and removed next.
void letGo(FileHandle& file);

Status removeFile(std::string_view dosName);
// Replaces an existing file of the new name.
Status renameFile(std::string_view from, std::string_view to);

// Whether both names lead to one existing file (same device and inode).
Result<bool> sameFile(std::string_view first, std::string_view second);

Result<FileIdentity> identityOf(const FileHandle& file);
// Fails when no file of that name exists (isAbsence) or it cannot be looked at.
Result<FileIdentity> identityOf(std::string_view dosName);

// How many files the process may hold open at once (its soft limit).
std::size_t openFilesAllowed();

// A failed call on an open file, naming it as it is on disk now.
Status failureOf(const FileHandle& file, int error);

}  // namespace ctlx
