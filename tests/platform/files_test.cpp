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

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
    DriveMapping(char letter, const fs::path& directory) : variable_(std::string("CTLX_DRIVE_") + letter)
    {
        if (const char* old = std::getenv(variable_.c_str())) {
            old_ = old;
        }
        ::setenv(variable_.c_str(), directory.c_str(), 1);
    }
    ~DriveMapping()
    {
        if (old_) {
            ::setenv(variable_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(variable_.c_str());
        }
    }
    DriveMapping(const DriveMapping&) = delete;
    DriveMapping& operator=(const DriveMapping&) = delete;

private:
    std::string variable_;
    std::optional<std::string> old_;
};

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

class WorkingDirectory {
public:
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
    NoFaults() { setFaultPlan(std::nullopt); }
    ~NoFaults() { setFaultPlan(std::nullopt); }
};

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

void writeText(const fs::path& path, const std::string& text)
{
    testing::writeFile(path, bytesOf(text));
}

std::string readText(const fs::path& path)
{
    const std::vector<std::uint8_t> bytes = testing::readFile(path);
    return {bytes.begin(), bytes.end()};
}

// Everything the open file holds from its current position (up to 4 KiB).
std::string readRest(FileHandle& file)
{
    std::vector<std::uint8_t> buffer(4096);
    const std::int64_t count = readSome(file, buffer);
    EXPECT_GE(count, 0) << lastErrorText();
    return {buffer.begin(), buffer.begin() + std::max<std::int64_t>(count, 0)};
}

std::string readWholeFile(std::string_view dosName)
{
    FileHandle file;
    EXPECT_TRUE(openFile(file, dosName, OpenMode::read)) << dosName << ": " << lastErrorText();
    std::string text = readRest(file);
    closeFile(file);
    return text;
}

std::set<std::string> namesIn(const fs::path& directory)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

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
    EXPECT_EQ(readWholeFile((scratch.path() / "GAME.SMC").string()), "lower");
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
    const std::vector<Case> cases = {
        {"exact match among others", {"Game.smc", "GAME.SMC", "game.smc"}, "GAME.SMC", "GAME.SMC"},
        {"exact lower-case match", {"GAME.SMC", "game.smc"}, "game.smc", "game.smc"},
        {"no exact match: sorted first", {"game.smc", "Game.smc"}, "GAME.SMC", "Game.smc"},
        {"sorted by bytes, capitals first", {"gaME.smc", "gAME.SMC"}, "GAME.SMC", "gAME.SMC"},
    };
    NoFaults noFaults;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir scratch;
        DriveMapping drive('C', scratch.path());
        for (const std::string& name : c.onDisk) {
            writeText(scratch / name, name);
        }
        EXPECT_EQ(readWholeFile(std::string("C:\\") + c.asked), c.found);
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
    EXPECT_EQ(hostPath("roms\\SAVES\\game.smc"), "Roms/saves/Game.Smc");
}

TEST(OpenFile, CreatesANewFileUnderTheGivenSpelling)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    fs::create_directory(scratch / "roms");
    FileHandle file;
    ASSERT_TRUE(openFile(file, "C:\\ROMS\\NEW.SMC", OpenMode::createWrite)) << lastErrorText();
    EXPECT_TRUE(writeAll(file, bytesOf("fresh")));
    EXPECT_TRUE(closeFile(file));
    EXPECT_EQ(namesIn(scratch / "roms"), std::set<std::string>{"NEW.SMC"});
    EXPECT_EQ(readText(scratch / "roms" / "NEW.SMC"), "fresh");
    EXPECT_EQ(file.name, "C:\\ROMS\\NEW.SMC");
}

TEST(OpenFile, TruncatesTheExistingFileOfAnotherCase)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "game.smc", "a long old content");
    FileHandle file;
    ASSERT_TRUE(openFile(file, "C:\\GAME.SMC", OpenMode::createReadWrite)) << lastErrorText();
    EXPECT_TRUE(writeAll(file, bytesOf("new")));
    EXPECT_TRUE(seekFile(file, 0));
    EXPECT_EQ(readRest(file), "new");
    closeFile(file);
    EXPECT_EQ(namesIn(scratch.path()), std::set<std::string>{"game.smc"});
}

TEST(OpenFile, MapsADriveLetterToItsDirectory)
{
    NoFaults noFaults;
    ScratchDir scratch;
    fs::create_directory(scratch / "floppy");
    writeText(scratch / "floppy" / "GAME.1", "part one");
    DriveMapping drive('A', scratch / "floppy");
    for (const char* name : {"A:GAME.1", "A:\\GAME.1", "A:/GAME.1", "a:game.1", "A:\\\\GAME.1"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readWholeFile(name), "part one");
        EXPECT_TRUE(fileExists(name));
    }
    EXPECT_EQ(hostPath("A:GAME.1"), (scratch / "floppy" / "GAME.1").string());
    EXPECT_EQ(hostPath("A:"), (scratch / "floppy").string());
}

TEST(OpenFile, FailsOnADriveWithoutAMapping)
{
    NoFaults noFaults;
    ScratchDir scratch;
    WorkingDirectory cwd(scratch.path());
    UnmappedDrive drive('Q');
    for (OpenMode mode : {OpenMode::read, OpenMode::createWrite, OpenMode::readWrite, OpenMode::createReadWrite}) {
        SCOPED_TRACE(static_cast<int>(mode));
        FileHandle file;
        EXPECT_FALSE(openFile(file, "Q:\\GAME.SMC", mode));
        EXPECT_FALSE(isOpen(file));
        EXPECT_EQ(lastErrorText(), errorText(ENOENT));
    }
    FileHandle file;
    EXPECT_FALSE(createFresh(file, "Q:CTLX0.TMP"));
    EXPECT_EQ(lastErrorText(), errorText(ENOENT));
    EXPECT_FALSE(fileExists("Q:\\GAME.SMC"));
    EXPECT_EQ(hostPath("Q:\\GAME.SMC"), "");
    EXPECT_TRUE(namesIn(scratch.path()).empty());
}

