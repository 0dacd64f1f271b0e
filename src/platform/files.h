// platform/files: files with DOS semantics on a POSIX file system: "\" and "/" both separate, a
// drive letter maps through CTLX_DRIVE_X, names match without regard to case, directories cannot be
// opened as files. Every call reports failure; a short read or write counts as one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Before a new file replaces an existing one: the new file takes the old one's permission bits,
// and its owner and group where the run may set them. Nothing to do when there is none.
bool takeOverAttributes(FileHandle& file, std::string_view replacedName);

// For readers that take only regular files (a link to one counts as the file it names): opened
// read-only without blocking, so that a FIFO is refused rather than waited on. A directory fails
// with "Is a directory", anything else that is not a regular file with "Not a regular file".
bool openRegularForReading(FileHandle& file, std::string_view dosName);

bool closeFile(FileHandle& file);

// Absolute seek from the start of the file.
bool seekFile(FileHandle& file, std::int64_t offset);

// Size of the open file by seeking to its end; the position is left at the start. -1 on failure.
std::int64_t measureFile(FileHandle& file);

// Reads up to buffer.size() bytes at the current position; the count read, or -1 on an error.
// Only a short read at the end of the file is short.
std::int64_t readSome(FileHandle& file, std::span<std::uint8_t> buffer);

// Reads or writes the whole span at the current position; false on an error or a short count.
bool readExact(FileHandle& file, std::span<std::uint8_t> buffer);
bool writeAll(FileHandle& file, std::span<const std::uint8_t> buffer);

// Reads or writes the whole span at an explicit offset, the file's position left where it was
// (pread, pwrite): a count the system cuts short goes on for the rest, EINTR is retried, and a file
// that ends inside the span fails as EIO. A negative offset fails as EINVAL.
bool readExactAt(FileHandle& file, std::int64_t offset, std::span<std::uint8_t> buffer);
// One stretch of the file from the offset read into the parts in turn (preadv), as one read.
bool readExactAt(FileHandle& file, std::int64_t offset, std::span<const std::span<std::uint8_t>> parts);
bool writeAllAt(FileHandle& file, std::int64_t offset, std::span<const std::uint8_t> buffer);

// Reserves the file's space for the range that writes will fill (fallocate, the file's size left
// to the writes), so that a full disk is found before any data moves and the file system can lay
// the file out in one go. A file system or file that cannot reserve passes silently, and so does
// tmpfs, where reserving only costs time; a full disk, a file size limit or a file not open for
// writing fails.
bool reserveSpace(FileHandle& file, std::int64_t offset, std::int64_t length);

// The current position, or -1 on failure.
std::int64_t filePosition(FileHandle& file);

// Reads up to buffer.size() bytes at an offset, leaving the file's position alone; short only at
// the end of the file. It keeps no state of the layer (no fault plan, no last error: the errno
// comes back in the result), so that several threads may read their own files at once.
struct ReadAtResult {
    std::int64_t count = 0;
    int error = 0;
};
ReadAtResult readAt(const FileHandle& file, std::int64_t offset, std::span<std::uint8_t> buffer);
// A stretch of a file and the place in memory it is read into.
struct FileStretch {
    std::int64_t offset = 0;
    std::span<std::uint8_t> into;
};
// Reads every stretch whole into its place: stretches that follow one another in the file, in
// whatever order they stand, are one call (preadv), and a count the system cuts short goes on for
// the rest. Like readAt it keeps no state of the layer: the result is 0, or the errno of the call
// that failed (EIO where the file ends inside a stretch, EINVAL for a negative offset), which
// fileFailure(file, error) makes the layer's failure. The stretches are left sorted by offset.
int readStretches(const FileHandle& file, std::span<FileStretch> stretches);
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

// A file that an output will replace by a rename must still be one the user may write (a regular
// file, not write-protected), as writing it in place would require; a name that leads to
// nothing yet is free. Asked of the system's access check, without opening the file.
bool mayBeReplaced(std::string_view dosName);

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

// The host path that a DOS name leads to: the drive mapped, separators made "/", every existing
// component found whatever its case; components that do not exist are kept as given. Empty when
// the name's drive has no mapping.
std::string hostPath(std::string_view dosName);

// The directory search: the first ordinary file (a regular file or a link to one; no directory, no
// name starting with ".") in sorted order of its upper-cased name whose name matches the pattern's
// last component ("*" any run of characters, "?" one character, "*.*" every name) without regard
// to case, in the directory that the pattern names. Returns the name upper case, without directory.
std::optional<std::string> findFirstFile(std::string_view pattern);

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
