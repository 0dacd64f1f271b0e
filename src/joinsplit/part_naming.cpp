#include "joinsplit/joinsplit.h"

#include <algorithm>
#include <array>

#include "platform/keyboard.h"
#include "platform/screen.h"

namespace ctlx {
namespace {

// Text on the progress row starts inside the frame's left border.
constexpr int progressColumn = 3;
// A list item must end before the frame's right border in column 65.
constexpr int listItemLastColumn = 64;
// Past this column a skip notice would run into the frame; it goes on the row below instead.
constexpr int skipNoticeLastColumn = 30;
// Prompts of one missing name: the count that ends the asking.
constexpr std::int16_t promptLimit = 3;
constexpr int skipNoticeSeconds = 3;

constexpr MessagePair diskPromptText{
    "File [%-16s] Not Found ! Change Disk !! Hit a Key !",
    // 檔案 [%-16s] 找不到 !! 換磁片 !! 按任意鍵繼續 !!
    "\xC0\xC9\xAE\xD7 [%-16s] \xA7\xE4\xA4\xA3\xA8\xEC !! \xB4\xAB\xBA\xCF\xA4\xF9 !! "
    "\xAB\xF6\xA5\xF4\xB7N\xC1\xE4\xC4~\xC4\xF2 !!",
    50,
};

constexpr MessagePair skipNoticeText{
    "--->Skipping [%s] File not Found !!",
    // --->跳過 [%s] 檔案找不到 !!
    "--->\xB8\xF5\xB9L [%s] \xC0\xC9\xAE\xD7\xA7\xE4\xA4\xA3\xA8\xEC !!",
    50,
};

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

int nameColumns(const std::string& name)
{
    return static_cast<int>(name.size());
}

}  // namespace

DiskWaitState detectFloppy(const PathPieces& sourcePieces)
{
    return sourcePieces.drive == "A:" || sourcePieces.drive == "B:" ? DiskWaitState::armed : DiskWaitState::off;
}

bool stepPiece(std::string& piece, StepDirection direction)
{
    if (piece.empty()) {
        return false;
    }
    const auto last = static_cast<std::uint8_t>(piece.back());
    const auto stepped = static_cast<std::uint8_t>(direction == StepDirection::forward ? last + 1 : last - 1);
    if (isUnsteppable(stepped)) {
        return false;
    }
    piece.back() = static_cast<char>(stepped);
    return true;
}

std::string buildPartName(const PathPieces& pieces)
{
    return pieces.drive + pieces.dir + pieces.name + pieces.ext;
}

std::string unsteppableNameMessage(const std::string& current, const std::string& piece)
{
    const std::string reason = piece.empty() ? "the part of the name that numbers the parts is empty"
                                             : steppedByteReason(static_cast<std::uint8_t>(piece.back()));
    return "Cannot name the part after " + current + ": " + reason;
}

void resetProgressRow(int progressRow, Language language)
{
    drawSideRow(progressRow, language);
    moveCursor(progressColumn, progressRow);
}

void showListItem(const std::string& partName, int progressRow, int pauseMilliseconds, Language language)
{
    if (cursorColumn() + nameColumns(partName) > listItemLastColumn) {
        resetProgressRow(progressRow, language);
    }
    writeText("+");
    writeGlyphs(partName);
    pauseMs(pauseMilliseconds);
}

PromptOutcome showDiskPrompt(const std::string& partName, int progressRow, DiskWaitState& diskWaitState,
                             std::int16_t& promptCount, Language language)
{
    moveCursor(progressColumn, progressRow);
    showNamedMessage(language, diskPromptText, {partName});
    readKeyNoEcho();
    resetProgressRow(progressRow, language);
    if (diskWaitState == DiskWaitState::retrying) {
        ++promptCount;
    } else {
        promptCount = 0;
    }
    diskWaitState = DiskWaitState::armed;
    return promptCount == promptLimit ? PromptOutcome::giveUp : PromptOutcome::tryAgain;
}

void showSkipNotice(const std::string& partName, int progressRow, Language language)
{
    if (cursorColumn() + nameColumns(partName) > skipNoticeLastColumn) {
        moveCursor(progressColumn, progressRow + 1);
        showNamedMessage(language, skipNoticeText, {partName});
        moveCursor(progressColumn, progressRow);
    } else {
        showNamedMessage(language, skipNoticeText, {partName});
    }
    sleepSeconds(skipNoticeSeconds);
}

}  // namespace ctlx