TEST(OpenFile, FailsOnAnEmptyOrMissingName)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    FileHandle file;
    EXPECT_FALSE(openFile(file, "", OpenMode::read));
    EXPECT_EQ(lastErrorText(), errorText(ENOENT));
    EXPECT_FALSE(openFile(file, "C:\\MISSING.SMC", OpenMode::read));
    EXPECT_EQ(lastErrorText(), errorText(ENOENT));
    EXPECT_FALSE(openFile(file, "C:\\MISSING.SMC", OpenMode::readWrite));
    EXPECT_EQ(lastErrorText(), errorText(ENOENT));
    EXPECT_FALSE(openFile(file, "C:\\NODIR\\NEW.SMC", OpenMode::createWrite));
    EXPECT_EQ(lastErrorText(), errorText(ENOENT));
    EXPECT_TRUE(namesIn(scratch.path()).empty());
}

TEST(OpenFile, AcceptsBothSeparatorsAndDotComponents)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    fs::create_directories(scratch / "roms" / "sub");
    writeText(scratch / "roms" / "game.smc", "both");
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
        for (const char* name : {"C:\\ROMS", "C:\\roms\\", "C:\\ROMS\\."}) {
            SCOPED_TRACE(std::string(name) + " mode " + std::to_string(static_cast<int>(mode)));
            FileHandle file;
            EXPECT_FALSE(openFile(file, name, mode));
            EXPECT_FALSE(isOpen(file));
            EXPECT_EQ(lastErrorText(), "Is a directory");
        }
    }
    EXPECT_TRUE(fs::is_directory(scratch / "roms"));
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
    ASSERT_TRUE(openFile(file, "C:\\TWO", OpenMode::read));
    EXPECT_EQ(file.name, "C:\\TWO");
    EXPECT_EQ(readRest(file), "second");
    EXPECT_FALSE(openFile(file, "C:\\THREE", OpenMode::read));
    EXPECT_FALSE(isOpen(file));
    EXPECT_EQ(file.name, "C:\\THREE");  // the name for the error report
    EXPECT_TRUE(closeFile(file));
}

TEST(CreateFresh, MakesAnEmptyFileOpenForReadingAndWriting)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    FileHandle file;
    ASSERT_TRUE(createFresh(file, "C:\\CTLX0.TMP")) << lastErrorText();
    EXPECT_EQ(measureFile(file), 0);
    EXPECT_TRUE(writeAll(file, bytesOf("joined")));
    EXPECT_TRUE(seekFile(file, 0));
    EXPECT_EQ(readRest(file), "joined");  // open for reading as well
    closeFile(file);
    EXPECT_EQ(readText(scratch / "CTLX0.TMP"), "joined");
}

// Nothing that is there under the name, in any case and of any kind, is replaced, removed or
// followed: the caller takes the next name.
TEST(CreateFresh, LeavesEveryExistingEntryOfTheNameAlone)
{
    struct Case {
        const char* label;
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
        const auto before = namesIn(scratch.path());
        FileHandle file;
        EXPECT_FALSE(createFresh(file, c.name));
        EXPECT_EQ(lastErrorText(), errorText(EEXIST));
        EXPECT_FALSE(isOpen(file));
        EXPECT_EQ(namesIn(scratch.path()), before);
        EXPECT_FALSE(fs::exists(scratch / "nowhere"));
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
    for (const Case& c : std::vector<Case>{
             {"game.smc", "lower"}, {"Game.smc", "mixed"}, {"GAME.SMC", "upper"}, {"gAmE.sMc", "upper"}}) {
        SCOPED_TRACE(c.typed);
        keepTypedSpellings({c.typed});
        FileHandle file;
        ASSERT_TRUE(openFile(file, "GAME.SMC", OpenMode::read)) << lastErrorText();  // as the program holds it
        EXPECT_EQ(readRest(file), c.found);
        closeFile(file);
    }
    keepTypedSpellings({});
}

TEST(IdentityOf, TellsOneFileFromAnotherWhateverItIsCalled)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "GAME.SMC", "a");
    writeText(scratch / "OTHER.SMC", "b");
    fs::create_hard_link(scratch / "GAME.SMC", scratch / "LINKED.SMC");
    FileHandle file;
    ASSERT_TRUE(openFile(file, "C:\\game.smc", OpenMode::read));
    const auto opened = identityOf(file);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(identityOf("C:\\GAME.SMC"), opened);
    EXPECT_EQ(identityOf("C:\\LINKED.SMC"), opened);
    EXPECT_NE(identityOf("C:\\OTHER.SMC"), opened);
    EXPECT_FALSE(identityOf("C:\\MISSING.SMC").has_value());
    EXPECT_EQ(lastErrorText(), errorText(ENOENT));
    closeFile(file);
}

TEST(ReadExact, FailsOnAShortRead)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "SHORT.BIN", "0123456789");
    FileHandle file;
    ASSERT_TRUE(openFile(file, "C:\\SHORT.BIN", OpenMode::read));
    std::vector<std::uint8_t> buffer(16);
    EXPECT_FALSE(readExact(file, buffer));
    EXPECT_EQ(lastErrorText(), errorText(EIO));
    ASSERT_TRUE(seekFile(file, 4));
    EXPECT_TRUE(readExact(file, std::span(buffer).first(6)));
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 6), "456789");
    EXPECT_TRUE(readExact(file, std::span(buffer).first(0)));
    closeFile(file);
}

TEST(ReadSome, IsShortOnlyAtTheEndOfTheFile)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    const std::vector<std::uint8_t> content(100000, 0x5A);
    testing::writeFile(scratch / "BIG.BIN", content);
    FileHandle file;
    ASSERT_TRUE(openFile(file, "C:\\BIG.BIN", OpenMode::read));
    std::vector<std::uint8_t> buffer(65536);
    EXPECT_EQ(readSome(file, buffer), 65536);
    EXPECT_EQ(readSome(file, buffer), 100000 - 65536);
    EXPECT_EQ(readSome(file, buffer), 0);
    closeFile(file);
}

