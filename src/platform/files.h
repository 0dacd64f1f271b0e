// platform/files: files with DOS semantics on a POSIX file system, found by their names as names.h
// resolves them: opened (only regular files; directories cannot be opened as files), made fresh for
// the program's own use, renamed and removed, and known by their identity. Every call reports
// failure, kept as the layer's one last failure; the reads and writes are in file_io.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// The outcome of a piece of work on files: on failure a message naming the file and giving the
// system's error text, ready to be shown (describeFailure made it).
struct IoStatus {
    bool ok = true;
    std::string message;
};

// The one shape of a failure of this layer: the errno of the call that failed (the layer's own
// notRegularFile where it refused a file for what it is without saying more), or the layer's
// refusal of a file that is there but no regular file, saying what it is instead; and the file's
// name as the message gives it.
constexpr int notRegularFile = -1;
struct FileError {
    int error = 0;
    std::string refusal;  // "a FIFO, not a regular file"; empty when the errno tells
    std::string name;     // empty: the text alone
};

// The text of a failure: what a refused file is, else the system's text for the errno.
std::string failureText(const FileError& failure);
// Every message of the layer about a failure: "NAME: TEXT", or the text alone without a name.
std::string describeFailure(const FileError& failure);
// The last failure of the layer, without a name (the caller knows which file it asked about).
FileError lastFailure();

bool isOpen(const FileHandle& file);

// Opens an existing file found whatever its case, or creates one under the name as typed (its
// directories found whatever their case). Only a regular file (or a link to one) is opened: a
// device, a FIFO or a socket is refused, and never waited on. A file the handle still holds is closed first, as a
// stream slot is reused. On failure the handle is closed and the system's error text is kept for
// lastErrorText().
bool openFile(FileHandle& file, std::string_view dosName, OpenMode mode);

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
std::optional<FreshFile> createFresh(FileHandle& file, std::string_view besideName, std::string_view fileName);
// The same, in the directory the name leads to and under its own last component.
bool createFresh(FileHandle& file, std::string_view dosName);
// The fresh file renamed onto the name it was made for (an existing file of that name replaced).
bool renameFresh(const FreshFile& made, std::string_view finalName);
// Removes the fresh file if its name still leads to it. True when it is no longer there as ours
// (removed, gone, or the name now another's file, which is left alone); false when it could not
// be looked at or removed.
bool removeFresh(const FreshFile& made);

// For readers that take only regular files (a link to one counts as the file it names): opened
// read-only without blocking, so that a FIFO is refused rather than waited on. A directory fails
// with "Is a directory", anything else that is not a regular file with "Not a regular file".
bool openRegularForReading(FileHandle& file, std::string_view dosName);

bool closeFile(FileHandle& file);

// The system's text for an errno, as failureText gives it.
std::string errorText(int error);

bool removeFile(std::string_view dosName);
// Replaces an existing file of the new name.
bool renameFile(std::string_view from, std::string_view to);

// Both names lead to one existing file (same device and inode).
bool sameFile(std::string_view first, std::string_view second);

std::optional<FileIdentity> identityOf(const FileHandle& file);
// Nothing when no file of that name exists (or it cannot be looked at: lastErrorText says which).
std::optional<FileIdentity> identityOf(std::string_view dosName);

// The text of the last failure of this layer: failureText(lastFailure()).
std::string lastErrorText();

// The last failure says that the name leads to no file (rather than to one that could not be
// opened): a part of a set that is not there, as against one that is refused or failing.
bool lastFailureIsAbsence();

// How many files the process may hold open at once (its soft limit).
std::size_t openFilesAllowed();
// The last failure was the layer's refusal of a file that is there but is no regular file (a
// device, a FIFO, a socket); lastErrorText says what it is.
bool lastFailureIsNotRegular();

// The last failure as every message of the program gives it: the file's name as on disk, then the
// system's text (or what the file is, when it was refused for not being a regular file), made by
// describeFailure.
IoStatus fileFailure(std::string_view name);
inline IoStatus fileFailure(const FileHandle& file)
{
    return fileFailure(file.name);
}
// A failure that a call without state of the layer returned (readStretches): kept as the layer's
// last failure, as the call's own would have been, and described naming the file.
IoStatus fileFailure(const FileHandle& file, int error);

}  // namespace ctlx
