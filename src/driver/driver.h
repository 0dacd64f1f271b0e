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
#include "driver/command_words.h"
#include "driver/file_set.h"
#include "console/console.h"
#include "joinsplit/joinsplit.h"
#include "platform/files.h"

namespace ctlx {

constexpr std::uint32_t memoryBaseExtra = 55296;
constexpr std::uint32_t memoryNeeded = 204800;
// The memory check's answer, also when an allocation of the system fails anywhere in the run.
constexpr const char* memoryShortText = "Sorry,I can't Execute !!\n\rBecause I need Memory at least 200 K !!\n";

struct RunState {
    int argCount = 0;               // the program's own name counted
    std::vector<std::string> args;  // upper-cased in place at the start
    const CommandWord* command = nullptr;  // none: the first word is the source's name
    bool oneNameForm = false;       // the report, or a new card name: one source, no target
    FileHandle source;
    FileHandle target;
    FileHandle work;
    FileSet files;  // owns every file the run reads and writes
    std::string sourcePath;
    std::span<std::uint8_t> copyBuffer;
    std::span<std::uint8_t> screenSave;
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

// Runs the program on its command line and returns the exit status: 0 when the job asked for was
// done, 1 when it was not (a refusal or a failure, said on screen or on the error stream), 2 when
// the command line was not understood.
int runCtlx(int argc, char** argv);

constexpr int statusDone = 0;
constexpr int statusNotDone = 1;
constexpr int statusNotUnderstood = 2;

// The card-name editor: asks below the command line and reads the new name key by key. Under
// NameKeys::printable only bytes 20h..7Eh are taken; under NameKeys::anyByte every byte but Enter and
// zero. The name is complete at Enter or at its 21st byte (from a pipe the rest of that line, up
// to its line feed, is then dropped); standard input that ends or fails before that gives a
// failure and no name.
struct CardNameInput {
    std::array<std::uint8_t, 22> name{};  // 21 name bytes and a terminating zero
    IoStatus status;
};
CardNameInput readNewCardName(NameKeys keys);

// The opens of the file set. Each reports failure to the caller, which decides the screen and the
// exit; the message is the error report's text (the file, then the system's text).
enum class OpenFailure { none, source, target };
struct OpenOutcome {
    OpenFailure failure = OpenFailure::none;
    std::string message;
};

// The source word resolved: wildcards, "*" and "." find the first ordinary file; a name that
// matches nothing stays as typed, so that the open that follows reports it.
std::string resolveSourceName(const std::string& word);

// The same-name check: the same text, or two spellings of one existing file.
bool targetIsSource(const std::string& sourcePath, const std::string& target);

OpenOutcome openForSplit(RunState& run);
OpenOutcome openForJoin(RunState& run);
OpenOutcome openForConvert(RunState& run);
// The report opens its source for reading only; /N and /M for reading and writing.
OpenOutcome openOneNameSource(RunState& run);

// Name pieces of source and target.
void splitRunNames(RunState& run);

}  // namespace ctlx