TEST(ReadSome, FailsOnAFileNotOpenForReading)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    FileHandle file;
    ASSERT_TRUE(openFile(file, "C:\\OUT.BIN", OpenMode::createWrite));
    std::vector<std::uint8_t> buffer(8);
    EXPECT_EQ(readSome(file, buffer), -1);
    EXPECT_EQ(lastErrorText(), errorText(EBADF));
    closeFile(file);
    EXPECT_EQ(readSome(file, buffer), -1);  // closed
    EXPECT_FALSE(readExact(file, buffer));
}

TEST(WriteAll, FailsWhenTheDeviceIsFull)
{
    NoFaults noFaults;
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    // openFile refuses a device, so the test opens it itself.
    FileHandle file{::open("/dev/full", O_WRONLY | O_CLOEXEC), "/dev/full"};
    ASSERT_TRUE(isOpen(file));
    EXPECT_FALSE(writeAll(file, std::vector<std::uint8_t>(4096, 1)));
    EXPECT_EQ(lastErrorText(), errorText(ENOSPC));
    closeFile(file);
}

TEST(WriteAll, FailsOnAFileOpenOnlyForReading)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "GAME.SMC", "unchanged");
    FileHandle file;
    ASSERT_TRUE(openFile(file, "C:\\GAME.SMC", OpenMode::read));
    EXPECT_FALSE(writeAll(file, bytesOf("x")));
    EXPECT_EQ(lastErrorText(), errorText(EBADF));
    closeFile(file);
    EXPECT_EQ(readText(scratch / "GAME.SMC"), "unchanged");
}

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
        EXPECT_TRUE(openFile(source, "C:\\SOURCE.BIN", OpenMode::read));
        EXPECT_TRUE(openFile(destination, "C:\\TARGET.BIN", OpenMode::createReadWrite));
        EXPECT_TRUE(writeAll(destination, bytesOf(destinationStart)));
    }
    ~CopyFiles()
    {
        closeFile(source);
        closeFile(destination);
    }
    std::vector<std::uint8_t> target()
    {
        closeFile(destination);
        return testing::readFile(scratch / "TARGET.BIN");
    }
    std::vector<std::uint8_t> bytes(std::size_t from, std::size_t count) const
    {
        return {content.begin() + static_cast<std::ptrdiff_t>(from),
                content.begin() + static_cast<std::ptrdiff_t>(from + count)};
    }

    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive;
    std::vector<std::uint8_t> content;
    FileHandle source;
    FileHandle destination;
};

TEST(ReadExactAt, ReadsAtTheOffsetAndLeavesThePositionAlone)
{
    CopyFiles files(300000, "");
    ASSERT_TRUE(seekFile(files.source, 7));
    std::vector<std::uint8_t> range(200001);
    ASSERT_TRUE(readExactAt(files.source, 1001, range)) << lastErrorText();
    EXPECT_TRUE(range == files.bytes(1001, 200001));
    std::vector<std::uint8_t> next(5);
    ASSERT_TRUE(readExact(files.source, next));
    EXPECT_TRUE(next == files.bytes(7, 5)) << "the position is where the seek left it";
}

TEST(ReadExactAt, ReadsOneStretchIntoItsPartsInTurnAndGoesOnAfterAShortCount)
{
    // Errno 0 cuts the first call short inside the second part: the rest must still arrive.
    CopyFiles files(300000, "");
    for (const int error : {-1, 0}) {
        SCOPED_TRACE(error);
        std::vector<std::uint8_t> first(1000);
        std::vector<std::uint8_t> second(5000);
        std::vector<std::uint8_t> third(7);
        const std::array<std::span<std::uint8_t>, 3> parts{first, second, third};
        if (error == 0) {
            setFaultPlan(FaultPlan{FileCall::read, 1, 0});
        }
        ASSERT_TRUE(readExactAt(files.source, 70000, parts)) << lastErrorText();
        setFaultPlan(std::nullopt);
        EXPECT_TRUE(first == files.bytes(70000, 1000));
        EXPECT_TRUE(second == files.bytes(71000, 5000));
        EXPECT_TRUE(third == files.bytes(76000, 7));
    }
}

TEST(ReadStretches, ReadsEachStretchIntoItsPlaceAndEveryRunOfTheFileWithOneCall)
{
    // Offsets in the file, lengths, and the reads they take: stretches that follow one another in
    // the file are one read whatever order they are given in; the first read of each case comes up
    // short (errno 0) on the second pass, and the rest must still arrive.
    struct Case {
        const char* label;
        std::vector<std::pair<std::int64_t, std::size_t>> stretches;
        int reads;
    };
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
                places.emplace_back(length, 0xEE);
            }
            std::vector<FileStretch> stretches;
            for (std::size_t i = 0; i < places.size(); ++i) {
                stretches.push_back(FileStretch{c.stretches[i].first, places[i]});
            }
            setFaultPlan(FaultPlan{FileCall::read, error == 0 ? 1 : 1 << 30, 0});
            EXPECT_EQ(readStretches(files.source, stretches), 0);
            const int reads = faultPlanCallsCounted();
            setFaultPlan(std::nullopt);
            if (error != 0) {
                EXPECT_EQ(reads, c.reads);
            }
            for (std::size_t i = 0; i < places.size(); ++i) {
                EXPECT_TRUE(places[i] == files.bytes(c.stretches[i].first, c.stretches[i].second)) << i;
            }
        }
    }
}

