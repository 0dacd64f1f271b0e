// driver: the record of one run and the run itself, step by step: memory check, buffers, command
// line, file names and the file set, the card-name editor, the window, the hand-over to analysis
// and to the operation of the command's row, which commits what it wrote, and the one end of every
// run. Everything else sits below it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "console/console.h"
#include "driver/command_words.h"
#include "driver/run_end.h"
#include "driver/run_files.h"
#include "joinsplit/joinsplit.h"
#include "platform/files.h"
#include "platform/path_pieces.h"

namespace ctlx {

constexpr std::uint32_t memoryBaseExtra = 55296;
constexpr std::uint32_t memoryNeeded = 204800;

// The record of one run. What the run does is its command's row alone: the steps ask it, and what
// an operation comes to is its return, never a flag of the record.
struct RunState {
    std::vector<std::string> args;         // the program's own name first; upper-cased in place at the start
    std::vector<std::string> typedWords;   // the words after the name as typed, any "--" included, for messages
    const CommandWord* command = nullptr;  // none: the first word is the source's name, for the report
    FileHandle source;                     // the image named on the command line (of a set, its first part)
    FileHandle target;
    FileHandle work;  // the join's work file: once joined, the image that /J commits and /C converts
    FileSet files;    // owns every file the run reads and writes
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
    std::int16_t splitMbit = 0;
    Language language = Language::english;
    bool slideDone = false;  // from the slide on, early exits restore the starting screen
};

// Runs the program on its command line and returns the exit status: 0 when the job asked for was
// done, 1 when it was not (a refusal or a failure, said on screen or on the error stream), 2 when
// the command line was not understood.
int runCtlx(int argc, char** argv);

// The one end of every run, whichever step ended it (none: the run went through): the screen as
// the end asks, its text, every file the run made and did not commit removed. The exit status.
int finishRun(RunState& run, const std::optional<RunEnd>& end);

// The run's command is the given one (a report has none).
bool commandIs(const RunState& run, Command command);
// The run reads a new card name and writes it into its source (/N, /M).
bool readsNewCardName(const RunState& run);

// The report or a new card name: one source, no target.
bool takesOneName(const RunState& run);

// The card-name editor: asks below the command line and reads the new name key by key. Under
// NameKeys::printable only bytes 20h..7Eh are taken; under NameKeys::anyByte every byte but Enter and
// zero. The name is complete at Enter or at its 21st byte (from a pipe the rest of that line, up
// to its line feed, is then dropped); standard input that ends or fails before that gives a
// failure and no name.
struct CardNameInput {
    std::array<std::uint8_t, 22> name{};  // 21 name bytes and a terminating zero
    Status status;
};
CardNameInput readNewCardName(NameKeys keys);

// The opens of the file set. Each reports failure to the caller, which decides the screen and the
// exit; the message is the error report's text (the file, then the system's text).

// The source word resolved: wildcards, "*" and "." find the first ordinary file; a name that
// matches nothing stays as typed, so that the open that follows reports it.
std::string resolveSourceName(const std::string& word);

// The same-name check: the same text, or two spellings of one existing file.
bool targetIsSource(const std::string& sourcePath, const std::string& target);

// /C, /J and /S open through their command's row (command_words.h).
// The report opens its source for reading only; /N and /M for reading and writing.
Status openOneNameSource(RunState& run);

// The outputs of a /J run, once its join has an outcome: joined, the joined image finished (the
// SWC family's copier header) and committed onto the target; otherwise the work file, if there is
// one, removed, so that an old target stays byte for byte.
Status commitJoinedImage(FileHandle& work, RunFiles& files, const JoinResult& joined, const CartridgeInfo& cartridge);

// Name pieces of source and target.
void splitRunNames(RunState& run);

}  // namespace ctlx
