/*
 * Steps from one part's name to the next by changing a single byte, the last of the path piece
 * that carries the numbering, and counts repeated requests for a disk. The piece is chosen as a
 * reference into the caller's path pieces and stepped in place; a failed step leaves it unchanged,
 * so the refusal can still be worded from its last byte. The prompt state and count belong to the
 * caller and must be kept between prompts.
 */
#include "joinsplit/joinsplit.h"

#include <algorithm>
#include <array>

#include "platform/names.h"
#include "platform/path_pieces.h"

namespace ctlx {
namespace {

// Prompts of one missing name: the count that ends the asking.
constexpr std::int16_t promptLimit = 3;

// A stepped byte that would end the name early, start a directory or name a drive would make the
// part another file than the set's next one, somewhere else.
constexpr std::array<std::uint8_t, 4> unsteppableBytes{0x00, '\\', '/', ':'};

bool isUnsteppable(std::uint8_t byte)
{
    return std::find(unsteppableBytes.begin(), unsteppableBytes.end(), byte) != unsteppableBytes.end();
}

std::string steppedByteReason(std::uint8_t last)
{
    if (last == 0xFF) {
        return "its last character is byte FF hex, which has no next value";
    }
    const auto next = static_cast<char>(last + 1);
    return std::string("its last character would step to \"") + next + "\", which a part's name cannot hold";
}

}  // namespace

DiskWaitState detectFloppy(const PathPieces& sourcePieces)
{
    return sourcePieces.drive == "A:" || sourcePieces.drive == "B:" ? DiskWaitState::armed : DiskWaitState::off;
}

std::string& numberedPiece(PathPieces& pieces, bool isSwcFamily)
{
    return isSwcFamily ? pieces.ext : pieces.name;
}

bool stepPiece(std::string& piece, StepDirection direction)
{
    if (piece.empty()) {
        return false;
    }
    const auto last = static_cast<std::uint8_t>(piece.back());
    // The sum is cut back to a byte, so FF hex steps forward to 00 and is refused. A name ending
    // in "1" goes to "2", but "9" (39 hex) would go to ":" (3A hex) and is refused too.
    const auto stepped = static_cast<std::uint8_t>(direction == StepDirection::forward ? last + 1 : last - 1);
    if (isUnsteppable(stepped)) {
        return false;
    }
    piece.back() = static_cast<char>(stepped);
    return true;
}

Failure unsteppableName(const std::string& current, const std::string& piece)
{
    std::string reason = piece.empty() ? "the part of the name that numbers the parts is empty"
                                       : steppedByteReason(static_cast<std::uint8_t>(piece.back()));
    return refusal("Cannot name the part after " + typedSpelling(current), std::move(reason));
}

PromptOutcome promptForDisk(OperationWindow& window, const std::string& partName, DiskWaitState& diskWaitState,
                            std::int16_t& promptCount)
{
    askForDisk(window, partName);
    // Only a prompt entered as retrying counts; any other starts again at 0. One armed prompt and
    // three retrying ones count 0, 1, 2, 3, and the last gives up.
    if (diskWaitState == DiskWaitState::retrying) {
        ++promptCount;
    } else {
        promptCount = 0;
    }
    diskWaitState = DiskWaitState::armed;
    return promptCount == promptLimit ? PromptOutcome::giveUp : PromptOutcome::tryAgain;
}

}  // namespace ctlx