TEST(ReadStretches, GivesTheErrnoAndLeavesTheLayersLastFailureAlone)
{
    // The caller makes the errno the layer's failure when it takes the result: another thread may
    // be failing a call of its own meanwhile.
    struct Case {
        const char* label;
        std::int64_t offset;
        std::size_t length;
        std::optional<FaultPlan> plan;
        int error;
    };
    const Case cases[] = {
        {"a file that ends inside the stretch", 299990, 100, std::nullopt, EIO},
        {"an offset before the file", -1, 100, std::nullopt, EINVAL},
        {"a failing read", 0, 100, FaultPlan{FileCall::read, 1, EIO}, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CopyFiles files(300000, "");
        ASSERT_FALSE(readExactAt(files.source, -5, std::span<std::uint8_t>()));  // the last failure: EINVAL
        std::vector<std::uint8_t> place(c.length);
        std::array<FileStretch, 1> stretches{FileStretch{c.offset, place}};
        setFaultPlan(c.plan);
        EXPECT_EQ(readStretches(files.source, stretches), c.error);
        setFaultPlan(std::nullopt);
        EXPECT_EQ(lastErrorText(), errorText(EINVAL));
        const IoStatus status = fileFailure(files.source, c.error);
        EXPECT_EQ(status.message, "C:\\SOURCE.BIN: " + errorText(c.error));
        EXPECT_EQ(lastErrorText(), errorText(c.error));
    }
}

TEST(WriteAllAt, WritesAtTheOffsetAndLeavesThePositionAlone)
{
    CopyFiles files(100, "HDR");
    ASSERT_TRUE(writeAllAt(files.destination, 10, files.bytes(0, 100))) << lastErrorText();
    ASSERT_TRUE(writeAll(files.destination, bytesOf("END")));
    std::vector<std::uint8_t> expected = bytesOf("HDREND");
    expected.resize(10, 0);
    const std::vector<std::uint8_t> written = files.bytes(0, 100);
    expected.insert(expected.end(), written.begin(), written.end());
    EXPECT_TRUE(files.target() == expected);
}

TEST(ReadExactAt, AFileEndingInsideTheSpanFailsAsAnInputOutputError)
{
    CopyFiles files(3 * 32768 + 100, "");
    std::vector<std::uint8_t> span(4 * 32768);
    EXPECT_FALSE(readExactAt(files.source, 0, span));
    EXPECT_EQ(lastErrorText(), errorText(EIO));
}

TEST(ReadExactAtAndWriteAllAt, FailWithTheSystemsTextOnTheWrongAccessOrOffset)
{
    CopyFiles files(65536, "");
    std::vector<std::uint8_t> span(100);
    FileHandle readOnly;
    ASSERT_TRUE(openFile(readOnly, "C:\\SOURCE.BIN", OpenMode::read));
    EXPECT_FALSE(writeAllAt(readOnly, 0, span));
    EXPECT_EQ(lastErrorText(), errorText(EBADF));
    FileHandle writeOnly;
    ASSERT_TRUE(openFile(writeOnly, "C:\\OTHER.BIN", OpenMode::createWrite));
    EXPECT_FALSE(readExactAt(writeOnly, 0, span));
    EXPECT_EQ(lastErrorText(), errorText(EBADF));
    EXPECT_FALSE(readExactAt(files.source, -1, span));
    EXPECT_EQ(lastErrorText(), errorText(EINVAL));
    EXPECT_FALSE(writeAllAt(files.destination, -1, span));
    EXPECT_EQ(lastErrorText(), errorText(EINVAL));
    closeFile(readOnly);
    closeFile(writeOnly);
    EXPECT_TRUE(files.target().empty());
}

TEST(WriteAllAt, AFullDeviceFailsAsAFullDisk)
{
    NoFaults noFaults;
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    // openFile refuses a device, so the test opens it itself.
    FileHandle full{::open("/dev/full", O_WRONLY | O_CLOEXEC), "/dev/full"};
    ASSERT_TRUE(isOpen(full));
    const std::vector<std::uint8_t> span(100, 1);
    EXPECT_FALSE(writeAllAt(full, 0, span));
    EXPECT_EQ(lastErrorText(), errorText(ENOSPC));
    closeFile(full);
}

TEST(ReadExactAtAndWriteAllAt, PlannedFaultsFailAndShortCountsGoOnForTheRest)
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
        setFaultPlan(FaultPlan{c.call, 1, c.error});
        const bool ok = readExactAt(files.source, 0, span) && writeAllAt(files.destination, 0, span);
        setFaultPlan(std::nullopt);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_TRUE(files.target() == files.content);
        } else {
            EXPECT_EQ(lastErrorText(), errorText(c.error));
            EXPECT_TRUE(files.target().empty());
        }
    }
}

TEST(ReserveSpace, ReservesWithoutGrowingTheFile)
{
    // A run that fails after the reservation must leave what it wrote and nothing more.
    CopyFiles files(100, "HDR");
    ASSERT_TRUE(reserveSpace(files.destination, 3, 1 << 20)) << lastErrorText();
    EXPECT_TRUE(files.target() == bytesOf("HDR"));
}

TEST(ReserveSpace, FailsOnAFullDiskOrAFileNotOpenForWriting)
{
    CopyFiles files(100, "");
    if (!onTmpfs(files.scratch.path())) {  // tmpfs is not asked to reserve at all
        FileHandle readOnly;
        ASSERT_TRUE(openFile(readOnly, "C:\\SOURCE.BIN", OpenMode::read));
        EXPECT_FALSE(reserveSpace(readOnly, 0, 100));
        EXPECT_EQ(lastErrorText(), errorText(EBADF));
        closeFile(readOnly);
    }
    // The plan stands in for fallocate, which a file on tmpfs never asks: the file system says it is
    // another here, so that the reservation is asked wherever the test runs.
#ifdef __linux__
    systemCalls().fstatfs = [](int, struct statfs* info) {
        *info = {};
        info->f_type = EXT4_SUPER_MAGIC;
        return 0;
    };
#endif
    setFaultPlan(FaultPlan{FileCall::reserve, 1, ENOSPC});
    EXPECT_FALSE(reserveSpace(files.destination, 0, 100));
    EXPECT_EQ(lastErrorText(), errorText(ENOSPC));
    setFaultPlan(std::nullopt);
    restoreSystemCalls();
    EXPECT_FALSE(reserveSpace(files.destination, -1, 100));
    EXPECT_EQ(lastErrorText(), errorText(EINVAL));
}

TEST(ReserveSpace, PassesOverTmpfsWithoutAsking)
{
    // Reserving only cost time on tmpfs: even a file open for reading passes there.
    NoFaults noFaults;
    if (!fs::is_directory("/dev/shm") || !onTmpfs("/dev/shm")) {
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    }
    const fs::path file = fs::path("/dev/shm") / ("ctlx-reserve-" + std::to_string(::getpid()));
    testing::writeFile(file, bytesOf("HDR"));
    FileHandle readOnly;
    ASSERT_TRUE(openFile(readOnly, file.string(), OpenMode::read));
    EXPECT_TRUE(reserveSpace(readOnly, 0, 1 << 20)) << lastErrorText();
    closeFile(readOnly);
    fs::remove(file);
}

