// platform/replacement: what a file that an output replaces by a rename must be, and what it passes
// on to the new file that takes its place.
#pragma once

#include <string_view>

#include "platform/files.h"
#include "platform/names.h"

namespace ctlx {

// A file that an output will replace by a rename must still be one the user may write (a regular
// file, not write-protected), as writing it in place would require; a name that leads to
// nothing yet is free. Asked of the system's access check, without opening the file.
Status mayBeReplaced(std::string_view dosName);
Status mayBeReplaced(const HostName& name);

// Before a new file replaces an existing one: the new file takes the old one's permission bits,
// and its owner and group where the run may set them. Nothing to do when there is none.
Status takeOverAttributes(FileHandle& file, const HostName& replaced);

}  // namespace ctlx
