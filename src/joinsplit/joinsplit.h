// joinsplit: names the parts of a multi-part image, asks for a disk when a part is missing on a
// floppy drive, joins the parts into the work file and splits one image into parts. Opens the part
// files itself; the driver opens the source, the work path and the target name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "console/console.h"
#include "platform/files.h"

namespace ctlx {

enum class DiskWaitState : std::int16_t { off = 100, armed = 0, retrying = 1 };

// Armed when the source's drive piece is exactly "A:" or "B:".
DiskWaitState detectFloppy(const PathPieces& sourcePieces);

struct JoinJob {
    FileHandle& source;       // the first part; after a join that created the work file, that file
    FileHandle& work;
    ImageLayout& layout;      // measured again on the joined file
    const CartridgeInfo& cartridge;
    PathPieces& sourcePieces; // stepped in place
    std::string workPath;
    std::span<std::uint8_t> copyBuffer;
    Language language = Language::english;
    bool joinRequested = false;
    bool& convertRequested;   // a join that gives up clears it
    DiskWaitState diskWaitState = DiskWaitState::off;
    // Outcome
    bool joinFinished = false;
    bool joinIncomplete = false;
    bool workCreated = false;
    std::vector<std::uint8_t> lastPartHeader;
};

// The join of whichever family the layout says; runs only for a multi-part image.
IoStatus joinImage(JoinJob& job);

// After the operations of a /J run: the work file renamed to the target, the outcome line, and for
// the SWC family the joined file's copier header rewritten.
IoStatus showJoinResults(JoinJob& job, const std::string& targetName);

struct SplitJob {
    FileHandle& source;
    FileHandle& target;       // the slot each part is written through
    ImageLayout& layout;
    const CartridgeInfo& cartridge;
    PathPieces& targetPieces; // stepped in place
    std::string sourcePath;
    std::span<std::uint8_t> copyBuffer;
    Language language = Language::english;
    std::int16_t splitMbit = 0;
};

IoStatus splitImage(SplitJob& job);

}  // namespace ctlx
