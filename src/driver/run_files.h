// driver/run_files: the one owner of every file a run touches. It knows each input (the source, each
// part of a set as the join finds it) and each output (the target, each split part, the join's work
// file), makes every output under a fresh name of its own beside the name it is meant for, and
// alone renames it onto that name when it is complete or removes it when it is not; the parts of a
// split are held until the last is complete and renamed together. An interrupt removes whatever it
// is still writing or holding.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "joinsplit/joinsplit.h"
#include "platform/files.h"

namespace ctlx {

// Own files are CTLXn.TMP, n the first number free in the directory whose name is none the run
// uses (nor a part stepped from one).
constexpr const char* ownFilePrefix = "CTLX";
constexpr const char* ownFileSuffix = ".TMP";
constexpr int ownFileAttempts = 1000;

class FileSet final : public RunFiles {
public:
    // An input opened by the driver (the source), identified by its device and inode.
    Status addInput(const FileHandle& input);
    // A name the run will replace when it commits (the target): no part it reads may be that file.
    void addReplacedName(const std::string& name);

    Status createOutput(FileHandle& file, const std::string& besideName, const std::string& finalName) override;
    Status commitOutput(FileHandle& file) override;
    Status discardOutput(FileHandle& file) override;
    Status holdOutput(FileHandle& file) override;
    Status commitHeldOutputs() override;
    Status admitOutputName(const std::string& finalName) override;
    Status admitInput(const FileHandle& input) override;
    bool isKnownInput(const FileHandle& input) override;

    // The end of the run: every output not committed is removed. A failure is reported; the files
    // that could be removed are gone.
    Status discardAll();

    // A file made and removed again in the directory of the name: the split's early check that
    // its parts can be made there.
    Status probeDirectoryOf(const std::string& name);

    // What is being written now, by own name (tests and messages).
    std::vector<std::string> liveOutputNames() const;

    // The files of a run's own that an earlier run left in a directory this run writes in, one
    // line each, for standard error at the end.
    const std::vector<std::string>& leftoverNotices() const { return leftoverNotices_; }

private:
    struct Output {
        std::string ownName;    // the DOS name it was made under, for messages
        FreshFile made;         // where it is and what it is: renamed and removed as that file
        std::string finalName;  // the user's name it becomes; empty for a file only the run reads
        HostName finalHost;     // that name as the run found it when the output was made
        int descriptor = -1;    // while it is open
        int cleanupSlot = -1;
        bool live = true;
        bool held = false;  // complete and closed, waiting for the others of its set
    };
    Output* outputOf(const FileHandle& file);
    Status removeOutput(Output& output);
    Status closeComplete(FileHandle& file, Output& output);
    void noteName(const std::string& name);
    bool isNameOfTheRun(const std::string& ownFile) const;

    std::vector<FileIdentity> inputs_;
    std::vector<std::string> namesOfTheRun_;  // every name the run reads or writes, as held
    std::vector<std::string> replacedNames_;
    std::vector<Output> outputs_;
    std::vector<std::string> directoriesLooked_;  // host paths of the directories written in
    std::vector<std::string> leftoverNotices_;
    void noteFilesLeftBeside(const std::string& besideName, const std::string& besidePath);
};

// The message of every refusal of a file that would be both read and written.
constexpr const char* sameFileMessage = "TargetFileName is THE SAME with SourceFileName !!";
// That refusal, whichever file it is found at.
Status sameFileRefusal();

}  // namespace ctlx
