// joinsplit/join_state.h: the join as it goes, shared by the rooms of the join: join.cpp walks a
// family's parts in turn, join_parts.cpp takes one part in and ends the join. Inside the join only;
// the rest of the program sees joinImage and its JoinResult (joinsplit.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "joinsplit/joinsplit.h"

namespace ctlx::joining {

// The join as it goes: what it was given, and its own state, which only the result it returns
// tells the caller.
struct JoinState {
    explicit JoinState(JoinJob& job)
        : source(job.source),
          work(job.work),
          layout(job.layout),
          cartridge(job.cartridge),
          sourcePieces(job.sourcePieces),
          files(job.files),
          targetName(job.targetName),
          copyBuffer(job.copyBuffer),
          window(job.window),
          joinRequested(job.joinRequested),
          diskWaitState(job.diskWaitState)
    {
    }
    FileHandle& source;
    FileHandle& work;
    ImageLayout layout;  // the first part's, then measured again on the work file
    const CartridgeInfo& cartridge;
    PathPieces sourcePieces;  // stepped part by part
    RunFiles& files;
    const std::string& targetName;
    std::span<std::uint8_t> copyBuffer;
    OperationWindow& window;
    bool joinRequested;
    DiskWaitState diskWaitState;
    bool joinFinished = false;
    bool joinIncomplete = false;
    bool workCreated = false;
    std::span<std::uint8_t> lastPartHeader{};  // from the heap, headerLength bytes
    std::int64_t joinedSize = 0;               // bytes in the work file so far
    std::int64_t joinedData = 0;               // of them, image data (no copier header)
    std::vector<std::string> joinedNames{};
    // MGD family: a part shorter than the first, which only the last part may be.
    std::string shortPart{};
    std::string partName{};
    std::int16_t promptCount = 0;
    int promptsShown = 0;
};

// The steps on parts and the ends of a join (join_parts.cpp).
Status abandonJoin(JoinState& job, Status failure);
Status probePart(FileHandle& probe, const std::string& partName);
Status openJoin(JoinState& job);
Status createWorkFile(JoinState& job);
Status copyFirstPart(JoinState& job);
Status checkFirstPart(JoinState& job);
Status partOpenFailure(JoinState& job, Status opened);
Status copyLaterPart(JoinState& job, std::int32_t baseOffset);
Status refuseJoin(JoinState& job, Status refused);
Status endJoinLoop(JoinState& job, Status failure);
Status finishJoin(JoinState& job);
Status giveUpJoin(JoinState& job);

}  // namespace ctlx::joining
