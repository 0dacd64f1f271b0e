// joinsplit: names the parts of a multi-part image, has the window ask for a disk when a part is
// missing on a floppy drive, joins the parts into the work file and splits one image into parts.
// Opens the parts it reads; every file it writes it asks of the run's file set (RunFiles), which
// alone makes, renames and removes them. It draws nothing: what it did goes to the operation's
// window (console/window.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/window.h"
#include "image/image.h"
#include "platform/files.h"
#include "platform/path_pieces.h"

namespace ctlx {

// The owner of the run's files, as the join and the split see it.
class RunFiles {
public:
    // A new output made under a fresh name of its own in the directory of besideName; committing it
    // renames it onto finalName (empty: a file only the run reads, removed at the end).
    virtual Status createOutput(FileHandle& file, const std::string& besideName, const std::string& finalName) = 0;
    // Closes the output and gives it its final name; on failure the output is removed.
    virtual Status commitOutput(FileHandle& file) = 0;
    // Closes the output and removes it.
    virtual Status discardOutput(FileHandle& file) = 0;
    // Closes a complete output and keeps it under its own name until commitHeldOutputs; it is
    // removed like any output that is not committed.
    virtual Status holdOutput(FileHandle& file) = 0;
    // Gives every held output its final name, in the order they were held, as one step: either all
    // of them have their names or, on a failure, none has and every name holds what it held before.
    virtual Status commitHeldOutputs() = 0;
    // Notes a final name as one the run writes, refusing it when it leads to a file the run reads.
    virtual Status admitOutputName(const std::string& finalName) = 0;
    // Refuses an input just opened that is one of the run's outputs or a file one of them replaces;
    // an input admitted is known from then on.
    virtual Status admitInput(const FileHandle& input) = 0;
    // The open file is one the run already reads (the source, or a part already admitted).
    virtual bool isKnownInput(const FileHandle& input) = 0;

protected:
    ~RunFiles() = default;
};

enum class DiskWaitState : std::int16_t { off = 100, armed = 0, retrying = 1 };

// Armed when the source's drive piece is exactly "A:" or "B:".
DiskWaitState detectFloppy(const PathPieces& sourcePieces);

// Part naming. The parts of a set differ only in the last character of one name piece, stepped as
// an 8-bit value with no carry into the character before it.
enum class StepDirection { forward, back };

// False, with the piece left alone, when there is no character to step or the step would give a
// byte that makes the name another file's: a zero byte (FF forward), which would cut the name
// short, a `\` or `/`, which would start a directory, or a `:`, which would name a drive.
bool stepPiece(std::string& piece, StepDirection direction);

// The piece that numbers the parts: the extension in the SWC family, the name in the MGD family.
std::string& numberedPiece(PathPieces& pieces, bool isSwcFamily);

// The refusal of a join or split that cannot form the name of the part after `current`, whose
// numbering piece is `piece` (empty, or ending in a byte whose step stepPiece refuses).
Failure unsteppableName(const std::string& current, const std::string& piece);

enum class PromptOutcome { tryAgain, giveUp };

// Has the window ask for the disk that holds partName and wait for a key. Counts the prompts of
// one missing name in promptCount and gives up at the fourth prompt of a freshly stepped name (the
// third when the name was already being retried); the state is armed afterwards.
PromptOutcome promptForDisk(OperationWindow& window, const std::string& partName, DiskWaitState& diskWaitState,
                            std::int16_t& promptCount);

// What a join is given. It changes none of it but the two files: source, on which the first part is
// open, reads each later part in turn; work is made by the join.
struct JoinJob {
    FileHandle& source;
    FileHandle& work;
    const ImageLayout& layout;  // the first part's
    const CartridgeInfo& cartridge;
    const PathPieces& sourcePieces;  // the first part's name
    RunFiles& files;
    std::string targetName;  // the work file is made beside it; under /J it becomes it
    std::span<std::uint8_t> copyBuffer;
    OperationWindow window{};
    bool joinRequested = false;
    DiskWaitState diskWaitState = DiskWaitState::off;
};

// What a join came to: the whole set in the work file; given up (a part missing, or the set
// refused), the work file holding what was joined so far or nothing; not needed, the image being
// a single file.
enum class JoinOutcome { joined, gaveUp, notNeeded };

// The one value a join returns. A set refused (setRefused: the reason names the part) was given
// up with no output left; any other failure removed the work file too (workFile: it could not be
// made, the report shown).
struct JoinResult {
    JoinOutcome outcome = JoinOutcome::notNeeded;
    Status status{};
    ImageLayout layout{};              // the joined image's, its header length the first part's
    std::vector<std::string> parts{};  // every file joined, in order, as the opening line names them
    std::string lastName{};            // the name the join ended on: a part not there, or the last listed
    DiskWaitState diskWaitState = DiskWaitState::off;  // as the join left it
    int promptsShown = 0;
};

// The join of whichever family the layout says; a single-file image needs none. A part that is an
// output of the run, or 1 GiB or larger, or a joined image that would reach 1 GiB, ends it with a
// failure. On failure the work file is removed and source is left closed or on the part being
// read. A part is admitted only when it is a regular file not already in the set, has no more
// whole Mbit than the first part, is shorter than it only as the last part and (SWC family) holds
// the data its copier header gives; the joined data must be more than half of what the internal
// header's size code denotes, and the MGD join takes no part once it holds that much. Otherwise
// the join is refused. Joined, or given up with parts joined, the work file is left open and
// measured into the result's layout, for the caller to commit or discard. The join draws its
// listing, never its outcome line.
JoinResult joinImage(JoinJob& job);

// The rules that make a set whole, shared by the join and by a look at a set that only reads it.
// Each refusal is the reason alone; the caller names the part. An SWC part's data follow its
// copier header (headerLength bytes), an MGD part is data alone.
std::string mbitText(std::int64_t bytes);  // "4", "4.25": whole blocks as Mbit
// What every part but the last holds, and the most whole Mbit the last may hold.
std::int64_t firstPartData(const ImageLayout& layout);
// The first part holds whole Mbit of whole blocks, as a split cuts them.
std::string firstPartRefusal(const ImageLayout& layout);
// A later part of `size` bytes: whole blocks past baseOffset, and no more whole Mbit than the first.
std::string partShapeRefusal(const ImageLayout& layout, std::int64_t size, std::int32_t baseOffset);
// An SWC part's copier header: the data it gives are there, and a part that says more follow holds
// exactly the first part's data.
std::string swcPartHeaderRefusal(const ImageLayout& layout, std::span<const std::uint8_t> header, std::int64_t data);
// An MGD part that holds other than the first part's data, with another part after it.
std::string unevenPartRefusal(const ImageLayout& layout);
// A set of no more than half the size its internal header's code denotes is not whole.
std::string joinedSizeRefusal(std::int64_t joinedData, std::uint8_t romSizeCode);
// An MGD set that holds the size its code denotes takes no further part.
bool holdsDenotedSize(std::int64_t joinedData, std::uint8_t romSizeCode);

// A set as the join would take it, found by reading only: each part's name and where its data
// lie, in order; or why the join would not take it (naming the part), with no parts.
struct SetPart {
    std::string name;
    std::int64_t offset = 0;  // where its data begin (past an SWC part's copier header)
    std::int64_t bytes = 0;
};
struct SetSurvey {
    std::vector<SetPart> parts;
    // setRefused, naming the part as typed; any other failure: reading or looking at a part failed.
    Status status;
    std::string refusedPart;    // the part the status is about; empty when it is about the whole set
    bool noSecondPart = false;  // refused because no name after the first part is there
};
// firstPart is the set's first part, whose layout (measured, its copier header read) and size code
// the analysis gave. No disk is asked for: a part not there leaves the set short.
SetSurvey surveySet(const std::string& firstPart, const ImageLayout& layout, std::uint8_t romSizeCode);

// SWC family: the joined image's copier header as the first part's, with the joined size and the
// more-parts bit that the first part carried flipped off; the MGD family has none. Written into the
// work file, which is still not the target, so a failure leaves an old target as it was.
Status rewriteJoinedHeader(FileHandle& work, const ImageLayout& joined, const CartridgeInfo& cartridge);

// The line the window shows for a /J run's outcome.
JoinOutcomeLine outcomeLineOf(JoinOutcome outcome);

struct SplitJob {
    FileHandle& source;
    FileHandle& target;  // the slot each part is written through
    ImageLayout& layout;
    const CartridgeInfo& cartridge;
    PathPieces& targetPieces;  // stepped in place
    RunFiles& files;
    std::string sourcePath;
    OperationWindow window{};
    std::int16_t splitMbit = 0;
    std::string partName{};
};

// The split of whichever family the layout says. Refuses, before any part is written, a target
// whose name cannot be stepped as often as the parts need, and a part name that leads to the
// source, and a directory another run is writing a set in. Each part is written under a name of
// its own and all are renamed onto their names, in part order, once the last is complete; a split
// that does not get there gives no part its name. The last part carries the whole blocks past the
// last whole Mbit. A part that cannot be created is reported on screen and ends the split there
// (partNotCreated).
Status splitImage(SplitJob& job);

}  // namespace ctlx
