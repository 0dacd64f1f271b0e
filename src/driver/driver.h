// driver: the record of one run and the run itself, step by step: memory check, buffers, command
// line, file names and the file set, the card-name editor, the window, the hand-over to analysis
// and the operations, the closing summary and every early exit. Everything else sits below it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "console/console.h"
#include "joinsplit/joinsplit.h"
#include "platform/files.h"

namespace ctlx {

constexpr std::uint32_t memoryBaseExtra = 55296;
constexpr std::uint32_t memoryNeeded = 204800;

struct RunState {
    int argCount = 0;
    std::vector<std::string> args;  // upper-cased in place at the start
    FileHandle source;
    FileHandle target;
    FileHandle work;
    std::string sourcePath;
    std::string workPath;
    std::string targetTempPath;  // a conversion writes here and renames onto args[3] when complete
    std::span<std::uint8_t> copyBuffer;
    std::array<std::span<std::uint8_t>, 3> streamBuffers;
    std::span<std::uint8_t> screenSave;
    std::span<std::uint8_t> modeTextBuffer;
    std::span<std::uint8_t> workPathBuffer;
    std::span<std::uint8_t> sourcePathBuffer;
    std::span<std::uint8_t> newCardName;  // 22 bytes once the editor ran
    PathPieces sourcePieces;
    PathPieces targetPieces;
    ImageLayout layout;
    CartridgeInfo cartridge;
    std::uint32_t memoryBase = 0;
    int startRow = 1;
    bool splitRequested = false;
    std::int16_t splitMbit = 0;
    bool joinRequested = false;
    bool convertRequested = false;
    bool forceConvert = false;
    bool cardNameMode = false;
    Language language = Language::english;
    DiskWaitState diskWaitState = DiskWaitState::off;
    bool slideDone = false;  // from the slide on, early exits restore the starting screen
};

// Runs the program on its command line and returns the exit status (the early exits end the
// program themselves through endProgram).
int runCtlx(int argc, char** argv);

// The card-name editor: asks below the command line and reads the new name key by key. Under
// NameKeys::printable only bytes 20h..7Eh are taken; under NameKeys::anyByte every byte but Enter and
// zero. Returns 21 name bytes and a terminating zero.
enum class NameKeys { printable, anyByte };
std::array<std::uint8_t, 22> readNewCardName(NameKeys keys);

// The file set. Each open reports failure to the caller, which decides the screen and the exit.
enum class OpenFailure { none, source, target };

// The source word resolved: wildcards, "*" and "." find the first ordinary file; a name that
// matches nothing stays as typed, so that the open that follows reports it.
std::string resolveSourceName(const std::string& word);

// The same-name check: the same text, or two spellings of one existing file.
bool targetIsSource(const std::string& sourcePath, const std::string& target);

OpenFailure openForSplit(RunState& run);
OpenFailure openForJoin(RunState& run);
OpenFailure openForConvert(RunState& run);
bool openOneNameSource(RunState& run);

// Name pieces of source and target, and the work path in the target's directory. The one-name
// forms have no target, so no work path is formed for them and no file is deleted at the end.
void splitRunNames(RunState& run);

// A conversion's output becomes the target only when it is complete.
bool commitTarget(RunState& run);
void discardTemporaryTarget(RunState& run);

}  // namespace ctlx