TEST(ReserveSpace, AFileThatCannotReservePassesSilently)
{
    NoFaults noFaults;
    if (!fs::exists("/dev/null")) {
        GTEST_SKIP() << "no /dev/null on this system";
    }
    FileHandle device{::open("/dev/null", O_WRONLY | O_CLOEXEC), "/dev/null"};
    ASSERT_TRUE(isOpen(device));
    EXPECT_TRUE(reserveSpace(device, 0, 1 << 20)) << lastErrorText();
    closeFile(device);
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
            systemCalls().fstatfs = [](int, struct statfs*) {
                errno = EIO;
                return -1;
            };
        }
        setFaultPlan(FaultPlan{FileCall::reserve, 1 << 30, EIO});
        EXPECT_TRUE(reserveSpace(files.destination, 0, 1 << 20)) << lastErrorText();
        EXPECT_EQ(faultPlanCallsCounted(), c.reservations);
        setFaultPlan(std::nullopt);
        restoreSystemCalls();
    }
}
#endif

TEST(FilePosition, GivesThePositionAndFailsAsASeek)
{
    CopyFiles files(100, "HDR");
    EXPECT_EQ(filePosition(files.destination), 3);
    setFaultPlan(FaultPlan{FileCall::seek, 1, EIO});
    EXPECT_EQ(filePosition(files.destination), -1);
    EXPECT_EQ(lastErrorText(), errorText(EIO));
    setFaultPlan(std::nullopt);
}

TEST(FaultPlan, CountsEveryCallOfItsKindWhenItsNthIsNeverReached)
{
    CopyFiles files(100, "");
    std::vector<std::uint8_t> span(10);
    setFaultPlan(FaultPlan{FileCall::read, 1000, EIO});
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(readExactAt(files.source, i, span));
    }
    EXPECT_EQ(faultPlanCallsCounted(), 3);
    setFaultPlan(std::nullopt);
}

TEST(MeasureFile, MeasuresASparseFileOfMoreThanTwoGiB)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    constexpr std::int64_t size = (std::int64_t{3} << 30) + 12345;
    constexpr std::int64_t farOffset = (std::int64_t{5} << 29) + 7;  // 2.5 GiB and a bit
    writeText(scratch / "HUGE.SMC", "AB");
    fs::resize_file(scratch / "HUGE.SMC", static_cast<std::uintmax_t>(size));
    FileHandle file;
    ASSERT_TRUE(openFile(file, "C:\\HUGE.SMC", OpenMode::readWrite));
    EXPECT_EQ(measureFile(file), size);
    std::vector<std::uint8_t> two(2);
    ASSERT_TRUE(readExact(file, two));  // measuring leaves the position at the start
    EXPECT_EQ(two, bytesOf("AB"));
    ASSERT_TRUE(seekFile(file, farOffset));
    ASSERT_TRUE(writeAll(file, bytesOf("FAR")));
    ASSERT_TRUE(seekFile(file, farOffset - 1));
    std::vector<std::uint8_t> four(4);
    ASSERT_TRUE(readExact(file, four));
    EXPECT_EQ(four, (std::vector<std::uint8_t>{0, 'F', 'A', 'R'}));
    EXPECT_EQ(measureFile(file), size);
    closeFile(file);
}

TEST(MeasureFile, FailsOnAClosedFile)
{
    NoFaults noFaults;
    FileHandle file;
    EXPECT_EQ(measureFile(file), -1);
    EXPECT_EQ(lastErrorText(), errorText(EBADF));
}

TEST(SeekFile, RefusesANegativeOffset)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "GAME.SMC", "abc");
    FileHandle file;
    ASSERT_TRUE(openFile(file, "C:\\GAME.SMC", OpenMode::read));
    EXPECT_FALSE(seekFile(file, -1));
    EXPECT_EQ(lastErrorText(), errorText(EINVAL));
    EXPECT_EQ(readRest(file), "abc");
    closeFile(file);
}

TEST(RenameFile, ReplacesAnExistingTarget)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "brenwick.sfc", "joined");
    writeText(scratch / "GAME.SMC", "old target");
    ASSERT_TRUE(renameFile("C:\\brenwick.sfc", "C:\\GAME.SMC")) << lastErrorText();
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
    ASSERT_TRUE(renameFile("C:\\WORK.TMP", "C:\\OUT\\GAME.SMC")) << lastErrorText();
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
    ASSERT_TRUE(writeAll(work, bytesOf("image")));
    ASSERT_TRUE(renameFile("C:\\CTLX0.TMP", "C:\\GAME.SMC"));
    ASSERT_TRUE(writeAll(work, bytesOf("+tail")));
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
    EXPECT_FALSE(renameFile("C:\\MISSING", "C:\\GAME.SMC"));
    EXPECT_EQ(lastErrorText(), errorText(ENOENT));
    EXPECT_FALSE(renameFile("C:\\GAME.SMC", "Q:\\GAME.SMC"));
    EXPECT_EQ(lastErrorText(), errorText(ENOENT));
    EXPECT_EQ(readText(scratch / "GAME.SMC"), "stays");
}

TEST(RemoveFile, RemovesTheFileFoundWhateverItsCase)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "Game.Smc", "doomed");
    writeText(scratch / "other.smc", "stays");
    EXPECT_TRUE(removeFile("C:\\GAME.SMC")) << lastErrorText();
    EXPECT_EQ(namesIn(scratch.path()), std::set<std::string>{"other.smc"});
    EXPECT_FALSE(removeFile("C:\\GAME.SMC"));
    EXPECT_EQ(lastErrorText(), errorText(ENOENT));
}

TEST(RemoveFile, RemovesALinkAndNotItsTarget)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    writeText(scratch / "victim", "precious");
    fs::create_symlink(scratch / "victim", scratch / "brenwick.sfc");
    EXPECT_TRUE(removeFile("C:\\brenwick.sfc"));
    EXPECT_EQ(namesIn(scratch.path()), std::set<std::string>{"victim"});
}

