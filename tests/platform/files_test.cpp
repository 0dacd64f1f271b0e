/*
 * Exercises the file layer on real files in scratch directories: DOS-style names are looked up
 * without regard to case, and the files found are opened, read, written, measured, reserved,
 * renamed, removed and compared. Small scope objects set up the surroundings of a test, such as a
 * drive letter, the current directory or an empty fault plan, and their destructors put them back
 * in reverse order of declaration. Fault plans and replaced system calls bring about errors and
 * short counts that a healthy disk would not give. The environment, current directory, fault plan,
 * typed spellings and system call table belong to the whole process, so a test that changes one
 * has to restore it before the next test runs. Results are mostly checked with std::filesystem or
 * the helpers, around the layer itself, so that a mistake in the lookup cannot hide itself.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/names.h"
#include "platform/replacement.h"
#include "platform/system_calls.h"
#include "support/fault_plan.h"
#include "support/image_builder.h"
#include "support/pretend_file_system.h"

namespace ctlx {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Maps a drive letter for the length of a test and puts back whatever was there before.
class DriveMapping {
public:
    // The letter is appended as given, so 'C' sets CTLX_DRIVE_C. The directory is a host path, and
    // names such as C:\GAME.SMC are then looked up below it.
    DriveMapping(char letter, const fs::path& directory) : variable_(std::string("CTLX_DRIVE_") + letter)
    {
        // The old value is copied into a string before setenv runs, because the pointer getenv
        // returns may no longer be good once the environment changes.
        if (const char* old = std::getenv(variable_.c_str())) {
            old_ = old;
        }
        ::setenv(variable_.c_str(), directory.c_str(), 1);
    }
    ~DriveMapping()
    {
        // A variable that did not exist before is removed again. Setting it to empty text instead
        // would leave it defined, which is a different state from the one found.
        if (old_) {
            ::setenv(variable_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(variable_.c_str());
        }
    }
    // A copy would run the destructor a second time and could take the mapping away while the test
    // still needs it.
    DriveMapping(const DriveMapping&) = delete;
    DriveMapping& operator=(const DriveMapping&) = delete;

private:
    std::string variable_;
    // Empty means that the variable was not set, as opposed to set to an empty text.
    std::optional<std::string> old_;
};

// The opposite of DriveMapping: takes a letter's variable away for the length of a scope, so that
// tests of a missing drive hold even where the user's environment maps that letter.
class UnmappedDrive {
public:
    explicit UnmappedDrive(char letter) : variable_(std::string("CTLX_DRIVE_") + letter)
    {
        if (const char* old = std::getenv(variable_.c_str())) {
            old_ = old;
        }
        ::unsetenv(variable_.c_str());
    }
    ~UnmappedDrive()
    {
        // There is nothing to do when the variable was absent at the start, since the constructor
        // then changed nothing.
        if (old_) {
            ::setenv(variable_.c_str(), old_->c_str(), 1);
        }
    }
    UnmappedDrive(const UnmappedDrive&) = delete;
    UnmappedDrive& operator=(const UnmappedDrive&) = delete;

private:
    std::string variable_;
    std::optional<std::string> old_;
};

// Moves the whole process into a directory so that relative names can be tested. The tests declare
// it after their ScratchDir, so it is destroyed first and the process has left the directory by
// the time the ScratchDir goes.
class WorkingDirectory {
public:
    // The member is initialised before the body runs, so old_ holds the directory from before the
    // change.
    explicit WorkingDirectory(const fs::path& directory) : old_(fs::current_path()) { fs::current_path(directory); }
    ~WorkingDirectory() { fs::current_path(old_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    fs::path old_;
};

// Every test starts without a fault plan and leaves none behind.
class NoFaults {
public:
    // Clearing at both ends covers a plan left by earlier code and a test that returns early from
    // a failed ASSERT with its own plan still set.
    NoFaults() { setFaultPlan(std::nullopt); }
    ~NoFaults() { setFaultPlan(std::nullopt); }
};

// Takes the characters alone, without a terminating zero, so the length written to a file equals
// text.size().
std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Takes a host path and goes around the layer's lookup, so the file gets exactly this spelling and
// a test can place names that differ only in case side by side.
void writeText(const fs::path& path, const std::string& text)
{
    testing::writeFile(path, bytesOf(text));
}

std::string readText(const fs::path& path)
{
    const std::vector<std::uint8_t> bytes = testing::readFile(path);
    return {bytes.begin(), bytes.end()};
}

// What went wrong, without the name (the test knows which file it asked about).
std::string textOf(const Status& status)
{
    return failureText(status.failure());
}

// The value, or nothing where the call failed.
template <class T>
std::optional<T> valueOf(const Result<T>& result)
{
    return result ? std::optional<T>(*result) : std::nullopt;
}

// Up to buffer.size() bytes from the offset, as many as the file holds there: the file is measured
// and what it holds there read whole. The count read.
Result<std::int64_t> readUpTo(const FileHandle& file, std::int64_t offset, std::span<std::uint8_t> buffer)
{
    // The size is asked first because readAt treats a short read as a failure. Asking it for no
    // more than the file holds is what makes "up to" possible.
    const Result<std::int64_t> size = measureFile(file);
    if (!size) {
        return size.status();
    }
    // With a file of 100000 bytes, offset 65536 and a buffer of 65536, the count is 34464. At or
    // past the end of the file the difference is zero or negative and the clamp makes it 0, so the
    // read asks for nothing.
    const std::int64_t count = std::clamp<std::int64_t>(*size - offset, 0, static_cast<std::int64_t>(buffer.size()));
    if (Status read = readAt(file, offset, buffer.first(static_cast<std::size_t>(count))); !read) {
        return read;
    }
    return count;
}

// Everything the open file holds from the offset on (up to 4 KiB).
std::string readRest(const FileHandle& file, std::int64_t from = 0)
{
    std::vector<std::uint8_t> buffer(4096);
    const Result<std::int64_t> count = readUpTo(file, from, buffer);
    EXPECT_TRUE(count) << count.status().message();
    // After a failure the count is taken as 0, so the caller gets an empty string and the failure
    // recorded above, and the Result is not dereferenced without a value.
    return {buffer.begin(), buffer.begin() + (count ? *count : 0)};
}

std::string readWholeFile(std::string_view dosName)
{
    FileHandle file;
    const Status opened = openFile(file, dosName, OpenMode::read);
    // EXPECT and not ASSERT, since a fatal assertion needs a function returning void. After a
    // failed open the code runs on with a closed handle, and readRest then reports a second
    // failure and returns empty text.
    EXPECT_TRUE(opened) << dosName << ": " << textOf(opened);
    std::string text = readRest(file);
    letGo(file);
    return text;
}

// Both names lead to one existing file: a name that leads to none is no answer, and so not the same.
bool leadToOneFile(std::string_view first, std::string_view second)
{
    const Result<bool> same = sameFile(first, second);
    return same && *same;
}

// Gives the spellings as they are on disk. Comparing the whole set shows both that a file kept its
// name and that no second file in another case was made beside it.
std::set<std::string> namesIn(const fs::path& directory)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Asks strerror for the expected text, so the comparison does not depend on how the C library
// words an errno.
std::string errorText(int error)
{
    return std::strerror(error);
}

TEST(OpenFile, FindsAnExistingFileWhateverItsCase)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "game.smc", "lower");
    EXPECT_EQ(readWholeFile("C:\\GAME.SMC"), "lower");
    EXPECT_EQ(readWholeFile("C:\\Game.Smc"), "lower");
    // A host path goes through the same lookup as a drive name, so its last component is found in
    // another case too.
    EXPECT_EQ(readWholeFile((scratch.path() / "GAME.SMC").string()), "lower");
    // Reading under three other spellings must leave the single file and its name on disk as they
    // were.
    EXPECT_EQ(namesIn(scratch.path()), std::set<std::string>{"game.smc"});
}

TEST(OpenFile, PrefersTheExactSpellingElseTheFirstInSortedOrder)
{
    struct Case {
        const char* label;
        std::vector<std::string> onDisk;  // each file holds its own name
        const char* asked;
        const char* found;
    };
    // Sorting is by byte value, where capitals come before small letters. Asked for GAME.SMC among
    // game.smc and Game.smc, the lookup takes Game.smc, as 'G' is 71 and 'g' is 103. In the last
    // row the first letters are equal and the second decides: 'A' is 65 and 'a' is 97, so gAME.SMC
    // wins.
    const std::vector<Case> cases = {
        {"exact match among others", {"Game.smc", "GAME.SMC", "game.smc"}, "GAME.SMC", "GAME.SMC"},
        {"exact lower-case match", {"GAME.SMC", "game.smc"}, "game.smc", "game.smc"},
        {"no exact match: sorted first", {"game.smc", "Game.smc"}, "GAME.SMC", "Game.smc"},
        {"sorted by bytes, capitals first", {"gaME.smc", "gAME.SMC"}, "GAME.SMC", "gAME.SMC"},
    };
    NoFaults noFaults;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new directory for each row, since a file left from an earlier row could be the exact
        // match or sort first in a later one.
        ScratchDir scratch;
        DriveMapping drive('C', scratch.path());
        for (const std::string& name : c.onDisk) {
            writeText(scratch / name, name);
        }
        EXPECT_EQ(readWholeFile(std::string("C:\\") + c.asked), c.found);
        // hostPath has to arrive at the same file as openFile, or a path shown or used elsewhere
        // would point at a different case twin.
        EXPECT_EQ(hostPath(std::string("C:\\") + c.asked), (scratch.path() / c.found).string());
    }
}

TEST(OpenFile, FindsDirectoriesWhateverTheirCase)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    fs::create_directories(scratch / "Roms" / "saves");
    writeText(scratch / "Roms" / "saves" / "Game.Smc", "deep");
    WorkingDirectory cwd(scratch.path());
    EXPECT_EQ(readWholeFile("C:\\ROMS\\SAVES\\GAME.SMC"), "deep");
    EXPECT_EQ(readWholeFile("ROMS\\SAVES\\GAME.SMC"), "deep");
    EXPECT_EQ(readWholeFile("roms/SAVES/game.smc"), "deep");
    // A relative name stays relative in the result. The backslashes become slashes and each
    // component takes its spelling from the disk.
    EXPECT_EQ(hostPath("roms\\SAVES\\game.smc"), "Roms/saves/Game.Smc");
}

TEST(OpenFile, CreatesANewFileUnderTheGivenSpelling)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    fs::create_directory(scratch / "roms");
    FileHandle file;
    const Status opened = openFile(file, "C:\\ROMS\\NEW.SMC", OpenMode::createWrite);
    ASSERT_TRUE(opened) << textOf(opened);
    EXPECT_TRUE(writeAt(file, 0, bytesOf("fresh")));
    EXPECT_TRUE(closeFile(file));
    // The folder is found as roms although ROMS was asked, while the file, which has no twin on
    // disk, is made with the capitals given.
    EXPECT_EQ(namesIn(scratch / "roms"), std::set<std::string>{"NEW.SMC"});
    EXPECT_EQ(readText(scratch / "roms" / "NEW.SMC"), "fresh");
    // Closing the handle leaves its name in place, in the form the caller asked for.
    EXPECT_EQ(file.name, "C:\\ROMS\\NEW.SMC");
}

TEST(OpenFile, TruncatesTheExistingFileOfAnotherCase)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "game.smc", "a long old content");
    FileHandle file;
    const Status opened = openFile(file, "C:\\GAME.SMC", OpenMode::createReadWrite);
    ASSERT_TRUE(opened) << textOf(opened);
    EXPECT_TRUE(writeAt(file, 0, bytesOf("new")));
    // This shows the truncation: had the old content been kept, the three bytes would have been
    // laid over it and the rest of the file would read "newong old content".
    EXPECT_EQ(readRest(file), "new");
    letGo(file);
    EXPECT_EQ(namesIn(scratch.path()), std::set<std::string>{"game.smc"});
}

TEST(OpenFile, MapsADriveLetterToItsDirectory)
{
    NoFaults noFaults;
    ScratchDir scratch;
    fs::create_directory(scratch / "floppy");
    writeText(scratch / "floppy" / "GAME.1", "part one");
    DriveMapping drive('A', scratch / "floppy");
    // The separator after the colon may be a backslash, a slash, doubled or absent. "A:GAME.1" is
    // taken from the mapped directory itself, as this layer keeps no current directory per drive
    // in these cases.
    for (const char* name : {"A:GAME.1", "A:\\GAME.1", "A:/GAME.1", "a:game.1", "A:\\\\GAME.1"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readWholeFile(name), "part one");
        EXPECT_TRUE(fileExists(name));
    }
    EXPECT_EQ(hostPath("A:GAME.1"), (scratch / "floppy" / "GAME.1").string());
    // A bare drive gives the mapped directory without a slash added at its end.
    EXPECT_EQ(hostPath("A:"), (scratch / "floppy").string());
}

TEST(OpenFile, FailsOnADriveWithoutAMapping)
{
    NoFaults noFaults;
    ScratchDir scratch;
    // The current directory is empty and is checked at the end. A colon and a backslash are legal
    // in a POSIX file name, so a name whose drive was not recognised could otherwise be created
    // here literally.
    WorkingDirectory cwd(scratch.path());
    UnmappedDrive drive('Q');
    // The two creating modes matter most here: they too must fail with ENOENT rather than make a
    // file somewhere else.
    for (OpenMode mode : {OpenMode::read, OpenMode::createWrite, OpenMode::readWrite, OpenMode::createReadWrite}) {
        SCOPED_TRACE(static_cast<int>(mode));
        FileHandle file;
        const Status opened = openFile(file, "Q:\\GAME.SMC", mode);
        EXPECT_FALSE(opened);
        EXPECT_FALSE(isOpen(file));
        EXPECT_EQ(textOf(opened), errorText(ENOENT));
    }
    FileHandle file;
    const Status made = createFresh(file, "Q:CTLX0.TMP");
    EXPECT_FALSE(made);
    EXPECT_EQ(textOf(made), errorText(ENOENT));
    EXPECT_FALSE(fileExists("Q:\\GAME.SMC"));
    // hostPath has no Status to return, so an empty string is its answer for a drive that leads
    // nowhere.
    EXPECT_EQ(hostPath("Q:\\GAME.SMC"), "");
    EXPECT_TRUE(namesIn(scratch.path()).empty());
}

TEST(OpenFile, FailsOnAnEmptyOrMissingName)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    FileHandle file;
    const Status empty = openFile(file, "", OpenMode::read);
    EXPECT_FALSE(empty);
    EXPECT_EQ(textOf(empty), errorText(ENOENT));
    const Status missing = openFile(file, "C:\\MISSING.SMC", OpenMode::read);
    EXPECT_FALSE(missing);
    EXPECT_EQ(textOf(missing), errorText(ENOENT));
    // readWrite opens what is there and does not create, unlike the two create modes.
    const Status missingForWriting = openFile(file, "C:\\MISSING.SMC", OpenMode::readWrite);
    EXPECT_FALSE(missingForWriting);
    EXPECT_EQ(textOf(missingForWriting), errorText(ENOENT));
    // A create mode makes the file but not the folders leading to it, so a missing folder is
    // ENOENT. The empty directory listing at the end confirms that nothing was made on the way.
    const Status noDirectory = openFile(file, "C:\\NODIR\\NEW.SMC", OpenMode::createWrite);
    EXPECT_FALSE(noDirectory);
    EXPECT_EQ(textOf(noDirectory), errorText(ENOENT));
    EXPECT_TRUE(namesIn(scratch.path()).empty());
}

TEST(OpenFile, AcceptsBothSeparatorsAndDotComponents)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    fs::create_directories(scratch / "roms" / "sub");
    writeText(scratch / "roms" / "game.smc", "both");
    // Starting two levels down lets the relative names climb: "..\GAME.SMC" from roms/sub leads to
    // roms/game.smc, the same file the drive names reach.
    WorkingDirectory cwd(scratch / "roms" / "sub");
    for (const char* name : {"C:\\ROMS\\GAME.SMC", "C:/ROMS/GAME.SMC", "C:\\ROMS/GAME.SMC", "C:/ROMS\\GAME.SMC",
                             "C:\\ROMS\\.\\SUB\\..\\GAME.SMC", "..\\GAME.SMC", "../game.smc", ".\\..\\GAME.SMC"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readWholeFile(name), "both");
    }
}

TEST(OpenFile, RefusesADirectoryInEveryMode)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    fs::create_directory(scratch / "roms");
    writeText(scratch / "roms" / "game.smc", "kept");
    for (OpenMode mode : {OpenMode::read, OpenMode::createWrite, OpenMode::readWrite, OpenMode::createReadWrite}) {
        // The plain name, one with a separator at its end and one ending in a dot component all
        // lead to the directory itself, and all give the same refusal.
        for (const char* name : {"C:\\ROMS", "C:\\roms\\", "C:\\ROMS\\."}) {
            SCOPED_TRACE(std::string(name) + " mode " + std::to_string(static_cast<int>(mode)));
            FileHandle file;
            const Status opened = openFile(file, name, mode);
            EXPECT_FALSE(opened);
            EXPECT_FALSE(isOpen(file));
            EXPECT_EQ(textOf(opened), "Is a directory");
        }
    }
    EXPECT_TRUE(fs::is_directory(scratch / "roms"));
    // The create modes must not have made a file called ROMS beside the folder roms either.
    EXPECT_EQ(namesIn(scratch.path()), std::set<std::string>{"roms"});
    EXPECT_EQ(namesIn(scratch / "roms"), std::set<std::string>{"game.smc"});
    EXPECT_EQ(readText(scratch / "roms" / "game.smc"), "kept");
}

TEST(OpenFile, ReusesTheHandleForTheNextFile)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "ONE", "first");
    writeText(scratch / "TWO", "second");
    FileHandle file;
    ASSERT_TRUE(openFile(file, "C:\\ONE", OpenMode::read));
    // The handle is still open on ONE when it is passed in again. The caller need not close it
    // first.
    ASSERT_TRUE(openFile(file, "C:\\TWO", OpenMode::read));
    EXPECT_EQ(file.name, "C:\\TWO");
    EXPECT_EQ(readRest(file), "second");
    // The failed open also ends the earlier one: the handle is closed and no longer reads TWO, so
    // a caller cannot go on with the wrong file by mistake.
    EXPECT_FALSE(openFile(file, "C:\\THREE", OpenMode::read));
    EXPECT_FALSE(isOpen(file));
    EXPECT_EQ(file.name, "C:\\THREE");  // the name for the error report
    // Closing a handle that is not open counts as success, so clean-up code can close without
    // asking.
    EXPECT_TRUE(closeFile(file));
}

TEST(CreateFresh, MakesAnEmptyFileOpenForReadingAndWriting)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    FileHandle file;
    const Status made = createFresh(file, "C:\\CTLX0.TMP");
    ASSERT_TRUE(made) << textOf(made);
    EXPECT_EQ(valueOf(measureFile(file)), 0);
    EXPECT_TRUE(writeAt(file, 0, bytesOf("joined")));
    EXPECT_EQ(readRest(file), "joined");  // open for reading as well
    letGo(file);
    EXPECT_EQ(readText(scratch / "CTLX0.TMP"), "joined");
}

// Nothing that is there under the name, in any case and of any kind, is replaced, removed or
// followed: the caller takes the next name.
TEST(CreateFresh, LeavesEveryExistingEntryOfTheNameAlone)
{
    struct Case {
        const char* label;
        // A plain function pointer is enough, because the lambdas in the table capture nothing and
        // get the directory as an argument.
        void (*plant)(const fs::path& dir);
        const char* name;
    };
    const std::vector<Case> cases{
        {"a file of that name", [](const fs::path& d) { writeText(d / "brenwick.sfc", "mine"); }, "C:\\brenwick.sfc"},
        {"a file of another case", [](const fs::path& d) { writeText(d / "BRENWICK.SFC", "mine"); },
         "C:\\brenwick.sfc"},
        {"a link to a file",
         [](const fs::path& d) {
             writeText(d / "victim", "precious");
             fs::create_symlink(d / "victim", d / "CTLX0.TMP");
         },
         "C:\\CTLX0.TMP"},
        {"a dangling link", [](const fs::path& d) { fs::create_symlink(d / "nowhere", d / "CTLX0.TMP"); },
         "C:\\CTLX0.TMP"},
        {"a directory", [](const fs::path& d) { fs::create_directory(d / "CTLX0.TMP"); }, "C:\\CTLX0.TMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NoFaults noFaults;
        ScratchDir scratch;
        DriveMapping drive('C', scratch.path());
        c.plant(scratch.path());
        // Taken after planting, so the comparison below catches an entry that was added, removed
        // or renamed by the failed call.
        const auto before = namesIn(scratch.path());
        FileHandle file;
        const Status made = createFresh(file, c.name);
        EXPECT_FALSE(made);
        // The answer is EEXIST for a file, a twin in another case, a link, a dangling link and a
        // directory alike, so a caller looking for a free name needs to recognise just this one
        // error.
        EXPECT_EQ(textOf(made), errorText(EEXIST));
        EXPECT_FALSE(isOpen(file));
        EXPECT_EQ(namesIn(scratch.path()), before);
        // An open that followed the dangling link would create its target, and the names in the
        // directory would then include "nowhere".
        EXPECT_FALSE(fs::exists(scratch / "nowhere"));
        // Just the row with a link to a file plants a victim; there an open that followed the link
        // could have emptied it.
        if (fs::exists(scratch / "victim")) {
            EXPECT_EQ(readText(scratch / "victim"), "precious");
        }
    }
}

TEST(KeepTypedSpellings, TheSpellingTypedWinsAmongNamesThatDifferInCase)
{
    NoFaults noFaults;
    ScratchDir scratch;
    WorkingDirectory cwd(scratch.path());
    writeText(scratch / "game.smc", "lower");
    writeText(scratch / "GAME.SMC", "upper");
    writeText(scratch / "Game.smc", "mixed");
    struct Case {
        const char* typed;
        const char* found;
    };
    // The last row types a spelling that is not on disk. The lookup then falls back on its usual
    // order, and GAME.SMC wins both as the name asked for and as the first in byte order.
    for (const Case& c : std::vector<Case>{
             {"game.smc", "lower"}, {"Game.smc", "mixed"}, {"GAME.SMC", "upper"}, {"gAmE.sMc", "upper"}}) {
        SCOPED_TRACE(c.typed);
        keepTypedSpellings({c.typed});
        FileHandle file;
        const Status opened = openFile(file, "GAME.SMC", OpenMode::read);  // as the program holds it
        ASSERT_TRUE(opened) << textOf(opened);
        EXPECT_EQ(readRest(file), c.found);
        letGo(file);
    }
    // The spellings last beyond this test, so an empty list takes them away before another test
    // looks up a name.
    keepTypedSpellings({});
}

TEST(IdentityOf, TellsOneFileFromAnotherWhateverItIsCalled)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "GAME.SMC", "a");
    writeText(scratch / "OTHER.SMC", "b");
    // A hard link is a second name for the same file and must give the same identity, while
    // OTHER.SMC is a different file and must not.
    fs::create_hard_link(scratch / "GAME.SMC", scratch / "LINKED.SMC");
    FileHandle file;
    ASSERT_TRUE(openFile(file, "C:\\game.smc", OpenMode::read));
    const auto opened = valueOf(identityOf(file));
    ASSERT_TRUE(opened.has_value());
    // The identity taken from an open handle and the one looked up by name have to be comparable,
    // since a caller may hold one file open and know another by its name alone.
    EXPECT_EQ(valueOf(identityOf("C:\\GAME.SMC")), opened);
    EXPECT_EQ(valueOf(identityOf("C:\\LINKED.SMC")), opened);
    EXPECT_NE(valueOf(identityOf("C:\\OTHER.SMC")), opened);
    const Result<FileIdentity> missing = identityOf("C:\\MISSING.SMC");
    EXPECT_FALSE(missing);
    EXPECT_EQ(textOf(missing.status()), errorText(ENOENT));
    letGo(file);
}

TEST(ReadAt, FailsOnAShortRead)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "SHORT.BIN", "0123456789");
    FileHandle file;
    ASSERT_TRUE(openFile(file, "C:\\SHORT.BIN", OpenMode::read));
    std::vector<std::uint8_t> buffer(16);
    // Sixteen bytes are asked of a file of ten. The system reports no error for reaching the end,
    // it just returns fewer bytes, so the layer itself has to turn the shortage into EIO.
    const Status whole = readAt(file, 0, buffer);
    EXPECT_FALSE(whole);
    EXPECT_EQ(textOf(whole), errorText(EIO));
    // Offset 4 and length 6 end exactly at byte 10, which is the last range that still fits.
    EXPECT_TRUE(readAt(file, 4, std::span(buffer).first(6)));
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 6), "456789");
    // A read of no bytes succeeds at the end of the file, which is what readUpTo relies on when
    // its count comes out as 0.
    EXPECT_TRUE(readAt(file, 10, std::span(buffer).first(0)));  // nothing, at the end
    letGo(file);
}

// A reader of "up to n bytes" measures the file and reads whole what it holds there.
TEST(ReadAt, IsShortOnlyAtTheEndOfTheFile)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    // The size is no multiple of the buffer, so the three reads below give a full 65536 bytes,
    // then the remaining 34464, then 0 at the end.
    const std::vector<std::uint8_t> content(100000, 0x5A);
    testing::writeFile(scratch / "BIG.BIN", content);
    FileHandle file;
    ASSERT_TRUE(openFile(file, "C:\\BIG.BIN", OpenMode::read));
    std::vector<std::uint8_t> buffer(65536);
    EXPECT_EQ(valueOf(readUpTo(file, 0, buffer)), 65536);
    EXPECT_EQ(valueOf(readUpTo(file, 65536, buffer)), 100000 - 65536);
    EXPECT_EQ(valueOf(readUpTo(file, 100000, buffer)), 0);
    letGo(file);
}

TEST(ReadAt, FailsOnAFileNotOpenForReading)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    FileHandle file;
    // createWrite gives a descriptor for writing alone, so the system refuses the read with EBADF.
    ASSERT_TRUE(openFile(file, "C:\\OUT.BIN", OpenMode::createWrite));
    std::vector<std::uint8_t> buffer(8);
    const Status read = readAt(file, 0, buffer);
    EXPECT_FALSE(read);
    EXPECT_EQ(textOf(read), errorText(EBADF));
    letGo(file);
    EXPECT_FALSE(readAt(file, 0, buffer));  // closed
    std::array<FileStretch, 1> stretches{FileStretch{0, buffer}};
    // The form taking stretches has to refuse a closed handle just like the form taking one span.
    EXPECT_FALSE(readAt(file, stretches));
}

TEST(WriteAt, FailsWhenTheDeviceIsFull)
{
    NoFaults noFaults;
    // Writes to /dev/full fail with ENOSPC, which gives a real full-disk error from the system
    // without a fault plan. The test is skipped where the device is absent.
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    // openFile refuses a device, so the test opens it itself.
    FileHandle file{::open("/dev/full", O_WRONLY | O_CLOEXEC), "/dev/full"};
    ASSERT_TRUE(isOpen(file));
    const Status written = writeAt(file, 0, std::vector<std::uint8_t>(4096, 1));
    EXPECT_FALSE(written);
    EXPECT_EQ(textOf(written), errorText(ENOSPC));
    letGo(file);
}

TEST(WriteAt, FailsOnAFileOpenOnlyForReading)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "GAME.SMC", "unchanged");
    FileHandle file;
    ASSERT_TRUE(openFile(file, "C:\\GAME.SMC", OpenMode::read));
    const Status written = writeAt(file, 0, bytesOf("x"));
    EXPECT_FALSE(written);
    EXPECT_EQ(textOf(written), errorText(EBADF));
    letGo(file);
    EXPECT_EQ(readText(scratch / "GAME.SMC"), "unchanged");
}

// Tells whether a directory lies on tmpfs, where reserveSpace behaves differently. A failed
// statfs, and a platform other than Linux, count as not tmpfs.
bool onTmpfs(const fs::path& directory)
{
#ifdef __linux__
    struct statfs info {};
    return ::statfs(directory.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC;
#else
    static_cast<void>(directory);
    return false;
#endif
}

// A source of patterned bytes and a destination that already holds a few, both open.
struct CopyFiles {
    CopyFiles(std::size_t sourceSize, const std::string& destinationStart)
        : drive('C', scratch.path()), content(testing::patternedBytes(sourceSize))
    {
        testing::writeFile(scratch / "SOURCE.BIN", content);
        // A constructor cannot use ASSERT, so a failed open is recorded here and the test goes on
        // with a closed handle.
        EXPECT_TRUE(openFile(source, "C:\\SOURCE.BIN", OpenMode::read));
        EXPECT_TRUE(openFile(destination, "C:\\TARGET.BIN", OpenMode::createReadWrite));
        EXPECT_TRUE(writeAt(destination, 0, bytesOf(destinationStart)));
    }
    // Closes both files in the body, before the members are destroyed, so neither is still open
    // when the scratch directory goes.
    ~CopyFiles()
    {
        letGo(source);
        letGo(destination);
    }
    // Closes the destination and reads it back from the disk around the layer. After this call the
    // handle can no longer be written, so tests call it last.
    std::vector<std::uint8_t> target()
    {
        letGo(destination);
        return testing::readFile(scratch / "TARGET.BIN");
    }
    // Copies the expected part of the source. The range is not checked, so from plus count must
    // not exceed the size the fixture was built with.
    std::vector<std::uint8_t> bytes(std::size_t from, std::size_t count) const
    {
        return {content.begin() + static_cast<std::ptrdiff_t>(from),
                content.begin() + static_cast<std::ptrdiff_t>(from + count)};
    }

    // The order of declaration is the order of construction: the fault plan is cleared before a
    // file is touched, and the scratch directory exists before the drive is mapped to its path.
    // Moving drive above scratch would read a path that is not built yet.
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive;
    std::vector<std::uint8_t> content;
    FileHandle source;
    FileHandle destination;
};

TEST(ReadAt, ReadsAtTheOffsetWhateverWasReadBefore)
{
    CopyFiles files(300000, "");
    std::vector<std::uint8_t> range(200001);
    // A large read at an odd offset comes first, then a small one near the start. If the layer
    // used the descriptor's own position, the second read would be affected by the first.
    const Status read = readAt(files.source, 1001, range);
    ASSERT_TRUE(read) << textOf(read);
    EXPECT_TRUE(range == files.bytes(1001, 200001));
    std::vector<std::uint8_t> next(5);
    ASSERT_TRUE(readAt(files.source, 7, next));
    EXPECT_TRUE(next == files.bytes(7, 5)) << "each read is at its own offset";
}

TEST(ReadAt, ReadsOneStretchIntoItsPartsInTurnAndGoesOnAfterAShortCount)
{
    // Errno 0 cuts the first call short inside the second part: the rest must still arrive.
    CopyFiles files(300000, "");
    // The value -1 stands for a pass without a plan, and 0 for a pass whose first read is cut
    // short.
    for (const int error : {-1, 0}) {
        SCOPED_TRACE(error);
        std::vector<std::uint8_t> first(1000);
        std::vector<std::uint8_t> second(5000);
        std::vector<std::uint8_t> third(7);
        // One stretch of the file, its parts following one another.
        std::array<FileStretch, 3> parts{FileStretch{70000, first}, FileStretch{71000, second},
                                         FileStretch{76000, third}};
        if (error == 0) {
            // The parts are 1000, 5000 and 7 bytes, 6007 in one call. Half of that is about 3003
            // bytes, which fills the first part and stops some 2003 bytes into the second, so the
            // next call has to resume in the middle of a part.
            setFaultPlan(FaultPlan{FileCall::read, 1, 0});
        }
        const Status read = readAt(files.source, parts);
        ASSERT_TRUE(read) << textOf(read);
        setFaultPlan(std::nullopt);
        EXPECT_TRUE(first == files.bytes(70000, 1000));
        EXPECT_TRUE(second == files.bytes(71000, 5000));
        EXPECT_TRUE(third == files.bytes(76000, 7));
    }
}

TEST(ReadAt, ReadsEachStretchIntoItsPlaceAndEveryRunOfTheFileWithOneCall)
{
    // Offsets in the file, lengths, and the reads they take: stretches that follow one another in
    // the file are one read whatever order they are given in; the first read of each case comes up
    // short (errno 0) on the second pass, and the rest must still arrive.
    struct Case {
        const char* label;
        std::vector<std::pair<std::int64_t, std::size_t>> stretches;
        // The expected number of system reads, checked on the pass without a short count.
        int reads;
    };
    // Neighbours are joined where one ends at the next one's offset: 1000 + 10 is 1010, and 1010 +
    // 32768 is 33778, so three stretches take one read. In the interleaved row the four blocks
    // sort to 0, 32768, 65536 and 98304 and touch as well, so they also take one. The stretches
    // that lie apart take a read each, and an empty list takes none.
    const std::vector<Case> cases{
        {"one stretch", {{70000, 5000}}, 1},
        {"three that follow one another", {{1000, 10}, {1010, 32768}, {33778, 7}}, 1},
        {"the same, given in another order", {{33778, 7}, {1000, 10}, {1010, 32768}}, 1},
        {"two runs, interleaved", {{65536, 32768}, {0, 32768}, {98304, 32768}, {32768, 32768}}, 1},
        {"apart", {{200000, 100}, {0, 100}, {100000, 100}}, 3},
        {"none", {}, 0},
    };
    CopyFiles files(300000, "");
    for (const Case& c : cases) {
        for (const int error : {-1, 0}) {
            SCOPED_TRACE(std::string(c.label) + (error == 0 ? ", cut short" : ""));
            std::vector<std::vector<std::uint8_t>> places;
            for (const auto& [offset, length] : c.stretches) {
                // A filler stands in the buffers beforehand, so places a read left out differ from
                // the zeros a fresh vector would have and can show up in the comparison.
                places.emplace_back(length, 0xEE);
            }
            std::vector<FileStretch> stretches;
            for (std::size_t i = 0; i < places.size(); ++i) {
                // A stretch refers to the buffer and does not own it, so places has to stay alive
                // and unchanged in size until the read is done and compared.
                stretches.push_back(FileStretch{c.stretches[i].first, places[i]});
            }
            // An nth of 1 << 30 is not reached, so on the plain pass the plan serves purely as a
            // counter of reads. On the other pass the first read is cut short.
            setFaultPlan(FaultPlan{FileCall::read, error == 0 ? 1 : 1 << 30, 0});
            const Status read = readAt(files.source, stretches);
            EXPECT_TRUE(read) << textOf(read);
            const int reads = faultPlanCallsCounted();
            setFaultPlan(std::nullopt);
            // A read that was cut short needs further calls for the rest, so the count in the
            // table applies just to the pass without a cut.
            if (error != 0) {
                EXPECT_EQ(reads, c.reads);
            }
            for (std::size_t i = 0; i < places.size(); ++i) {
                EXPECT_TRUE(places[i] == files.bytes(c.stretches[i].first, c.stretches[i].second)) << i;
            }
        }
    }
}

TEST(ReadAt, StretchesGiveTheErrnoInTheirOwnFailureAndLeaveAnotherCallsAlone)
{
    // Each call's failure is its own: another thread may be failing a call of its own meanwhile.
    struct Case {
        const char* label;
        std::int64_t offset;
        std::size_t length;
        std::optional<FaultPlan> plan;
        int error;
    };
    // The first row asks for 100 bytes at 299990 in a file of 300000, so 10 bytes are there and
    // the shortage is EIO. The second is refused for its offset, and the third fails through the
    // plan.
    const Case cases[] = {
        {"a file that ends inside the stretch", 299990, 100, std::nullopt, EIO},
        {"an offset before the file", -1, 100, std::nullopt, EINVAL},
        {"a failing read", 0, 100, FaultPlan{FileCall::read, 1, EIO}, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CopyFiles files(300000, "");
        // A negative offset is refused even for an empty span, so the check on the offset does not
        // depend on there being something to read.
        const Status before = readAt(files.source, -5, std::span<std::uint8_t>());  // another failure: EINVAL
        ASSERT_FALSE(before);
        std::vector<std::uint8_t> place(c.length);
        std::array<FileStretch, 1> stretches{FileStretch{c.offset, place}};
        setFaultPlan(c.plan);
        const Status status = readAt(files.source, stretches);
        setFaultPlan(std::nullopt);
        EXPECT_EQ(status.failure().error, c.error);
        // The earlier Status must still say EINVAL after the second call failed, which would not
        // hold if its text were taken from a shared errno when asked.
        EXPECT_EQ(textOf(before), errorText(EINVAL));
        EXPECT_EQ(status.message(), "C:\\SOURCE.BIN: " + errorText(c.error));
        EXPECT_EQ(textOf(status), errorText(c.error));
    }
}

TEST(WriteAt, WritesAtTheOffsetWhateverWasWrittenBefore)
{
    CopyFiles files(100, "HDR");
    const Status placed = writeAt(files.destination, 10, files.bytes(0, 100));
    ASSERT_TRUE(placed) << textOf(placed);
    // The write at 10 came first and this one goes back to 3, so the position of the earlier write
    // must not matter.
    ASSERT_TRUE(writeAt(files.destination, 3, bytesOf("END")));  // after "HDR"
    std::vector<std::uint8_t> expected = bytesOf("HDREND");
    // "HDREND" fills bytes 0 to 5 and the long write began at 10. The four bytes between were not
    // written, and the system gives zeros for such a gap.
    expected.resize(10, 0);
    const std::vector<std::uint8_t> written = files.bytes(0, 100);
    expected.insert(expected.end(), written.begin(), written.end());
    EXPECT_TRUE(files.target() == expected);
}

TEST(ReadAt, AFileEndingInsideTheSpanFailsAsAnInputOutputError)
{
    CopyFiles files(3 * 32768 + 100, "");
    // The file holds 3 * 32768 + 100 = 98404 bytes and 131072 are asked for, so it ends 100 bytes
    // into the last quarter of the span.
    std::vector<std::uint8_t> span(4 * 32768);
    const Status read = readAt(files.source, 0, span);
    EXPECT_FALSE(read);
    EXPECT_EQ(textOf(read), errorText(EIO));
}

TEST(ReadAtAndWriteAt, FailWithTheSystemsTextOnTheWrongAccessOrOffset)
{
    CopyFiles files(65536, "");
    std::vector<std::uint8_t> span(100);
    FileHandle readOnly;
    // A second handle on the source, open for reading alone. The fixture's own handles stay as
    // they are for the checks on offsets below.
    ASSERT_TRUE(openFile(readOnly, "C:\\SOURCE.BIN", OpenMode::read));
    const Status writtenToReadOnly = writeAt(readOnly, 0, span);
    EXPECT_FALSE(writtenToReadOnly);
    EXPECT_EQ(textOf(writtenToReadOnly), errorText(EBADF));
    FileHandle writeOnly;
    ASSERT_TRUE(openFile(writeOnly, "C:\\OTHER.BIN", OpenMode::createWrite));
    const Status readFromWriteOnly = readAt(writeOnly, 0, span);
    EXPECT_FALSE(readFromWriteOnly);
    EXPECT_EQ(textOf(readFromWriteOnly), errorText(EBADF));
    // The handle has the right access here, so the refusal can come from nothing but the offset,
    // and it is EINVAL instead of EBADF.
    const Status readBeforeTheFile = readAt(files.source, -1, span);
    EXPECT_FALSE(readBeforeTheFile);
    EXPECT_EQ(textOf(readBeforeTheFile), errorText(EINVAL));
    const Status writtenBeforeTheFile = writeAt(files.destination, -1, span);
    EXPECT_FALSE(writtenBeforeTheFile);
    EXPECT_EQ(textOf(writtenBeforeTheFile), errorText(EINVAL));
    letGo(readOnly);
    letGo(writeOnly);
    // The refused write at -1 must not have put its bytes at another place in the target.
    EXPECT_TRUE(files.target().empty());
}

TEST(WriteAt, AFullDeviceFailsAsAFullDisk)
{
    NoFaults noFaults;
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    // openFile refuses a device, so the test opens it itself.
    FileHandle full{::open("/dev/full", O_WRONLY | O_CLOEXEC), "/dev/full"};
    ASSERT_TRUE(isOpen(full));
    const std::vector<std::uint8_t> span(100, 1);
    // Even 100 bytes fail here at once. The layer reports the full disk from the write itself, so
    // the error does not wait for the close.
    const Status written = writeAt(full, 0, span);
    EXPECT_FALSE(written);
    EXPECT_EQ(textOf(written), errorText(ENOSPC));
    letGo(full);
}

TEST(ReadAtAndWriteAt, PlannedFaultsFailAndShortCountsGoOnForTheRest)
{
    // errno 0 makes the call's first system call move half of what it asks: the rest must follow.
    struct Case {
        const char* label;
        FileCall call;
        int error;
        bool ok;
    };
    const Case cases[] = {
        {"a failing read", FileCall::read, EIO, false},
        {"a failing write, disk full", FileCall::write, ENOSPC, false},
        {"a short read", FileCall::read, 0, true},
        {"a short write", FileCall::write, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CopyFiles files(200000, "");
        std::vector<std::uint8_t> span(200000);
        // The plan counts calls of its own kind, so in the two write rows the read that comes
        // first passes untouched and the first write is the one hit.
        setFaultPlan(FaultPlan{c.call, 1, c.error});
        Status status = readAt(files.source, 0, span);
        // The write runs only after a good read. In the row with a failing read this keeps the
        // target empty and leaves the read's error in status.
        if (status) {
            status = writeAt(files.destination, 0, span);
        }
        setFaultPlan(std::nullopt);
        EXPECT_EQ(status.ok(), c.ok);
        if (c.ok) {
            // The span started out as zeros, so bytes lost after a short read or a short write
            // would make the target differ from the source.
            EXPECT_TRUE(files.target() == files.content);
        } else {
            EXPECT_EQ(textOf(status), errorText(c.error));
            EXPECT_TRUE(files.target().empty());
        }
    }
}

TEST(ReserveSpace, ReservesWithoutGrowingTheFile)
{
    // A run that fails after the reservation must leave what it wrote and nothing more.
    CopyFiles files(100, "HDR");
    // Asks for 1 MiB from byte 3 on. The file must still be 3 bytes long, because measureFile
    // gives its end as the place of the next piece, and a grown file would push that piece behind
    // a stretch of zeros.
    const Status reserved = reserveSpace(files.destination, 3, 1 << 20);
    ASSERT_TRUE(reserved) << textOf(reserved);
    EXPECT_TRUE(files.target() == bytesOf("HDR"));
}

TEST(ReserveSpace, FailsOnAFullDiskOrAFileNotOpenForWriting)
{
    CopyFiles files(100, "");
    if (!onTmpfs(files.scratch.path())) {  // tmpfs is not asked to reserve at all
        FileHandle readOnly;
        // A reservation changes the file's space on disk, so a handle open for reading is refused
        // with EBADF where the file system is really asked.
        ASSERT_TRUE(openFile(readOnly, "C:\\SOURCE.BIN", OpenMode::read));
        const Status notForWriting = reserveSpace(readOnly, 0, 100);
        EXPECT_FALSE(notForWriting);
        EXPECT_EQ(textOf(notForWriting), errorText(EBADF));
        letGo(readOnly);
    }
    // The plan stands in for fallocate, which a file on tmpfs never asks: the file system says it is
    // another here, so that the reservation is asked wherever the test runs.
#ifdef __linux__
    systemCalls().fstatfs = [](int, struct statfs* info) {
        *info = {};
        // Reporting ext4 makes reserveSpace go on to the reservation, where the plan waits. On a
        // tmpfs answer it would return success and the plan would not be reached.
        info->f_type = EXT4_SUPER_MAGIC;
        return 0;
    };
#endif
    setFaultPlan(FaultPlan{FileCall::reserve, 1, ENOSPC});
    const Status full = reserveSpace(files.destination, 0, 100);
    EXPECT_FALSE(full);
    EXPECT_EQ(textOf(full), errorText(ENOSPC));
    setFaultPlan(std::nullopt);
    restoreSystemCalls();
    // The real system calls are back by now. Where the scratch directory is on tmpfs no
    // reservation is asked, so a bad offset has to be refused before the file system is
    // considered.
    const Status beforeTheFile = reserveSpace(files.destination, -1, 100);
    EXPECT_FALSE(beforeTheFile);
    EXPECT_EQ(textOf(beforeTheFile), errorText(EINVAL));
}

TEST(ReserveSpace, PassesOverTmpfsWithoutAsking)
{
    // Reserving only cost time on tmpfs: even a file open for reading passes there.
    NoFaults noFaults;
    if (!fs::is_directory("/dev/shm") || !onTmpfs("/dev/shm")) {
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    }
    // The file lies outside a ScratchDir, so the process id in its name keeps two runs at the same
    // time apart, and the test removes it by hand at the end.
    const fs::path file = fs::path("/dev/shm") / ("ctlx-reserve-" + std::to_string(::getpid()));
    testing::writeFile(file, bytesOf("HDR"));
    FileHandle readOnly;
    ASSERT_TRUE(openFile(readOnly, file.string(), OpenMode::read));
    // A handle open for reading could not reserve for real, so success here shows that the system
    // was not asked.
    const Status reserved = reserveSpace(readOnly, 0, 1 << 20);
    EXPECT_TRUE(reserved) << textOf(reserved);
    letGo(readOnly);
    fs::remove(file);
}

TEST(ReserveSpace, AFileThatCannotReservePassesSilently)
{
    NoFaults noFaults;
    if (!fs::exists("/dev/null")) {
        GTEST_SKIP() << "no /dev/null on this system";
    }
    // /dev/null is open for writing but has no space to reserve. That the file cannot do it is
    // passed over, as a reservation is a help for the writes that follow and not a condition for
    // them.
    FileHandle device{::open("/dev/null", O_WRONLY | O_CLOEXEC), "/dev/null"};
    ASSERT_TRUE(isOpen(device));
    const Status reserved = reserveSpace(device, 0, 1 << 20);
    EXPECT_TRUE(reserved) << textOf(reserved);
    letGo(device);
}

#ifdef __linux__
TEST(ReserveSpace, AsksEveryFileSystemButTmpfs)
{
    // Only a file system that says it is tmpfs is passed over; one that cannot be told is asked.
    struct Case {
        const char* label;
        long fileSystem;
        bool failing;
        int reservations;
    };
    // The third row would report tmpfs, but the call itself fails, so there is no answer to go by.
    // The reservation is then asked once, as for ext4.
    const Case cases[] = {
        {"tmpfs", TMPFS_MAGIC, false, 0},
        {"ext4", EXT4_SUPER_MAGIC, false, 1},
        {"a file system that cannot be told", TMPFS_MAGIC, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CopyFiles files(100, "");
        testing::pretendFileSystem(c.fileSystem);
        if (c.failing) {
            // The lambda sets errno and returns -1 as the real call does on failure, and leaves
            // the structure it was given unfilled.
            systemCalls().fstatfs = [](int, struct statfs*) {
                errno = EIO;
                return -1;
            };
        }
        // The nth is far out of reach, so the plan lets the reservation through and just counts
        // how often it was asked.
        setFaultPlan(FaultPlan{FileCall::reserve, 1 << 30, EIO});
        const Status reserved = reserveSpace(files.destination, 0, 1 << 20);
        EXPECT_TRUE(reserved) << textOf(reserved);
        EXPECT_EQ(faultPlanCallsCounted(), c.reservations);
        setFaultPlan(std::nullopt);
        // Done within the loop, so the next row starts from the real calls and does not inherit
        // the failing one.
        restoreSystemCalls();
    }
}
#endif

// Where the next piece of a file written piece by piece goes: the end of what it holds.
TEST(MeasureFile, GivesWhereTheNextPieceGoesAndFailsAsASeek)
{
    CopyFiles files(100, "HDR");
    EXPECT_EQ(valueOf(measureFile(files.destination)), 3);
    // Measuring is counted as a seek, so a plan for that kind makes it fail, and the failure must
    // come back in the Result rather than as a size.
    setFaultPlan(FaultPlan{FileCall::seek, 1, EIO});
    const Result<std::int64_t> measured = measureFile(files.destination);
    EXPECT_FALSE(measured);
    EXPECT_EQ(textOf(measured.status()), errorText(EIO));
    setFaultPlan(std::nullopt);
}

TEST(FaultPlan, CountsEveryCallOfItsKindWhenItsNthIsNeverReached)
{
    CopyFiles files(100, "");
    std::vector<std::uint8_t> span(10);
    // Three reads cannot reach the thousandth, so each succeeds and the counter alone is tested.
    // Each of these short reads takes one system call.
    setFaultPlan(FaultPlan{FileCall::read, 1000, EIO});
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(readAt(files.source, i, span));
    }
    EXPECT_EQ(faultPlanCallsCounted(), 3);
    setFaultPlan(std::nullopt);
}

TEST(MeasureFile, MeasuresASparseFileOfMoreThanTwoGiB)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    // The size is 3221225472 + 12345 bytes, more than a signed 32-bit number can hold
    // (2147483647). An offset cut down to 32 bits anywhere in the layer would show up here.
    constexpr std::int64_t size = (std::int64_t{3} << 30) + 12345;
    constexpr std::int64_t farOffset = (std::int64_t{5} << 29) + 7;  // 2.5 GiB and a bit
    writeText(scratch / "HUGE.SMC", "AB");
    // Growing the file this way leaves a hole where no data was written, so on most file systems
    // it takes hardly any disk space.
    fs::resize_file(scratch / "HUGE.SMC", static_cast<std::uintmax_t>(size));
    FileHandle file;
    ASSERT_TRUE(openFile(file, "C:\\HUGE.SMC", OpenMode::readWrite));
    EXPECT_EQ(valueOf(measureFile(file)), size);
    std::vector<std::uint8_t> two(2);
    ASSERT_TRUE(readAt(file, 0, two));  // the start, read as it is after a measure
    EXPECT_EQ(two, bytesOf("AB"));
    ASSERT_TRUE(writeAt(file, farOffset, bytesOf("FAR")));
    std::vector<std::uint8_t> four(4);
    // Starts one byte early: the zero comes from the hole and the letters from the write, which
    // shows that the write landed exactly at farOffset and not beside it.
    ASSERT_TRUE(readAt(file, farOffset - 1, four));
    EXPECT_EQ(four, (std::vector<std::uint8_t>{0, 'F', 'A', 'R'}));
    // The write was inside the file, so its size has not changed.
    EXPECT_EQ(valueOf(measureFile(file)), size);
    letGo(file);
}

TEST(MeasureFile, FailsOnAClosedFile)
{
    NoFaults noFaults;
    FileHandle file;
    const Result<std::int64_t> measured = measureFile(file);
    // Measuring a handle that was not opened fails with EBADF and does not answer 0, which would
    // look like an empty file.
    EXPECT_EQ(valueOf(measured), std::nullopt);
    EXPECT_EQ(textOf(measured.status()), errorText(EBADF));
}

TEST(ReadAt, RefusesANegativeOffset)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "GAME.SMC", "abc");
    FileHandle file;
    ASSERT_TRUE(openFile(file, "C:\\GAME.SMC", OpenMode::read));
    std::vector<std::uint8_t> three(3);
    const Status read = readAt(file, -1, three);
    EXPECT_FALSE(read);
    EXPECT_EQ(textOf(read), errorText(EINVAL));
    // The refused call leaves the handle usable and the file's content readable from the start.
    EXPECT_EQ(readRest(file), "abc");
    letGo(file);
}

TEST(RenameFile, ReplacesAnExistingTarget)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "brenwick.sfc", "joined");
    writeText(scratch / "GAME.SMC", "old target");
    const Status renamed = renameFile("C:\\brenwick.sfc", "C:\\GAME.SMC");
    ASSERT_TRUE(renamed) << textOf(renamed);
    // The working name is gone and the target holds its content: the old target is replaced in one
    // step, without being removed first by the caller.
    EXPECT_EQ(namesIn(scratch.path()), std::set<std::string>{"GAME.SMC"});
    EXPECT_EQ(readText(scratch / "GAME.SMC"), "joined");
}

TEST(RenameFile, ActsOnTheFilesFoundWhateverTheirCase)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    fs::create_directory(scratch / "out");
    writeText(scratch / "Work.Tmp", "new");
    writeText(scratch / "out" / "game.smc", "old");
    const Status renamed = renameFile("C:\\WORK.TMP", "C:\\OUT\\GAME.SMC");
    ASSERT_TRUE(renamed) << textOf(renamed);
    // The replaced file keeps the spelling it had on disk, game.smc, although the rename asked for
    // GAME.SMC. A target that does not exist yet, like FRESH.SWC below, takes the spelling given.
    EXPECT_EQ(namesIn(scratch / "out"), std::set<std::string>{"game.smc"});
    EXPECT_EQ(readText(scratch / "out" / "game.smc"), "new");
    ASSERT_TRUE(renameFile("C:\\OUT\\GAME.SMC", "C:\\OUT\\FRESH.SWC"));
    EXPECT_EQ(namesIn(scratch / "out"), std::set<std::string>{"FRESH.SWC"});
}

TEST(RenameFile, WorksWhileTheFileIsOpen)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    FileHandle work;
    ASSERT_TRUE(createFresh(work, "C:\\CTLX0.TMP"));
    ASSERT_TRUE(writeAt(work, 0, bytesOf("image")));
    ASSERT_TRUE(renameFile("C:\\CTLX0.TMP", "C:\\GAME.SMC"));
    // The descriptor belongs to the file and not to its name, so writing goes on after the rename.
    // "image" is five bytes long, hence offset 5.
    ASSERT_TRUE(writeAt(work, 5, bytesOf("+tail")));  // after "image"
    EXPECT_TRUE(closeFile(work));
    EXPECT_EQ(readText(scratch / "GAME.SMC"), "image+tail");
}

TEST(RenameFile, FailsWhenTheSourceIsMissing)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    UnmappedDrive unmapped('Q');
    writeText(scratch / "GAME.SMC", "stays");
    const Status fromMissing = renameFile("C:\\MISSING", "C:\\GAME.SMC");
    EXPECT_FALSE(fromMissing);
    EXPECT_EQ(textOf(fromMissing), errorText(ENOENT));
    // The source exists here and the target's drive does not. The failure must leave the source
    // under its name, which the last check confirms.
    const Status toUnmapped = renameFile("C:\\GAME.SMC", "Q:\\GAME.SMC");
    EXPECT_FALSE(toUnmapped);
    EXPECT_EQ(textOf(toUnmapped), errorText(ENOENT));
    EXPECT_EQ(readText(scratch / "GAME.SMC"), "stays");
}

TEST(RemoveFile, RemovesTheFileFoundWhateverItsCase)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "Game.Smc", "doomed");
    writeText(scratch / "other.smc", "stays");
    const Status removed = removeFile("C:\\GAME.SMC");
    EXPECT_TRUE(removed) << textOf(removed);
    EXPECT_EQ(namesIn(scratch.path()), std::set<std::string>{"other.smc"});
    // Removing a file that is gone is reported as ENOENT and does not count as success;
    // removeFresh below differs in this.
    const Status removedAgain = removeFile("C:\\GAME.SMC");
    EXPECT_FALSE(removedAgain);
    EXPECT_EQ(textOf(removedAgain), errorText(ENOENT));
}

TEST(RemoveFile, RemovesALinkAndNotItsTarget)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "victim", "precious");
    fs::create_symlink(scratch / "victim", scratch / "brenwick.sfc");
    // The lookup must not resolve the link, or the victim would be removed and the link left
    // behind pointing at nothing.
    EXPECT_TRUE(removeFile("C:\\brenwick.sfc"));
    EXPECT_EQ(namesIn(scratch.path()), std::set<std::string>{"victim"});
}

TEST(RemoveFile, LeavesADirectoryAlone)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    fs::create_directory(scratch / "roms");
    // Just the failure is checked and not its text, since systems differ in the errno they give
    // for removing a directory as a file.
    EXPECT_FALSE(removeFile("C:\\ROMS"));
    EXPECT_TRUE(fs::is_directory(scratch / "roms"));
}

TEST(SameFile, RecognisesOneFileUnderDifferentNames)
{
    struct Case {
        const char* label;
        const char* first;
        const char* second;
        bool same;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"identical names",             "C:\\GAME.SMC", "C:\\GAME.SMC",    true},
        {"relative through ./",         "GAME.SMC",     ".\\GAME.SMC",     true},
        {"relative against the drive",  "./game.smc",   "C:\\GAME.SMC",    true},
        {"through a directory and ..",  "C:\\ROMS\\..\\GAME.SMC", "GAME.SMC", true},
        {"another case",                "C:\\GAME.SMC", "c:\\Game.Smc",    true},
        {"a hard link",                 "C:\\GAME.SMC", "C:\\HARD.SMC",    true},
        {"a symbolic link",             "C:\\GAME.SMC", "C:\\SOFT.SMC",    true},
        {"two different files",         "C:\\GAME.SMC", "C:\\OTHER.SMC",   false},
        {"one of them missing",         "C:\\GAME.SMC", "C:\\MISSING.SMC", false},
        {"both missing",                "C:\\NONE.SMC", "C:\\NONE.SMC",    false},
        {"an unmapped drive",           "C:\\GAME.SMC", "Q:\\GAME.SMC",    false},
    };
    // clang-format on
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    UnmappedDrive unmapped('Q');
    WorkingDirectory cwd(scratch.path());
    fs::create_directory(scratch / "roms");
    writeText(scratch / "game.smc", "one");
    // The content is the same as that of game.smc, so a comparison by content would wrongly call
    // the two one file.
    writeText(scratch / "other.smc", "one");
    fs::create_hard_link(scratch / "game.smc", scratch / "HARD.SMC");
    // The link's target is relative and is resolved from the folder that holds the link.
    fs::create_symlink("game.smc", scratch / "SOFT.SMC");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(leadToOneFile(c.first, c.second), c.same);
        // The answer must not depend on which name comes first; in the rows with a missing file or
        // an unmapped drive this puts the bad name in both places.
        EXPECT_EQ(leadToOneFile(c.second, c.first), c.same);
    }
}

TEST(FileExists, FindsFilesAndDirectoriesWhateverTheirCase)
{
    struct Case {
        const char* name;
        bool exists;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"C:\\GAME.SMC",          true},
        {"c:\\game.smc",          true},
        {"C:\\ROMS",              true},
        {"C:\\ROMS\\",            true},
        {"C:\\Roms\\INNER.SWC",   true},
        {"C:\\MISSING.SMC",       false},
        {"C:\\MISSING\\GAME.SMC", false},
        {"C:\\DANGLING",          false},
        {"Q:\\GAME.SMC",          false},
        {"",                      false},
    };
    // clang-format on
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    UnmappedDrive unmapped('Q');
    fs::create_directory(scratch / "roms");
    writeText(scratch / "Game.smc", "x");
    writeText(scratch / "roms" / "inner.swc", "x");
    // The link itself is there but leads to nothing, and the table expects it not to exist: the
    // question is about the file a name leads to.
    fs::create_symlink(scratch / "nowhere", scratch / "dangling");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileExists(c.name), c.exists);
    }
}

TEST(HostPath, MapsTheDriveAndFindsExistingComponents)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    UnmappedDrive unmapped('Q');
    fs::create_directory(scratch / "Roms");
    writeText(scratch / "Roms" / "game.smc", "x");
    const std::string root = scratch.path().string();
    struct Case {
        const char* dosName;
        std::string host;
    };
    // Components found on disk take their spelling from there, and those not found keep the one
    // given: with no NEW folder, C:\NEW\GAME.SMC stays in capitals below the root. Dot components
    // and a separator at the end are kept as they are and not folded away. An empty name and an
    // unmapped drive give an empty path.
    const std::vector<Case> cases = {
        {"C:\\ROMS\\GAME.SMC", root + "/Roms/game.smc"},
        {"C:ROMS/GAME.SMC", root + "/Roms/game.smc"},
        {"C:\\ROMS\\NEW.SMC", root + "/Roms/NEW.SMC"},
        {"C:\\NEW\\GAME.SMC", root + "/NEW/GAME.SMC"},
        {"C:\\ROMS\\", root + "/Roms/"},
        {"C:\\ROMS\\..\\ROMS\\.\\GAME.SMC", root + "/Roms/../Roms/./game.smc"},
        {"C:", root},
        {"Q:\\GAME.SMC", ""},
        {"", ""},
        {"\\", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dosName);
        EXPECT_EQ(hostPath(c.dosName), c.host);
    }
}

TEST(FindFirstFile, FindsTheFirstOrdinaryFileInUpperCaseOrder)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    UnmappedDrive unmapped('Q');
    writeText(scratch / "game2.smc", "x");
    writeText(scratch / "GAME1.SMC", "x");
    writeText(scratch / "zelda.swc", "x");
    writeText(scratch / "README", "x");
    writeText(scratch / ".AAA.SMC", "hidden");
    fs::create_directory(scratch / "AAA.SMC");               // a directory sorts first but does not count
    fs::create_symlink("nowhere", scratch / "ABROKEN.SMC");  // nor does a link to nothing
    // This link leads to an ordinary file, so it counts as one, and being sorted before ZELDA.SWC
    // it is the answer for *.SWC.
    fs::create_symlink("zelda.swc", scratch / "LINKED.SWC");
    fs::create_directory(scratch / "Sorted");
    writeText(scratch / "Sorted" / "A_.smc", "x");  // before "ab.smc" in byte order, after it upper-cased
    // On disk "A_" sorts first, as 'A' (65) is below 'a' (97). Upper-cased, the second letter
    // decides: 'B' is 66 and '_' is 95, so AB.SMC comes first and is the name expected.
    writeText(scratch / "Sorted" / "ab.smc", "x");
    fs::create_directory(scratch / "empty");
    struct Case {
        const char* pattern;
        std::optional<std::string> found;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"C:\\*",                 "GAME1.SMC"},
        {"C:\\*.*",               "GAME1.SMC"},
        {"C:*.*",                 "GAME1.SMC"},
        {"C:\\GAME?.SMC",         "GAME1.SMC"},
        {"C:\\*.SMC",             "GAME1.SMC"},
        {"C:\\*.smc",             "GAME1.SMC"},
        {"C:/game2.*",            "GAME2.SMC"},
        {"C:\\*.SWC",             "LINKED.SWC"},
        {"C:\\Z*",                "ZELDA.SWC"},
        {"C:\\zelda.swc",         "ZELDA.SWC"},
        {"C:\\READ*",             "README"},
        {"C:\\README.*",          std::nullopt},
        {"C:\\*.ROM",             std::nullopt},
        {"C:\\AAA.SMC",           std::nullopt},
        {"C:\\ABROKEN.SMC",       std::nullopt},
        {"C:\\.AAA.SMC",          std::nullopt},
        {"C:\\.*",                std::nullopt},
        {"C:\\SORTED\\*",         "AB.SMC"},
        {"C:\\sorted\\A?.SMC",    "AB.SMC"},
        {"C:\\EMPTY\\*.*",        std::nullopt},
        {"C:\\MISSING\\*",        std::nullopt},
        {"C:\\",                  std::nullopt},
        {"Q:\\*",                 std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // An empty folder, a missing folder and an unmapped drive come back as failed Results,
        // which valueOf turns into nothing, so one comparison covers both outcomes. Names found
        // are given in capitals whatever their spelling on disk.
        EXPECT_EQ(valueOf(findFirstFile(c.pattern)), c.found);
    }
}

// A name without wildcards is taken at once where that spelling is an ordinary file; where it is
// not there, or is no ordinary file, the search still finds a case twin that is one.
TEST(FindFirstFile, PlainNameFindsItsSpellingOrACaseTwin)
{
    NoFaults noFaults;
    ScratchDir scratch;
    writeText(scratch / "Exact.smc", "x");
    writeText(scratch / "twin.smc", "x");
    // The folder has exactly the spelling asked for and the file differs in case. A lookup that
    // stopped at the exact spelling would find no ordinary file here.
    fs::create_directory(scratch / "DIR.SMC");
    writeText(scratch / "dir.smc", "x");
    fs::create_symlink("nowhere", scratch / "LINK.SMC");
    writeText(scratch / "link.smc", "x");
    fs::create_directory(scratch / "ONLYDIR.SMC");
    WorkingDirectory cwd(scratch.path());
    struct Case {
        const char* pattern;
        std::optional<std::string> found;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"Exact.smc",   "EXACT.SMC"},  // the spelling itself
        {"EXACT.SMC",   "EXACT.SMC"},  // another spelling: the search
        {"TWIN.SMC",    "TWIN.SMC"},
        {"DIR.SMC",     "DIR.SMC"},    // the spelling is a directory, its twin a file
        {"LINK.SMC",    "LINK.SMC"},   // the spelling is a link to nothing, its twin a file
        {"ONLYDIR.SMC", std::nullopt},
        {"NONE.SMC",    std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // The name returned is in capitals, so it does not show which twin was found. Each pair
        // has just one ordinary file, and finding a name at all is the proof.
        EXPECT_EQ(valueOf(findFirstFile(c.pattern)), c.found);
    }
}

TEST(FindFirstFile, SearchesTheCurrentDirectoryForABareName)
{
    NoFaults noFaults;
    ScratchDir scratch;
    fs::create_directory(scratch / "sub");
    writeText(scratch / "sub" / "only.smc", "x");
    WorkingDirectory cwd(scratch.path());
    // At this point the folder holds nothing but sub, so the pattern matches no file and the
    // search does not go down into the folder.
    EXPECT_EQ(valueOf(findFirstFile("*.*")), std::nullopt);  // a directory is no ordinary file
    writeText(scratch / "Second.swc", "x");
    writeText(scratch / "first.smc", "x");
    // By bytes on disk "Second.swc" would come first, as 'S' is 83 and 'f' is 102. Compared in
    // capitals, FIRST.SMC comes before it.
    EXPECT_EQ(valueOf(findFirstFile("*.*")), "FIRST.SMC");
    EXPECT_EQ(valueOf(findFirstFile("*")), "FIRST.SMC");
    EXPECT_EQ(valueOf(findFirstFile("S*")), "SECOND.SWC");
    EXPECT_EQ(valueOf(findFirstFile(".\\*.SWC")), "SECOND.SWC");
    EXPECT_EQ(valueOf(findFirstFile("SUB\\*")), "ONLY.SMC");
    // The folder part may go down and up again; the pattern applies to the last component alone.
    EXPECT_EQ(valueOf(findFirstFile("sub/../F*")), "FIRST.SMC");
}

// One attempt of each kind of call on a fresh fixture; didWork tells whether it did its real work.
struct FaultFixture {
    ScratchDir scratch;
    // Uses scratch, which has to stay declared above it, because members are built in the order of
    // declaration.
    DriveMapping drive{'C', scratch.path()};
    FileHandle file;
    std::vector<std::uint8_t> read = std::vector<std::uint8_t>(4, 0xEE);  // where a read puts its bytes
};

// One row of the fault test: the plan to set, the call to try under it, and a check that looks for
// traces of work the failed call should not have done.
struct FaultCase {
    const char* label;
    FileCall call;
    int nth;  // the call of the attempt that the plan hits
    std::function<Status(FaultFixture&)> attempt;
    std::function<bool(FaultFixture&)> didWork;
};

// The file holds digits (0x30 to 0x39) and the buffer starts as 0xEE, so a single byte delivered
// by the read is enough to be seen.
bool readAnything(const FaultFixture& f)
{
    return f.read != std::vector<std::uint8_t>(4, 0xEE);
}

// Calls that just look, such as identityOf and measureFile, leave nothing behind that could be
// checked, so their didWork is a plain false. The others look at the disk or at the read buffer.
std::vector<FaultCase> faultCases()
{
    // Each fixture holds GAME.SMC ("0123456789") open for reading and writing.
    return {
        {"openFile", FileCall::open, 1,
         [](FaultFixture& f) { return openFile(f.file, "C:\\NEW.SMC", OpenMode::createWrite); },
         [](FaultFixture& f) { return fs::exists(f.scratch / "NEW.SMC"); }},
        {"createFresh", FileCall::open, 1, [](FaultFixture& f) { return createFresh(f.file, "C:\\CTLX0.TMP"); },
         [](FaultFixture& f) { return fs::exists(f.scratch / "CTLX0.TMP"); }},
        {"identityOf", FileCall::stat, 1, [](FaultFixture& f) { return identityOf(f.file).status(); },
         [](FaultFixture&) { return false; }},
        {"readAt up to the end", FileCall::read, 1,
         [](FaultFixture& f) { return readUpTo(f.file, 0, f.read).status(); }, readAnything},
        {"readAt", FileCall::read, 1, [](FaultFixture& f) { return readAt(f.file, 0, f.read); }, readAnything},
        {"writeAt", FileCall::write, 1, [](FaultFixture& f) { return writeAt(f.file, 0, bytesOf("ab")); },
         [](FaultFixture& f) { return readText(f.scratch / "GAME.SMC") != "0123456789"; }},
        {"measureFile", FileCall::seek, 1, [](FaultFixture& f) { return measureFile(f.file).status(); },
         [](FaultFixture&) { return false; }},
        {"measureFile after another", FileCall::seek, 2,
         [](FaultFixture& f) {
             static_cast<void>(measureFile(f.file));  // the first seek call; the measure is the second
             return measureFile(f.file).status();
         },
         [](FaultFixture&) { return false; }},
        {"renameFile", FileCall::rename, 1, [](FaultFixture&) { return renameFile("C:\\GAME.SMC", "C:\\MOVED"); },
         [](FaultFixture& f) { return !fs::exists(f.scratch / "GAME.SMC"); }},
        {"removeFile", FileCall::remove, 1, [](FaultFixture&) { return removeFile("C:\\GAME.SMC"); },
         [](FaultFixture& f) { return !fs::exists(f.scratch / "GAME.SMC"); }},
    };
}

void prepare(FaultFixture& f)
{
    writeText(f.scratch / "GAME.SMC", "0123456789");
    // The file is opened here, before the plan is set, so this open does not count against it. A
    // failing ASSERT leaves just this function, and the test would go on with a closed handle.
    ASSERT_TRUE(openFile(f.file, "C:\\GAME.SMC", OpenMode::readWrite));
}

TEST(SetFaultPlan, FailsTheNthCallOfEachKindOnceWithoutDoingItsWork)
{
    NoFaults noFaults;
    for (const FaultCase& c : faultCases()) {
        SCOPED_TRACE(c.label);
        FaultFixture fixture;
        prepare(fixture);
        // ENOSPC is an error that a look at a file, a seek or a read would hardly give by itself,
        // so finding it in the Status shows that the plan caused the failure.
        setFaultPlan(FaultPlan{c.call, c.nth, ENOSPC});
        const Status status = c.attempt(fixture);
        EXPECT_FALSE(status);
        EXPECT_EQ(textOf(status), errorText(ENOSPC));
        // The plan is gone before didWork looks, so the check itself cannot run into it.
        setFaultPlan(std::nullopt);
        EXPECT_FALSE(c.didWork(fixture));
    }
}

TEST(SetFaultPlan, CountsOnlyCallsOfThePlannedKindFromWhenItIsSet)
{
    NoFaults noFaults;
    FaultFixture fixture;
    prepare(fixture);
    std::vector<std::uint8_t> one(1);
    ASSERT_TRUE(readAt(fixture.file, 0, one));  // before the plan: not counted
    // Asks for the third read after this point to fail. The read above came too early to count.
    setFaultPlan(FaultPlan{FileCall::read, 3, EACCES});
    // Calls of other kinds do not count.
    ASSERT_TRUE(measureFile(fixture.file));
    // Writes the digit that is already there, so the call is made but the content the reads below
    // expect stays the same.
    ASSERT_TRUE(writeAt(fixture.file, 0, bytesOf("0")));
    ASSERT_EQ(valueOf(measureFile(fixture.file)), 10);
    FileHandle other;
    ASSERT_TRUE(openFile(other, "C:\\OTHER", OpenMode::createWrite));
    letGo(other);
    ASSERT_TRUE(renameFile("C:\\OTHER", "C:\\MOVED"));
    ASSERT_TRUE(removeFile("C:\\MOVED"));
    // The bytes one after another, a reader's offset moving on by what each read took.
    std::int64_t next = 0;
    std::vector<bool> results;
    for (int call = 1; call <= 5; ++call) {
        std::array<FileStretch, 1> stretch{FileStretch{next, one}};
        // Even calls use the form taking stretches and odd ones the form taking a span, to show
        // that both add to one count.
        const bool read = call % 2 == 0 ? readAt(fixture.file, stretch).ok() : readAt(fixture.file, next, one).ok();
        // The offset moves on only after a good read, so the fourth call reads the byte the third
        // one failed to get.
        next += read ? 1 : 0;
        results.push_back(read);
    }
    // The plan strikes once, at the third read, and the calls after it pass again. The four good
    // reads took bytes 0 to 3, so the rest begins at "4".
    EXPECT_EQ(results, (std::vector<bool>{true, true, false, true, true}));
    EXPECT_EQ(readRest(fixture.file, next), "456789");  // the failed read took nothing
}

TEST(SetFaultPlan, CountsEachMeasureAsOneSeek)
{
    NoFaults noFaults;
    FaultFixture fixture;
    prepare(fixture);
    // A measure seeks once, to the end: the measure after it is the second call.
    setFaultPlan(FaultPlan{FileCall::seek, 2, EIO});
    EXPECT_EQ(valueOf(measureFile(fixture.file)), 10);
    const Result<std::int64_t> failed = measureFile(fixture.file);
    EXPECT_FALSE(failed);
    EXPECT_EQ(textOf(failed.status()), errorText(EIO));
    // The plan is used up by the failure before, so the same measure succeeds again without the
    // plan being cleared.
    EXPECT_EQ(valueOf(measureFile(fixture.file)), 10);
    EXPECT_EQ(valueOf(measureFile(fixture.file)), 10);
}

TEST(SetFaultPlan, AnotherPlanStartsCountingAgain)
{
    NoFaults noFaults;
    FaultFixture fixture;
    prepare(fixture);
    // The pieces one after another, a writer's offset moving on by what each write took.
    std::int64_t next = 0;
    const auto writeNext = [&](const std::string& piece) {
        const Status written = writeAt(fixture.file, next, bytesOf(piece));
        next += written ? static_cast<std::int64_t>(piece.size()) : 0;
        return written;
    };
    setFaultPlan(FaultPlan{FileCall::write, 2, ENOSPC});
    EXPECT_TRUE(writeNext("a"));
    // Setting the plan again starts the count at zero. If the write of "a" still counted, "b"
    // would be the second write and would fail in place of "c".
    setFaultPlan(FaultPlan{FileCall::write, 2, ENOSPC});
    EXPECT_TRUE(writeNext("b"));
    EXPECT_FALSE(writeNext("c"));
    EXPECT_TRUE(writeNext("d"));
    letGo(fixture.file);
    // "a" and "b" take the first two bytes, "c" fails and moves nothing, and "d" goes to offset 2.
    // The seven digits behind them are those of the first content.
    EXPECT_EQ(readText(fixture.scratch / "GAME.SMC"), "abd3456789");
}

TEST(SetFaultPlan, ClearsWithNullopt)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "GAME.SMC", "abc");
    setFaultPlan(FaultPlan{FileCall::open, 1, EIO});
    setFaultPlan(std::nullopt);
    FileHandle file;
    // The plan would have failed this first open. That it succeeds shows that clearing also drops
    // a fault that has not struck yet.
    EXPECT_TRUE(openFile(file, "C:\\GAME.SMC", OpenMode::read));
    EXPECT_EQ(readRest(file), "abc");
    letGo(file);
}

}  // namespace
}  // namespace ctlx

namespace ctlx {
namespace {

TEST(MayBeReplaced, AsksWithoutOpeningWhatARenameWouldReplace)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "old.smc", "old");
    fs::create_directory(scratch / "ADIR");
    EXPECT_TRUE(mayBeReplaced("C:\\NEW.SMC")) << "nothing there yet";
    // A missing folder is no reason to refuse here: the question is just whether something in the
    // way forbids the replacement.
    EXPECT_TRUE(mayBeReplaced("C:\\NODIR\\NEW.SMC")) << "the make that follows says what is wrong";
    EXPECT_TRUE(mayBeReplaced("C:\\OLD.SMC"));
    const Status directory = mayBeReplaced("C:\\ADIR");
    EXPECT_FALSE(directory);
    EXPECT_EQ(textOf(directory), "Is a directory");
    // The superuser passes the permission checks, so a read-only file would not be refused there
    // and this part would fail for no good reason.
    if (::geteuid() != 0) {
        fs::permissions(scratch / "old.smc", fs::perms::owner_read);
        const Status writeProtected = mayBeReplaced("C:\\OLD.SMC");
        EXPECT_FALSE(writeProtected);
        EXPECT_EQ(textOf(writeProtected), "Permission denied");
    }
    // Asking must not change the file. An open in a creating mode would have emptied it.
    EXPECT_EQ(readText(scratch / "old.smc"), "old");
}

// A socket file in the directory, as a program listening there leaves one.
class SocketFile {
public:
    // Binding is what creates the entry in the directory; the socket need not listen or accept for
    // that.
    explicit SocketFile(const fs::path& path) : descriptor_(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string text = path.string();
        // The path field of the address is short, so a deep scratch directory may not fit. The
        // failure is recorded here and the copy below is cut to the field's size, so it does not
        // write past the end.
        EXPECT_LT(text.size(), sizeof(address.sun_path));
        std::memcpy(address.sun_path, text.c_str(), std::min(text.size() + 1, sizeof(address.sun_path)));
        EXPECT_EQ(::bind(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }
    // Closing the socket does not remove its entry from the directory. The entry stays until the
    // scratch directory is cleared.
    ~SocketFile() { ::close(descriptor_); }
    // A copy would close the same descriptor twice, and by then its number might belong to another
    // file.
    SocketFile(const SocketFile&) = delete;
    SocketFile& operator=(const SocketFile&) = delete;

private:
    int descriptor_;
};

// A FIFO as an image once held every command in open, and /dev/null as a target became a 1 MiB
// file: neither may be opened, in any mode, and the refusal names what the file is.
TEST(OpenFile, RefusesEveryFileThatIsNotARegularFileWithoutWaiting)
{
    NoFaults noFaults;
    ScratchDir scratch;
    WorkingDirectory cwd(scratch.path());
    // Nobody opens the other end of this FIFO. A plain blocking open for reading would wait for a
    // writer, so a mistake here shows as a test that hangs.
    ASSERT_EQ(::mkfifo("PIPE.SMC", 0600), 0);
    const SocketFile socketFile(scratch / "SOCK.SMC");
    fs::create_symlink("PIPE.SMC", "LINK.SMC");
    struct Case {
        const char* name;
        const char* text;
    };
    std::vector<Case> cases{
        {"PIPE.SMC", "a FIFO, not a regular file"},
        {"pipe.smc", "a FIFO, not a regular file"},
        {"LINK.SMC", "a FIFO, not a regular file"},  // a link counts as the file it names
        {"SOCK.SMC", "a socket, not a regular file"},
    };
    if (fs::exists("/dev/null")) {
        cases.push_back({"/dev/null", "a character device, not a regular file"});
    }
    for (const Case& c : cases) {
        // The refusal has to be the same for the creating modes, where it must come before a
        // change to the entry.
        for (const OpenMode mode :
             {OpenMode::read, OpenMode::readWrite, OpenMode::createWrite, OpenMode::createReadWrite}) {
            SCOPED_TRACE(std::string(c.name) + " in mode " + std::to_string(static_cast<int>(mode)));
            FileHandle file;
            const Status opened = openFile(file, c.name, mode);
            EXPECT_FALSE(opened);
            EXPECT_FALSE(isOpen(file));
            EXPECT_EQ(textOf(opened), c.text);
            // The message shows the name as displayName gives it, so a name asked as pipe.smc is
            // reported in its spelling on disk.
            EXPECT_EQ(opened.message(), displayName(c.name) + ": " + c.text);
        }
    }
    // The entry is still a FIFO, so no mode replaced it with a regular file of the same name.
    EXPECT_EQ(fs::status("PIPE.SMC").type(), fs::file_type::fifo);
    EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"LINK.SMC", "PIPE.SMC", "SOCK.SMC"}));
}

// The one place a failure becomes text: every message of the layer is one of these.
TEST(DescribeFailure, NamesTheFileAndGivesTheSystemsTextOrWhatTheFileIs)
{
    struct Case {
        Failure failure;
        std::string text;
        std::string message;
    };
    // clang-format off
    const Case cases[] = {
        {{FailureKind::system,     EIO,    "GAME.SMC"},                               "Input/output error",         "GAME.SMC: Input/output error"},
        {{FailureKind::system,     ENOENT, {}},                                       "No such file or directory",  "No such file or directory"},
        {{FailureKind::notRegular, EINVAL, "PIPE.SMC", "a FIFO, not a regular file"}, "a FIFO, not a regular file", "PIPE.SMC: a FIFO, not a regular file"},
        {{FailureKind::notRegular, EINVAL, "A -> B",   "Not a regular file"},         "Not a regular file",         "A -> B: Not a regular file"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The rows for files that are not regular carry EINVAL as well, yet their text is the
        // reason given. The errno supplies the text only where the reason is empty.
        EXPECT_EQ(failureText(c.failure), c.text);
        // The name is put in front unchanged, even one like "A -> B" that is no single path. A
        // failure without a name gets no colon in front of its text.
        EXPECT_EQ(describe(c.failure), c.message);
    }
}

TEST(ReturnedFailure, IsTheErrnoOrTheRefusalOfTheCallThatFailed)
{
    NoFaults noFaults;
    ScratchDir scratch;
    WorkingDirectory cwd(scratch.path());
    ASSERT_EQ(::mkfifo("PIPE.SMC", 0600), 0);
    FileHandle file;
    const Status pipe = openFile(file, "PIPE.SMC", OpenMode::read);
    EXPECT_FALSE(pipe);
    // A refusal by the layer itself explains in words what the file is, while the missing file
    // below has an errno and an empty reason.
    EXPECT_EQ(pipe.failure().reason, "a FIFO, not a regular file");
    EXPECT_EQ(pipe.failure().name, displayName("PIPE.SMC"));
    const Status missing = openFile(file, "MISSING.SMC", OpenMode::read);
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.failure().error, ENOENT);
    EXPECT_TRUE(missing.failure().reason.empty());
    EXPECT_EQ(missing.message(), describe(systemFailure(ENOENT, "MISSING.SMC")));
}

TEST(OpenFile, OpensARegularFileThroughALinkForBlockingReadsAndWrites)
{
    NoFaults noFaults;
    ScratchDir scratch;
    WorkingDirectory cwd(scratch.path());
    writeText("REAL.SMC", "image");
    fs::create_symlink("REAL.SMC", "LINK.SMC");
    FileHandle file;
    const Status opened = openFile(file, "LINK.SMC", OpenMode::readWrite);
    ASSERT_TRUE(opened) << textOf(opened);
    // The descriptor must not be left in non-blocking mode, so the reads and writes that follow
    // have the ordinary blocking behaviour.
    EXPECT_EQ(::fcntl(file.descriptor, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(readRest(file), "image");
    EXPECT_TRUE(closeFile(file));
}

TEST(MayBeReplaced, RefusesADeviceAFifoAndASocket)
{
    NoFaults noFaults;
    ScratchDir scratch;
    WorkingDirectory cwd(scratch.path());
    ASSERT_EQ(::mkfifo("PIPE.SWC", 0600), 0);
    const SocketFile socketFile(scratch / "SOCK.SWC");
    writeText("FILE.SWC", "old");
    const Status pipe = mayBeReplaced("PIPE.SWC");
    EXPECT_FALSE(pipe);
    EXPECT_EQ(textOf(pipe), "a FIFO, not a regular file");
    const Status socket = mayBeReplaced("SOCK.SWC");
    EXPECT_FALSE(socket);
    EXPECT_EQ(textOf(socket), "a socket, not a regular file");
    if (fs::exists("/dev/null")) {
        // An absolute path is looked up without regard to case too: /DEV/NULL leads to /dev/null
        // and is refused as a device.
        const Status device = mayBeReplaced("/DEV/NULL");
        EXPECT_FALSE(device);
        EXPECT_EQ(textOf(device), "a character device, not a regular file");
    }
    EXPECT_TRUE(mayBeReplaced("FILE.SWC"));
    EXPECT_TRUE(mayBeReplaced("NEW.SWC"));
}

// The folders c and C side by side: each name finds the folder its own argument typed, never the
// "C" of another argument (the command word "/C" once lent it to every name).
TEST(KeepTypedSpellings, EachNameIsSpelledByItsOwnArgument)
{
    NoFaults noFaults;
    ScratchDir scratch;
    WorkingDirectory cwd(scratch.path());
    // Two folders that differ only in case need a file system that tells them apart; elsewhere the
    // second call would find the first folder.
    fs::create_directory("c");
    fs::create_directory("C");
    writeText("c/GAME.SMC", "lower folder");
    writeText("C/GAME.SMC", "upper folder");
    struct Case {
        std::vector<std::string> typed;
        const char* held;
        const char* found;
    };
    // In the first row the name held is C/GAME.SMC and a folder C exists, but GAME.SMC was typed
    // below c, so the file in c is the right one. The third row gets there through the folder of a
    // wildcard argument, as the file's own name was not typed.
    const std::vector<Case> cases{
        {{"c/GAME.SMC", "C/OUT.SWC"}, "C/GAME.SMC", "lower folder"},
        {{"C/GAME.SMC", "c/OUT.SWC"}, "C/GAME.SMC", "upper folder"},
        {{"c/*.smc", "C/OUT.SWC"}, "C/GAME.SMC", "lower folder"},  // the source a wildcard found
        {{"C/game.smc", "c/game.swc"}, "C/GAME.SMC", "upper folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed[0] + " " + c.typed[1]);
        keepTypedSpellings(c.typed);
        EXPECT_EQ(readWholeFile(c.held), c.found);
    }
    keepTypedSpellings({});
}

TEST(TypedSpelling, SpellsANameAsTheArgumentItComesFrom)
{
    // Each row gives the arguments typed, a name as the program holds it in capitals, and the
    // spelling expected. A name one step on from an argument borrows its spelling: from "sf16a",
    // SF16B becomes "sf16b". Where no argument fits, as with SF16A.1.X against "sf16a.1", the name
    // comes back as it is held.
    struct Case {
        const char* label;
        std::vector<std::string> typed;
        const char* held;
        const char* spelled;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"the name as typed",             {"MonsterFarmJump.sfc", "MFJ.swc"}, "MFJ.SWC",        "MFJ.swc"},
        {"a stepped letter takes the case of the letter it stepped from",
                                          {"big.swc", "sf16a"},               "SF16B",          "sf16b"},
        {"a stepped digit",               {"game.1"},                         "GAME.2",         "game.2"},
        {"a mixed-case part",             {"Part.a"},                         "PART.C",         "Part.c"},
        {"a part gaining an extension",   {"sf16a"},                          "SF16A.\xaa",     "sf16a.\xaa"},
        {"no step with an extension",     {"sf16a.1"},                        "SF16A.1.X",      "SF16A.1.X"},
        {"an upper letter stays upper",   {"x/GAME.A"},                       "X/GAME.B",       "x/GAME.B"},
        {"a name the wildcard found",     {"roms/*.smc"},                     "ROMS/GAME.SMC",  "roms/GAME.SMC"},
        {"a drive letter",                {"a:game.1"},                       "A:GAME.3",       "A:game.3"},
        {"no argument: as held",          {"game.smc"},                       "OTHER.SMC",      "OTHER.SMC"},
        {"an absolute name",              {"/tmp/Roms/x.smc"},                "/TMP/ROMS/X.SMC", "/tmp/Roms/x.smc"},
        {"relative is not absolute",      {"/tmp/x.smc"},                     "TMP/X.SMC",      "TMP/X.SMC"},
        {"a folder of one argument only", {"c/GAME.SMC", "C/OUT.SWC"},        "C/OUT.SWC",      "C/OUT.SWC"},
        {"its twin",                      {"c/GAME.SMC", "C/OUT.SWC"},        "C/GAME.SMC",     "c/GAME.SMC"},
        {"a folder shared by a new name", {"c/GAME.SMC", "C/OUT.SWC"},        "C/OUT.SWD",      "C/OUT.SWD"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        keepTypedSpellings(c.typed);
        // No file is created for these rows: the spelling is worked out from the arguments alone,
        // without a look at the disk to help.
        EXPECT_EQ(typedSpelling(c.held), c.spelled);
    }
    keepTypedSpellings({});
}

TEST(OpenFile, CreatesANewFileAsTyped)
{
    NoFaults noFaults;
    ScratchDir scratch;
    WorkingDirectory cwd(scratch.path());
    fs::create_directory("Roms");
    // The folder was typed as roms but is Roms on disk. What exists keeps its spelling on disk,
    // and just the new file's name, MFJ.swc, is taken from the argument.
    keepTypedSpellings({"roms/MFJ.swc"});
    FileHandle file;
    const Status opened = openFile(file, "ROMS/MFJ.SWC", OpenMode::createWrite);
    ASSERT_TRUE(opened) << textOf(opened);
    EXPECT_TRUE(closeFile(file));
    EXPECT_EQ(namesIn(scratch / "Roms"), std::set<std::string>{"MFJ.swc"});
    keepTypedSpellings({});
}

TEST(DisplayName, NamesEachComponentAsItIsOnDiskElseAsTyped)
{
    NoFaults noFaults;
    ScratchDir scratch;
    WorkingDirectory cwd(scratch.path());
    fs::create_directory("bf");
    writeText("bf/x.smc", "image");
    keepTypedSpellings({"BF/X.smc", "nodir/x.swc"});
    // Both components exist, so the disk decides over what was typed: BF/X.smc is shown as
    // bf/x.smc.
    EXPECT_EQ(displayName("BF/X.SMC"), "bf/x.smc");
    EXPECT_EQ(displayName("NODIR/X.SWC"), "nodir/x.swc");
    // The folder is found on disk, but NEW.SWC is neither there nor among the arguments, so it
    // stays as it was asked.
    EXPECT_EQ(displayName("BF/NEW.SWC"), "bf/NEW.SWC");
    // The first 12 characters are the shown name and its colon. The system's text after them is
    // left out of the comparison.
    EXPECT_EQ(identityOf("NODIR/X.SWC").status().message().substr(0, 12), "nodir/x.swc:");
    keepTypedSpellings({});
}

TEST(CreateFresh, MakesTheFileInTheFolderTheNameBesideLeadsTo)
{
    NoFaults noFaults;
    ScratchDir scratch;
    WorkingDirectory cwd(scratch.path());
    fs::create_directory("c");
    fs::create_directory("C");
    // The name beside is held as C/OUT.SWC and was typed as c/out.swc, so the working file belongs
    // in c. The other argument's folder C exists as well and must stay empty.
    keepTypedSpellings({"C/GAME.SMC", "c/out.swc"});
    FileHandle file;
    const Result<FreshFile> made = createFresh(file, "C/OUT.SWC", "CTLX0.TMP");
    ASSERT_TRUE(made) << textOf(made.status());
    EXPECT_EQ(file.name, "c/CTLX0.TMP");
    EXPECT_EQ(made->hostPath, "c/CTLX0.TMP");
    // The identity is recorded when the file is made and must equal that of the open handle, since
    // removeFresh later goes by it and not by the name alone.
    EXPECT_EQ(made->identity, valueOf(identityOf(file)));
    EXPECT_EQ(namesIn(scratch / "c"), std::set<std::string>{"CTLX0.TMP"});
    EXPECT_TRUE(namesIn(scratch / "C").empty());
    EXPECT_TRUE(closeFile(file));
    keepTypedSpellings({});
}

TEST(RemoveFresh, RemovesOnlyTheFileItMade)
{
    NoFaults noFaults;
    ScratchDir scratch;
    WorkingDirectory cwd(scratch.path());
    FileHandle file;
    const Result<FreshFile> made = createFresh(file, "OUT.SWC", "CTLX0.TMP");
    ASSERT_TRUE(made) << textOf(made.status());
    EXPECT_TRUE(closeFile(file));
    // Made while CTLX0.TMP still exists, so the two files cannot share an identity. A file system
    // may give the inode number of a removed file to the next one made.
    writeText("USERS.SMC", "a user's file");
    fs::rename("USERS.SMC", "CTLX0.TMP");  // another file under the name made
    // Finding another file under the name is not a failure: the file made is gone, so there is
    // nothing left to remove, and the user's file stays.
    EXPECT_TRUE(removeFresh(*made));
    EXPECT_EQ(readText("CTLX0.TMP"), "a user's file");

    const Result<FreshFile> second = createFresh(file, "OUT.SWC", "CTLX1.TMP");
    ASSERT_TRUE(second) << textOf(second.status());
    EXPECT_TRUE(closeFile(file));
    setFaultPlan(FaultPlan{FileCall::stat, 1, EIO});  // the look at it fails: it stays, said so
    const Status removed = removeFresh(*second);
    EXPECT_FALSE(removed);
    EXPECT_EQ(textOf(removed), errorText(EIO));
    EXPECT_TRUE(fs::exists("CTLX1.TMP"));
    // The plan struck once and is used up, so the same call now succeeds, and once more after the
    // file has gone. A caller can repeat the clean-up without harm.
    EXPECT_TRUE(removeFresh(*second));
    EXPECT_FALSE(fs::exists("CTLX1.TMP"));
    EXPECT_TRUE(removeFresh(*second));  // gone already
}

// A user's -rw------- OUT.SWC once became -rw-r--r-- when replaced.
// The name as the run finds it once, before the calls that take it.
HostName foundName(std::string_view name)
{
    const Result<HostName> found = findHostName(name);
    // A failed lookup is recorded and an empty HostName returned, so the calling test goes on and
    // does not read a Result that holds no value.
    EXPECT_TRUE(found) << textOf(found.status());
    return found ? *found : HostName{};
}

TEST(TakeOverAttributes, AReplacingFileKeepsThePermissionBitsOfTheOld)
{
    NoFaults noFaults;
    ScratchDir scratch;
    WorkingDirectory cwd(scratch.path());
    // The mode 0444 shows that a file without write permission can still be replaced: a rename
    // needs write access to the folder, not to the file it puts out of place.
    for (const fs::perms old : {fs::perms(0600), fs::perms(0640), fs::perms(0444), fs::perms(0755)}) {
        SCOPED_TRACE(static_cast<int>(old));
        writeText("OUT.SWC", "old");
        fs::permissions("OUT.SWC", old);
        FileHandle file;
        const Result<FreshFile> made = createFresh(file, "OUT.SWC", "CTLX0.TMP");
        ASSERT_TRUE(made) << textOf(made.status());
        // Runs while the new file is still open and has its working name, so the bits are right
        // before it appears as OUT.SWC. Called after the rename, it would find the new file in
        // place of the old one.
        const Status takenOver = takeOverAttributes(file, foundName("out.swc"));
        EXPECT_TRUE(takenOver) << textOf(takenOver);
        EXPECT_TRUE(closeFile(file));
        const Status renamed = renameFresh(*made, foundName("OUT.SWC"));
        EXPECT_TRUE(renamed) << textOf(renamed);
        EXPECT_EQ(fs::status("OUT.SWC").permissions(), old);
        fs::permissions("OUT.SWC", fs::perms(0600));
        fs::remove("OUT.SWC");
    }
}

TEST(TakeOverAttributes, ANewFileKeepsTheModeItWasMadeWith)
{
    NoFaults noFaults;
    ScratchDir scratch;
    WorkingDirectory cwd(scratch.path());
    // The mask belongs to the process, so it is fixed to a known value here and the old one kept
    // to be put back at the end.
    const mode_t mask = ::umask(022);
    FileHandle file;
    const Result<FreshFile> made = createFresh(file, "NEW.SWC", "CTLX0.TMP");
    ASSERT_TRUE(made) << textOf(made.status());
    const Status takenOver = takeOverAttributes(file, foundName("NEW.SWC"));
    EXPECT_TRUE(takenOver) << textOf(takenOver);
    EXPECT_TRUE(closeFile(file));
    EXPECT_TRUE(renameFresh(*made, foundName("NEW.SWC")));
    // There was no old file to copy from, so the mode comes from the creation: 0666 without the
    // bits of 022 is 0644.
    EXPECT_EQ(fs::status("NEW.SWC").permissions(), fs::perms(0644));
    ::umask(mask);
}

TEST(TakeOverAttributes, FailsAsItsLookOrItsChangeFails)
{
    NoFaults noFaults;
    ScratchDir scratch;
    WorkingDirectory cwd(scratch.path());
    writeText("OUT.SWC", "old");
    FileHandle file;
    const Result<FreshFile> made = createFresh(file, "OUT.SWC", "CTLX0.TMP");
    ASSERT_TRUE(made) << textOf(made.status());
    // The two kinds hit the two halves of the work in turn: the look at the old file, and the
    // change made to the new one.
    for (const FileCall call : {FileCall::stat, FileCall::attributes}) {
        setFaultPlan(FaultPlan{call, 1, EIO});
        // foundName runs with the plan already set. The fault reaches takeOverAttributes because
        // finding the name makes no call of the planned kind; if it did, the plan would be spent
        // there.
        const Status takenOver = takeOverAttributes(file, foundName("OUT.SWC"));
        EXPECT_FALSE(takenOver);
        EXPECT_EQ(textOf(takenOver), errorText(EIO));
    }
    EXPECT_TRUE(closeFile(file));
}

}  // namespace
}  // namespace ctlx
