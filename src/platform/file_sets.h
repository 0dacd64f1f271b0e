// platform/file_sets: what writing or reading a whole set of files needs beyond one file at a time:
// whether an open file is a regular file, a hold on a directory against another run writing a set
// there, and several files of the run's own renamed onto their names as one step. Single files,
// names and their DOS semantics stay in names.h and files.h, which this builds on.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace ctlx {

// Whether an open file is a regular file (not a device, a pipe or a directory); a failure when it
// cannot be looked at, which is no answer either way.
Result<bool> isRegularFile(const FileHandle& file);

// An exclusive hold on the directory that a name lies in, kept until released or until the run
// ends however it ends (the kernel lets go of it with the descriptor).
struct DirectoryHold {
    int descriptor = -1;
};

enum class HoldOutcome { held, heldByAnother, notPossible };

// Does not wait: a directory already held by another run is heldByAnother. One that may be written
// but not read (a drop box, 0733) cannot be held: notPossible.
Result<HoldOutcome> holdDirectoryOf(DirectoryHold& hold, std::string_view dosName);
void releaseDirectory(DirectoryHold& hold);

struct GroupRename {
    std::string from;      // a file of the run's own, as messages name it
    std::string to;        // the name it is meant for, as messages name it
    std::string fromPath;  // where each is, as the run found it
    std::string toPath;
};

// Renames each file onto its name in the order given. A file already under one of the names is
// kept aside (a hard link of the run's own) until every rename has succeeded; when one fails, the
// files renamed before it are put back as they were, so that either every name holds its new file
// or every name holds what it held before. The files not renamed stay under their own names for
// the caller to remove. A kept file that cannot be removed afterwards is a failure naming it, with
// every name holding its new file. The caller defers interrupts around it.
Status renameAsGroup(std::span<const GroupRename> renames);

// A file of a run's own left in a directory by a run that did not end (a SIGKILL, a power cut) or
// that is still running: an unfinished output (CTLXn.TMP), or an old file kept aside while a set
// was replaced (CTLXn.OLD).
struct OwnFileLeft {
    std::string name;  // the directory as the name beside it was typed, then the entry
    bool keptAside = false;
};

// Those in the directory that besideName lies in (besidePath, as the run found it), in sorted order;
// none where it cannot be listed.
std::vector<OwnFileLeft> ownFilesLeftBeside(std::string_view besideName, const std::string& besidePath);

// The line that names one of them and says what it holds.
std::string ownFileLeftNotice(const OwnFileLeft& left);

}  // namespace ctlx