TEST(RemoveFile, LeavesADirectoryAlone)
{
    NoFaults noFaults;
    ScratchDir scratch;
    DriveMapping drive('C', scratch.path());
    fs::create_directory(scratch / "roms");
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
    writeText(scratch / "other.smc", "one");
    fs::create_hard_link(scratch / "game.smc", scratch / "HARD.SMC");
    fs::create_symlink("game.smc", scratch / "SOFT.SMC");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(sameFile(c.first, c.second), c.same);
        EXPECT_EQ(sameFile(c.second, c.first), c.same);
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
    fs::create_symlink("zelda.swc", scratch / "LINKED.SWC");
    fs::create_directory(scratch / "Sorted");
    writeText(scratch / "Sorted" / "A_.smc", "x");  // before "ab.smc" in byte order, after it upper-cased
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
        EXPECT_EQ(findFirstFile(c.pattern), c.found);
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
        EXPECT_EQ(findFirstFile(c.pattern), c.found);
    }
}

TEST(FindFirstFile, SearchesTheCurrentDirectoryForABareName)
{
    NoFaults noFaults;
    ScratchDir scratch;
    fs::create_directory(scratch / "sub");
    writeText(scratch / "sub" / "only.smc", "x");
    WorkingDirectory cwd(scratch.path());
    EXPECT_EQ(findFirstFile("*.*"), std::nullopt);  // a directory is no ordinary file
    writeText(scratch / "Second.swc", "x");
    writeText(scratch / "first.smc", "x");
    EXPECT_EQ(findFirstFile("*.*"), "FIRST.SMC");
    EXPECT_EQ(findFirstFile("*"), "FIRST.SMC");
    EXPECT_EQ(findFirstFile("S*"), "SECOND.SWC");
    EXPECT_EQ(findFirstFile(".\\*.SWC"), "SECOND.SWC");
    EXPECT_EQ(findFirstFile("SUB\\*"), "ONLY.SMC");
    EXPECT_EQ(findFirstFile("sub/../F*"), "FIRST.SMC");
}

// One attempt of each kind of call on a fresh fixture; didWork tells whether it did its real work.
struct FaultFixture {
    ScratchDir scratch;
    DriveMapping drive{'C', scratch.path()};
    FileHandle file;
};

struct FaultCase {
    const char* label;
    FileCall call;
    int nth;  // the call of the attempt that the plan hits
    std::function<bool(FaultFixture&)> attempt;
    std::function<bool(FaultFixture&)> didWork;
};

std::vector<FaultCase> faultCases()
{
    // Each fixture holds GAME.SMC ("0123456789") open for reading and writing at position 0.
    return {
        {"openFile", FileCall::open, 1,
         [](FaultFixture& f) { return openFile(f.file, "C:\\NEW.SMC", OpenMode::createWrite); },
         [](FaultFixture& f) { return fs::exists(f.scratch / "NEW.SMC"); }},
        {"createFresh", FileCall::open, 1, [](FaultFixture& f) { return createFresh(f.file, "C:\\CTLX0.TMP"); },
         [](FaultFixture& f) { return fs::exists(f.scratch / "CTLX0.TMP"); }},
        {"identityOf", FileCall::stat, 1, [](FaultFixture& f) { return identityOf(f.file).has_value(); },
         [](FaultFixture&) { return false; }},
        {"readSome", FileCall::read, 1,
         [](FaultFixture& f) {
             std::vector<std::uint8_t> buffer(4);
             return readSome(f.file, buffer) == 4;
         },
         [](FaultFixture& f) { return readRest(f.file) != "0123456789"; }},
        {"readExact", FileCall::read, 1,
         [](FaultFixture& f) {
             std::vector<std::uint8_t> buffer(4);
             return readExact(f.file, buffer);
         },
         [](FaultFixture& f) { return readRest(f.file) != "0123456789"; }},
        {"writeAll", FileCall::write, 1, [](FaultFixture& f) { return writeAll(f.file, bytesOf("ab")); },
         [](FaultFixture& f) { return readText(f.scratch / "GAME.SMC") != "0123456789"; }},
        {"seekFile", FileCall::seek, 1, [](FaultFixture& f) { return seekFile(f.file, 6); },
         [](FaultFixture& f) { return readRest(f.file) != "0123456789"; }},
        {"measureFile", FileCall::seek, 2,
         [](FaultFixture& f) {
             seekFile(f.file, 3);  // the first seek call; the measure is the second
             return measureFile(f.file) == 10;
         },
         [](FaultFixture& f) { return readRest(f.file) != "3456789"; }},
        {"renameFile", FileCall::rename, 1, [](FaultFixture&) { return renameFile("C:\\GAME.SMC", "C:\\MOVED"); },
         [](FaultFixture& f) { return !fs::exists(f.scratch / "GAME.SMC"); }},
        {"removeFile", FileCall::remove, 1, [](FaultFixture&) { return removeFile("C:\\GAME.SMC"); },
         [](FaultFixture& f) { return !fs::exists(f.scratch / "GAME.SMC"); }},
    };
}

void prepare(FaultFixture& f)
{
    writeText(f.scratch / "GAME.SMC", "0123456789");
    ASSERT_TRUE(openFile(f.file, "C:\\GAME.SMC", OpenMode::readWrite));
}

TEST(SetFaultPlan, FailsTheNthCallOfEachKindOnceWithoutDoingItsWork)
{
    NoFaults noFaults;
    for (const FaultCase& c : faultCases()) {
        SCOPED_TRACE(c.label);
        FaultFixture fixture;
        prepare(fixture);
        setFaultPlan(FaultPlan{c.call, c.nth, ENOSPC});
        EXPECT_FALSE(c.attempt(fixture));
        EXPECT_EQ(lastErrorText(), errorText(ENOSPC));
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
    ASSERT_TRUE(readExact(fixture.file, one));  // before the plan: not counted
    setFaultPlan(FaultPlan{FileCall::read, 3, EACCES});
    // Calls of other kinds do not count.
    ASSERT_TRUE(seekFile(fixture.file, 0));
    ASSERT_TRUE(writeAll(fixture.file, bytesOf("0")));
    ASSERT_TRUE(measureFile(fixture.file) == 10);
    FileHandle other;
    ASSERT_TRUE(openFile(other, "C:\\OTHER", OpenMode::createWrite));
    closeFile(other);
    ASSERT_TRUE(renameFile("C:\\OTHER", "C:\\MOVED"));
    ASSERT_TRUE(removeFile("C:\\MOVED"));
    std::vector<bool> results;
    for (int call = 1; call <= 5; ++call) {
        results.push_back(call % 2 == 0 ? readSome(fixture.file, one) == 1 : readExact(fixture.file, one));
    }
    EXPECT_EQ(results, (std::vector<bool>{true, true, false, true, true}));
    EXPECT_EQ(readRest(fixture.file), "456789");  // the failed read took nothing
}

TEST(SetFaultPlan, CountsSeeksAndMeasuresTogether)
{
    NoFaults noFaults;
    FaultFixture fixture;
    prepare(fixture);
    // A measure seeks twice, to the end and back: the seek after it is the third call.
    setFaultPlan(FaultPlan{FileCall::seek, 3, EIO});
    EXPECT_EQ(measureFile(fixture.file), 10);
    EXPECT_FALSE(seekFile(fixture.file, 4));
    EXPECT_EQ(lastErrorText(), errorText(EIO));
    EXPECT_TRUE(seekFile(fixture.file, 4));
    EXPECT_EQ(measureFile(fixture.file), 10);
}

TEST(SetFaultPlan, AnotherPlanStartsCountingAgain)
{
    NoFaults noFaults;
    FaultFixture fixture;
    prepare(fixture);
    setFaultPlan(FaultPlan{FileCall::write, 2, ENOSPC});
    EXPECT_TRUE(writeAll(fixture.file, bytesOf("a")));
    setFaultPlan(FaultPlan{FileCall::write, 2, ENOSPC});
    EXPECT_TRUE(writeAll(fixture.file, bytesOf("b")));
    EXPECT_FALSE(writeAll(fixture.file, bytesOf("c")));
    EXPECT_TRUE(writeAll(fixture.file, bytesOf("d")));
    closeFile(fixture.file);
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
    EXPECT_TRUE(openFile(file, "C:\\GAME.SMC", OpenMode::read));
    EXPECT_EQ(readRest(file), "abc");
    closeFile(file);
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
    EXPECT_TRUE(mayBeReplaced("C:\\NODIR\\NEW.SMC")) << "the make that follows says what is wrong";
    EXPECT_TRUE(mayBeReplaced("C:\\OLD.SMC"));
    EXPECT_FALSE(mayBeReplaced("C:\\ADIR"));
    EXPECT_EQ(lastErrorText(), "Is a directory");
    if (::geteuid() != 0) {
        fs::permissions(scratch / "old.smc", fs::perms::owner_read);
        EXPECT_FALSE(mayBeReplaced("C:\\OLD.SMC"));
        EXPECT_EQ(lastErrorText(), "Permission denied");
    }
    EXPECT_EQ(readText(scratch / "old.smc"), "old");
}

// A socket file in the directory, as a program listening there leaves one.
class SocketFile {
public:
    explicit SocketFile(const fs::path& path) : descriptor_(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string text = path.string();
        EXPECT_LT(text.size(), sizeof(address.sun_path));
        std::memcpy(address.sun_path, text.c_str(), std::min(text.size() + 1, sizeof(address.sun_path)));
        EXPECT_EQ(::bind(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }
    ~SocketFile() { ::close(descriptor_); }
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
        for (const OpenMode mode :
             {OpenMode::read, OpenMode::readWrite, OpenMode::createWrite, OpenMode::createReadWrite}) {
            SCOPED_TRACE(std::string(c.name) + " in mode " + std::to_string(static_cast<int>(mode)));
            FileHandle file;
            EXPECT_FALSE(openFile(file, c.name, mode));
            EXPECT_FALSE(isOpen(file));
            EXPECT_EQ(lastErrorText(), c.text);
            EXPECT_EQ(fileFailure(file).message, displayName(c.name) + ": " + c.text);
        }
    }
    EXPECT_EQ(fs::status("PIPE.SMC").type(), fs::file_type::fifo);
    EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"LINK.SMC", "PIPE.SMC", "SOCK.SMC"}));
}

// The one place a failure becomes text: every message of the layer is one of these.
TEST(DescribeFailure, NamesTheFileAndGivesTheSystemsTextOrWhatTheFileIs)
{
    struct Case {
        FileError failure;
        std::string text;
        std::string message;
    };
    // clang-format off
    const Case cases[] = {
        {{EIO,            {},                           "GAME.SMC"}, "Input/output error",         "GAME.SMC: Input/output error"},
        {{ENOENT,         {},                           {}},         "No such file or directory",  "No such file or directory"},
        {{EINVAL,         "a FIFO, not a regular file", "PIPE.SMC"}, "a FIFO, not a regular file", "PIPE.SMC: a FIFO, not a regular file"},
        {{notRegularFile, {},                           "A -> B"},   "Not a regular file",         "A -> B: Not a regular file"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(failureText(c.failure), c.text);
        EXPECT_EQ(describeFailure(c.failure), c.message);
    }
}

TEST(LastFailure, IsTheErrnoOrTheRefusalOfTheLastFailedCall)
{
    NoFaults noFaults;
    ScratchDir scratch;
    WorkingDirectory cwd(scratch.path());
    ASSERT_EQ(::mkfifo("PIPE.SMC", 0600), 0);
    FileHandle file;
    EXPECT_FALSE(openFile(file, "PIPE.SMC", OpenMode::read));
    EXPECT_EQ(lastFailure().refusal, "a FIFO, not a regular file");
    EXPECT_TRUE(lastFailure().name.empty());
    EXPECT_FALSE(openFile(file, "MISSING.SMC", OpenMode::read));
    EXPECT_EQ(lastFailure().error, ENOENT);
    EXPECT_TRUE(lastFailure().refusal.empty());
    EXPECT_EQ(fileFailure(file).message, describeFailure({ENOENT, {}, "MISSING.SMC"}));
}

TEST(OpenFile, OpensARegularFileThroughALinkForBlockingReadsAndWrites)
{
    NoFaults noFaults;
    ScratchDir scratch;
    WorkingDirectory cwd(scratch.path());
    writeText("REAL.SMC", "image");
    fs::create_symlink("REAL.SMC", "LINK.SMC");
    FileHandle file;
    ASSERT_TRUE(openFile(file, "LINK.SMC", OpenMode::readWrite)) << lastErrorText();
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
    EXPECT_FALSE(mayBeReplaced("PIPE.SWC"));
    EXPECT_EQ(lastErrorText(), "a FIFO, not a regular file");
    EXPECT_FALSE(mayBeReplaced("SOCK.SWC"));
    EXPECT_EQ(lastErrorText(), "a socket, not a regular file");
    if (fs::exists("/dev/null")) {
        EXPECT_FALSE(mayBeReplaced("/DEV/NULL"));
        EXPECT_EQ(lastErrorText(), "a character device, not a regular file");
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
    fs::create_directory("c");
    fs::create_directory("C");
    writeText("c/GAME.SMC", "lower folder");
    writeText("C/GAME.SMC", "upper folder");
    struct Case {
        std::vector<std::string> typed;
        const char* held;
        const char* found;
    };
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
    keepTypedSpellings({"roms/MFJ.swc"});
    FileHandle file;
    ASSERT_TRUE(openFile(file, "ROMS/MFJ.SWC", OpenMode::createWrite)) << lastErrorText();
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
    EXPECT_EQ(displayName("BF/X.SMC"), "bf/x.smc");
    EXPECT_EQ(displayName("NODIR/X.SWC"), "nodir/x.swc");
    EXPECT_EQ(displayName("BF/NEW.SWC"), "bf/NEW.SWC");
    EXPECT_EQ(fileFailure("NODIR/X.SWC").message.substr(0, 12), "nodir/x.swc:");
    keepTypedSpellings({});
}

TEST(CreateFresh, MakesTheFileInTheFolderTheNameBesideLeadsTo)
{
    NoFaults noFaults;
    ScratchDir scratch;
    WorkingDirectory cwd(scratch.path());
    fs::create_directory("c");
    fs::create_directory("C");
    keepTypedSpellings({"C/GAME.SMC", "c/out.swc"});
    FileHandle file;
    const std::optional<FreshFile> made = createFresh(file, "C/OUT.SWC", "CTLX0.TMP");
    ASSERT_TRUE(made) << lastErrorText();
    EXPECT_EQ(file.name, "c/CTLX0.TMP");
    EXPECT_EQ(made->hostPath, "c/CTLX0.TMP");
    EXPECT_EQ(made->identity, identityOf(file));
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
    const std::optional<FreshFile> made = createFresh(file, "OUT.SWC", "CTLX0.TMP");
    ASSERT_TRUE(made) << lastErrorText();
    EXPECT_TRUE(closeFile(file));
    writeText("USERS.SMC", "a user's file");
    fs::rename("USERS.SMC", "CTLX0.TMP");  // another file under the name made
    EXPECT_TRUE(removeFresh(*made));
    EXPECT_EQ(readText("CTLX0.TMP"), "a user's file");

    const std::optional<FreshFile> second = createFresh(file, "OUT.SWC", "CTLX1.TMP");
    ASSERT_TRUE(second) << lastErrorText();
    EXPECT_TRUE(closeFile(file));
    setFaultPlan(FaultPlan{FileCall::stat, 1, EIO});  // the look at it fails: it stays, said so
    EXPECT_FALSE(removeFresh(*second));
    EXPECT_EQ(lastErrorText(), errorText(EIO));
    EXPECT_TRUE(fs::exists("CTLX1.TMP"));
    EXPECT_TRUE(removeFresh(*second));
    EXPECT_FALSE(fs::exists("CTLX1.TMP"));
    EXPECT_TRUE(removeFresh(*second));  // gone already
}

// A user's -rw------- OUT.SWC once became -rw-r--r-- when replaced.
TEST(TakeOverAttributes, AReplacingFileKeepsThePermissionBitsOfTheOld)
{
    NoFaults noFaults;
    ScratchDir scratch;
    WorkingDirectory cwd(scratch.path());
    for (const fs::perms old : {fs::perms(0600), fs::perms(0640), fs::perms(0444), fs::perms(0755)}) {
        SCOPED_TRACE(static_cast<int>(old));
        writeText("OUT.SWC", "old");
        fs::permissions("OUT.SWC", old);
        FileHandle file;
        const std::optional<FreshFile> made = createFresh(file, "OUT.SWC", "CTLX0.TMP");
        ASSERT_TRUE(made) << lastErrorText();
        EXPECT_TRUE(takeOverAttributes(file, "out.swc")) << lastErrorText();
        EXPECT_TRUE(closeFile(file));
        EXPECT_TRUE(renameFresh(*made, "OUT.SWC")) << lastErrorText();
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
    const mode_t mask = ::umask(022);
    FileHandle file;
    const std::optional<FreshFile> made = createFresh(file, "NEW.SWC", "CTLX0.TMP");
    ASSERT_TRUE(made) << lastErrorText();
    EXPECT_TRUE(takeOverAttributes(file, "NEW.SWC")) << lastErrorText();
    EXPECT_TRUE(closeFile(file));
    EXPECT_TRUE(renameFresh(*made, "NEW.SWC"));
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
    ASSERT_TRUE(createFresh(file, "OUT.SWC", "CTLX0.TMP")) << lastErrorText();
    for (const FileCall call : {FileCall::stat, FileCall::attributes}) {
        setFaultPlan(FaultPlan{call, 1, EIO});
        EXPECT_FALSE(takeOverAttributes(file, "OUT.SWC"));
        EXPECT_EQ(lastErrorText(), errorText(EIO));
    }
    EXPECT_TRUE(closeFile(file));
}

}  // namespace
}  // namespace ctlx
