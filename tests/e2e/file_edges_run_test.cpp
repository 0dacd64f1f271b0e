// Files as they really are, met through the built program: devices, FIFOs and sockets where an
// image belongs, folders whose names differ only in case, a target named like the run's own
// files, replaced files' modes, and names kept as typed. Each case lists the directory before and
// after (names, kinds, modes and checksums) with the status and the message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_ctlx.h"
#include "support/image_builder.h"

namespace ctlx::testing {
namespace {

namespace fs = std::filesystem;

// Every entry under the directory: its kind, its permission bits and, for a regular file, a
// checksum of its bytes (FNV-1a: enough to tell contents apart here).
using Listing = std::map<std::string, std::string>;

std::string checksumOf(const fs::path& path)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const std::uint8_t byte : readFile(path)) {
        hash = (hash ^ byte) * 1099511628211ULL;
    }
    return std::to_string(hash);
}

std::string kindOf(const fs::file_status& status)
{
    switch (status.type()) {
    case fs::file_type::regular: return "file";
    case fs::file_type::directory: return "dir";
    case fs::file_type::fifo: return "fifo";
    case fs::file_type::socket: return "socket";
    case fs::file_type::character: return "chardev";
    case fs::file_type::symlink: return "link";
    default: return "other";
    }
}

Listing listDirectory(const fs::path& directory)
{
    Listing listing;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
        const fs::file_status status = entry.symlink_status();
        // Appended piece by piece: GCC 12 warns falsely about a string built from a literal in Release.
        std::string text = kindOf(status);
        text += ' ';
        text += std::to_string(static_cast<int>(status.permissions()) & 0777);
        if (status.type() == fs::file_type::regular) {
            text += ' ';
            text += checksumOf(entry.path());
        }
        listing[fs::relative(entry.path(), directory).string()] = text;
    }
    return listing;
}

// The entries that differ between two listings, one line each, for a readable failure.
std::string changesBetween(const Listing& before, const Listing& after)
{
    std::string changes;
    for (const auto& [name, text] : before) {
        const auto found = after.find(name);
        if (found == after.end()) {
            changes += "gone: " + name + "\n";
        } else if (found->second != text) {
            changes += "changed: " + name + " (" + text + " -> " + found->second + ")\n";
        }
    }
    for (const auto& [name, text] : after) {
        if (before.count(name) == 0) {
            changes += "new: " + name + " (" + text + ")\n";
        }
    }
    return changes;
}

std::string readWholeText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ImageSpec imageOf(CopierFamily family, int sizeMbit)
{
    ImageSpec recipe;
    recipe.family = family;
    recipe.sizeMbit = sizeMbit;
    recipe.romSize = sizeMbit <= 8 ? 10 : 11;
    return recipe;
}

class SocketFile {
public:
    explicit SocketFile(const fs::path& path) : descriptor_(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string text = path.string();
        if (text.size() < sizeof(address.sun_path)) {
            std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
            bound_ = ::bind(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        }
    }
    ~SocketFile() { ::close(descriptor_); }
    SocketFile(const SocketFile&) = delete;
    SocketFile& operator=(const SocketFile&) = delete;
    bool bound() const { return bound_; }

private:
    int descriptor_;
    bool bound_ = false;
};

// Runs the program; should it wait in the open of a FIFO, the FIFO is opened from here after a
// while so that the run can end, and the test fails: a FIFO must be refused, not waited on.
struct Outcome {
    CtlxResult result;
    bool waitedOnAFifo = false;
};

Outcome runReleasingFifos(const fs::path& directory, const std::vector<std::string>& args,
                          const std::vector<fs::path>& fifos, const std::string& input = {})
{
    std::atomic<bool> done{false};
    std::atomic<bool> released{false};
    std::thread watchdog([&] {
        for (int tick = 0; tick < 200 && !done; ++tick) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!done) {
            released = true;
            for (const fs::path& fifo : fifos) {
                // Read and write at once: never waits, and lets an open of either side through.
                const int descriptor = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
                if (descriptor >= 0) {
                    ::close(descriptor);
                }
            }
        }
    });
    Outcome outcome;
    outcome.result = runCtlxProgram({directory, args, input, {}});
    done = true;
    watchdog.join();
    outcome.waitedOnAFifo = released;
    return outcome;
}

struct Place {
    ScratchDir dir;

    void image(const std::string& name, CopierFamily family = CopierFamily::mgd, int sizeMbit = 8) const
    {
        writeFile(dir / name, makeImageFile(imageOf(family, sizeMbit)));
    }
    // A set of parts as the program's own split makes them.
    void set(const std::string& firstPart, int sizeMbit, int partMbit, CopierFamily family = CopierFamily::swc) const
    {
        image("WHOLE.SWC", family, sizeMbit);
        const CtlxResult split =
            runCtlxProgram({dir.path(), {"/S" + std::to_string(partMbit), "WHOLE.SWC", firstPart}, {}, {}});
        ASSERT_EQ(split.status, 0) << split.err;
        fs::remove(dir / "WHOLE.SWC");
    }
    void fifo(const std::string& name) const { ASSERT_EQ(::mkfifo((dir / name).c_str(), 0644), 0); }
};

TEST(FileEdges, NoFileButARegularOneIsReadOrReplacedAndAFifoIsNeverWaitedOn)
{
    enum class Special { fifo, socket, device };
    struct Case {
        const char* label;
        Special special;
        const char* specialName;
        std::vector<std::string> args;
        const char* message;
        bool set = false;     // a four-part set PART.1 .. PART.4 of a 16 Mbit image is there
        bool mgdSet = false;  // and an MGD-family one, GA .. GD
    };
    // clang-format off
    const std::vector<Case> cases{
        {"FIFO as the report's source",  Special::fifo,   "PIPE.SMC", {"PIPE.SMC"},                    "PIPE.SMC: a FIFO, not a regular file"},
        {"FIFO as /C's source",          Special::fifo,   "PIPE.SMC", {"/C", "PIPE.SMC", "OUT.SWC"},   "PIPE.SMC: a FIFO, not a regular file"},
        {"FIFO as /N's source",          Special::fifo,   "PIPE.SMC", {"/N", "PIPE.SMC"},              "PIPE.SMC: a FIFO, not a regular file"},
        {"FIFO as /C's target",          Special::fifo,   "PIPE.SWC", {"/C", "GAME.SMC", "PIPE.SWC"},  "Target File Open Error!!: PIPE.SWC: a FIFO, not a regular file"},
        {"FIFO as /J's target",          Special::fifo,   "PIPE.SWC", {"/J", "PART.1", "PIPE.SWC"},    "PIPE.SWC: a FIFO, not a regular file", true},
        {"FIFO as a part /J reads",      Special::fifo,   "PART.3",   {"/J", "PART.1", "OUT.SWC"},     "PART.3: a FIFO, not a regular file", true},
        {"FIFO as a part /C reads",      Special::fifo,   "PART.2",   {"/C", "PART.1", "OUT.MGD"},     "PART.2: a FIFO, not a regular file", true},
        {"FIFO as /S's first part",      Special::fifo,   "SPLIT.1",  {"/S4", "GAME.SMC", "SPLIT.1"},  "SPLIT.1: a FIFO, not a regular file"},
        {"FIFO as a later part of /S",   Special::fifo,   "SPLIU.1",  {"/S4", "GAME.SMC", "SPLIT.1"},  "Split File [SPLIU.1] Open Error!!"},
        {"socket as the source",         Special::socket, "SOCK.SMC", {"/C", "SOCK.SMC", "OUT.SWC"},   "SOCK.SMC: a socket, not a regular file"},
        {"socket as the target",         Special::socket, "SOCK.SWC", {"/F", "GAME.SMC", "SOCK.SWC"},  "Target File Open Error!!: SOCK.SWC: a socket, not a regular file"},
        {"socket as /M's source",        Special::socket, "SOCK.SMC", {"/M", "SOCK.SMC"},              "SOCK.SMC: a socket, not a regular file"},
        {"device as the target",         Special::device, "NULL.SWC", {"/C", "GAME.SMC", "NULL.SWC"},  "Target File Open Error!!: NULL.SWC: a character device, not a regular file"},
        {"device as a part",             Special::device, "PART.2",   {"/J", "PART.1", "OUT.SWC"},     "PART.2: a character device, not a regular file", true},
        {"device as the report's source", Special::device, "null.smc", {"NULL.SMC"},                   "null.smc: a character device, not a regular file"},
        // An MGD-family join ends at the first part that is not there: a FIFO is there.
        {"FIFO as a part of an MGD set", Special::fifo,   "GC",       {"/J", "GA", "OUT.MGD"},         "GC: a FIFO, not a regular file", false, true},
        {"FIFO as an MGD part under /C", Special::fifo,   "GB",       {"/C", "GA", "OUT.SWC"},         "GB: a FIFO, not a regular file", false, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Place place;
        place.image("GAME.SMC");
        if (c.set || c.mgdSet) {
            place.set(c.set ? "PART.1" : "GA", 16, 4, c.set ? CopierFamily::swc : CopierFamily::mgd);
            fs::remove(place.dir / c.specialName);
        }
        std::vector<fs::path> fifos;
        std::unique_ptr<SocketFile> socketFile;
        switch (c.special) {
        case Special::fifo:
            place.fifo(c.specialName);
            fifos.push_back(place.dir / c.specialName);
            break;
        case Special::socket:
            socketFile = std::make_unique<SocketFile>(place.dir / c.specialName);
            ASSERT_TRUE(socketFile->bound());
            break;
        case Special::device:
            // The node of /dev/null, made here so that nothing outside the test is at stake; only
            // a privileged run may make one.
            if (::mknod((place.dir / c.specialName).c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                continue;
            }
            break;
        }
        const Listing before = listDirectory(place.dir.path());
        const Outcome outcome = runReleasingFifos(place.dir.path(), c.args, fifos, "A NAME\n");
        const Listing after = listDirectory(place.dir.path());
        EXPECT_FALSE(outcome.waitedOnAFifo);
        EXPECT_EQ(outcome.result.status, 1) << outcome.result.out;
        EXPECT_NE((outcome.result.out + outcome.result.err).find(c.message), std::string::npos)
            << outcome.result.err << outcome.result.out;
        // A split refused at a later part is the set's all-or-nothing to settle; here no file of
        // the run stays, and the special file and every other file are as they were.
        Listing expected = before;
        Listing seen = after;
        if (std::string(c.specialName) == "SPLIU.1") {
            seen.erase("SPLIT.1");
            expected.erase("SPLIT.1");
        }
        EXPECT_EQ(seen, expected) << changesBetween(before, after);
    }
}

// With folders c and C side by side, "/C c/GAME.SMC c/OUT.SWC" once read C/GAME.SMC and replaced
// C/OUT.SWC: the "C" of "/C" lent its spelling to the folder.
TEST(FileEdges, EachNameFindsTheFolderTypedInItsOwnArgument)
{
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::vector<std::string> changed;  // what the run may change, all in the folder typed
        std::string input;
    };
    const std::vector<Case> cases{
        {"/C into the lower folder", {"/C", "c/GAME.SMC", "c/OUT.SWC"}, {"c/OUT.SWC"}, ""},
        {"/C into the upper folder", {"/C", "C/GAME.SMC", "C/OUT.SWC"}, {"C/OUT.SWC"}, ""},
        {"/C across the twins", {"/C", "c/GAME.SMC", "C/OUT.SWC"}, {"C/OUT.SWC"}, ""},
        {"/N in the lower folder", {"/N", "n/GAME.SMC"}, {"n/GAME.SMC"}, "NEW NAME\n"},
        {"/N in the upper folder", {"/N", "N/GAME.SMC"}, {"N/GAME.SMC"}, "NEW NAME\n"},
        {"/S in the lower folder", {"/S4", "c/GAME.SMC", "c/PART.1"}, {"c/PART.1", "c/PARU.1"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Place place;
        for (const char* folder : {"c", "C", "n", "N"}) {
            fs::create_directory(place.dir / folder);
            place.image(std::string(folder) + "/GAME.SMC");
        }
        // The twin's files differ, so that reading the wrong one shows.
        writeFile(place.dir / "C/GAME.SMC", makeImageFile(imageOf(CopierFamily::mgd, 12)));
        writeFile(place.dir / "N/GAME.SMC", makeImageFile(imageOf(CopierFamily::mgd, 12)));
        writeFile(place.dir / "c/OUT.SWC", {1});
        writeFile(place.dir / "C/OUT.SWC", {2});
        const Listing before = listDirectory(place.dir.path());
        const CtlxResult result = runCtlxProgram({place.dir.path(), c.args, c.input, {}});
        const Listing after = listDirectory(place.dir.path());
        EXPECT_EQ(result.status, 0) << result.err << result.out;
        Listing unchanged = after;
        for (const std::string& name : c.changed) {
            EXPECT_NE(after.count(name), 0u) << name;
            EXPECT_NE(before.count(name) ? before.at(name) : "", after.count(name) ? after.at(name) : "") << name;
            unchanged.erase(name);
        }
        Listing expected = before;
        for (const std::string& name : c.changed) {
            expected.erase(name);
        }
        EXPECT_EQ(unchanged, expected) << changesBetween(before, after);
    }
    // What /C read: the 8 Mbit image of the folder typed, not the 12 Mbit twin.
    const Place place;
    fs::create_directory(place.dir / "c");
    fs::create_directory(place.dir / "C");
    place.image("c/GAME.SMC");
    writeFile(place.dir / "C/GAME.SMC", makeImageFile(imageOf(CopierFamily::mgd, 12)));
    ASSERT_EQ(runCtlxProgram({place.dir.path(), {"/C", "c/GAME.SMC", "c/OUT.SWC"}, {}, {}}).status, 0);
    EXPECT_EQ(fs::file_size(place.dir / "c/OUT.SWC"), 512u + (8u << 17));
}

// "/C PART.1 CTLX1.TMP" of a four-part set once showed a full bar, said nothing and left no file:
// the target was the name of the run's own temporary file, which the end of the run removed.
TEST(FileEdges, ATargetNamedLikeTheRunsOwnFilesIsMadeAndKept)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"/C", "PART.1", "CTLX1.TMP"}, {"/C", "PART.1", "ctlx0.tmp"}, {"/J", "PART.1", "CTLX0.TMP"}}) {
        SCOPED_TRACE(args[0] + " " + args[2]);
        const Place place;
        place.set("PART.1", 16, 4);
        const Listing before = listDirectory(place.dir.path());
        const CtlxResult result = runCtlxProgram({place.dir.path(), args, {}, {}});
        const Listing after = listDirectory(place.dir.path());
        EXPECT_EQ(result.status, 0) << result.err;
        const std::string target = args[2];
        ASSERT_NE(after.count(target), 0u) << changesBetween(before, after);
        EXPECT_EQ(fs::file_size(place.dir / target), (args[0] == "/J" ? 512u : 0u) + (16u << 17));
        Listing rest = after;
        rest.erase(target);
        EXPECT_EQ(rest, before) << changesBetween(before, after);
    }
}

// A user's -rw------- OUT.SWC once became -rw-r--r--.
TEST(FileEdges, AReplacedFileKeepsItsPermissionBits)
{
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::vector<std::string> replaced;
        std::string input;
    };
    const std::vector<Case> cases{
        {"/C target", {"/C", "GAME.SMC", "OUT.SWC"}, {"OUT.SWC"}, ""},
        {"/F target", {"/F", "GAME.SMC", "OUT.SWC"}, {"OUT.SWC"}, ""},
        {"/S parts", {"/S4", "GAME.SMC", "PART.1"}, {"PART.1", "PARU.1"}, ""},
        {"/J target", {"/J", "SET.1", "OUT.SWC"}, {"OUT.SWC"}, ""},
        {"/N card name", {"/N", "GAME.SMC"}, {"GAME.SMC"}, "NEW NAME\n"},
    };
    for (const int mode : {0600, 0640}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + " " + std::to_string(mode));
            const Place place;
            place.set("SET.1", 8, 4);
            place.image("GAME.SMC");
            for (const std::string& name : c.replaced) {
                if (!fs::exists(place.dir / name)) {
                    writeFile(place.dir / name, {1, 2, 3});
                }
                fs::permissions(place.dir / name, static_cast<fs::perms>(mode));
            }
            const CtlxResult result = runCtlxProgram({place.dir.path(), c.args, c.input, {}});
            EXPECT_EQ(result.status, 0) << result.err;
            for (const std::string& name : c.replaced) {
                EXPECT_EQ(static_cast<int>(fs::status(place.dir / name).permissions()), mode) << name;
                EXPECT_GT(fs::file_size(place.dir / name), 3u) << name;
            }
        }
    }
    // A new file: 0666 less the umask, as before (the test's umask is the environment's).
    const Place place;
    place.image("GAME.SMC");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(runCtlxProgram({place.dir.path(), {"/C", "GAME.SMC", "NEW.SWC"}, {}, {}}).status, 0);
    EXPECT_EQ(static_cast<int>(fs::status(place.dir / "NEW.SWC").permissions()), 0666 & ~static_cast<int>(mask));
}

std::vector<std::string> namesIn(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// "ctlx /C MonsterFarmJump.sfc MFJ.swc" once made MFJ.SWC, and a script's next "cmp MFJ.swc"
// found nothing. Parts take the case typed letter by letter, a stepped letter the case of the
// letter it stepped from.
TEST(FileEdges, NewFilesKeepTheSpellingTyped)
{
    struct Case {
        const char* label;
        std::vector<std::vector<std::string>> runs;
        std::vector<std::string> names;  // the directory afterwards
    };
    // clang-format off
    const std::vector<Case> cases{
        {"/C to a lower-case extension", {{"/C", "MonsterFarmJump.sfc", "MFJ.swc"}},
         {"MFJ.swc", "MonsterFarmJump.sfc"}},
        {"/S of an MGD image, the name's last letter stepped", {{"/S4", "MonsterFarmJump.sfc", "sf16a"}},
         {"MonsterFarmJump.sfc", "sf16a", "sf16b"}},
        {"/S of an SWC image, the extension stepped", {{"/C", "MonsterFarmJump.sfc", "MFJ.swc"}, {"/S4", "MFJ.swc", "game.1"}},
         {"MFJ.swc", "MonsterFarmJump.sfc", "game.1", "game.2"}},
        {"/S and /J in mixed case", {{"/C", "MonsterFarmJump.sfc", "MFJ.swc"}, {"/S4", "MFJ.swc", "Part.a"}, {"/J", "part.A", "Joined.Swc"}},
         {"Joined.Swc", "MFJ.swc", "MonsterFarmJump.sfc", "Part.a", "Part.b"}},
        {"/J of lower-case parts", {{"/S4", "MonsterFarmJump.sfc", "sf16a"}, {"/J", "sf16a", "whole.mgd"}},
         {"MonsterFarmJump.sfc", "sf16a", "sf16b", "whole.mgd"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Place place;
        place.image("MonsterFarmJump.sfc");
        for (const std::vector<std::string>& args : c.runs) {
            const CtlxResult result = runCtlxProgram({place.dir.path(), args, {}, {}});
            EXPECT_EQ(result.status, 0) << args[0] << ": " << result.err;
        }
        EXPECT_EQ(namesIn(place.dir.path()), c.names);
    }
}

// Messages once named "../BF/X.SMC" for ../bf/x.smc and "NODIR/X.SWC" for nodir/x.swc.
TEST(FileEdges, MessagesNameEachFileAsItIsOnDisk)
{
    const Place place;
    fs::create_directory(place.dir / "bf");
    fs::create_directory(place.dir / "run");
    place.image("bf/x.smc");
    place.fifo("bf/pipe.smc");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases{
        {{"/C", "../BF/X.SMC", "nodir/x.swc"}, "Target File Open Error!!: nodir/x.swc: No such file or directory"},
        {{"/C", "../bf/nothere.smc", "x.swc"}, "../bf/nothere.smc: No such file or directory"},
        {{"../Bf/PIPE.smc"}, "../bf/pipe.smc: a FIFO, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const CtlxResult result = runCtlxProgram({place.dir / "run", c.args, {}, {}});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE((result.err + result.out).find(c.message), std::string::npos) << result.err << result.out;
    }
}

}  // namespace
}  // namespace ctlx::testing

namespace ctlx::testing {
namespace {

// Run as root, /dev/stdout once became a 1 MiB regular file in /dev: the link led through
// /proc/self/fd/1 to a regular file, so the target passed as one, and the work file was renamed
// over the link. Standard output here is a regular file, as in `ctlx ... /dev/stdout > out.swc`.
TEST(FileEdges, ATargetThatIsALinkIntoDevOrProcIsRefused)
{
    const Place place;
    place.image("G.MGD");
    const ScratchDir elsewhere;  // a link of the user's own that leads into /dev
    const std::string mine = (elsewhere / "MINE.SWC").string();
    fs::create_symlink("/dev/stdout", mine);
    for (const std::string& target :
         {std::string("/dev/stdout"), std::string("/dev/fd/1"), std::string("/proc/self/fd/1"), mine}) {
        SCOPED_TRACE(target);
        const fs::path devStdout = fs::read_symlink("/dev/stdout");
        const Listing before = listDirectory(place.dir.path());
        const std::string command = "cd '" + place.dir.path().string() + "' && '" + ctlxBinary() + "' /C G.MGD " +
                                    target + " > OUT.TXT 2> ERR.TXT";
        const int status = std::system(command.c_str());
        const std::string error = readWholeText(place.dir / "ERR.TXT");
        fs::remove(place.dir / "OUT.TXT");
        fs::remove(place.dir / "ERR.TXT");

        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << " " << error;
        EXPECT_NE(error.find(": a link into /dev or /proc, not a file to replace"), std::string::npos) << error;
        EXPECT_EQ(fs::read_symlink("/dev/stdout"), devStdout) << "the link stays a link";
        EXPECT_EQ(listDirectory(place.dir.path()), before) << changesBetween(before, listDirectory(place.dir.path()));
    }
}

// After a SIGKILL the run's own files stay; the next run that writes there says what each holds
// and leaves it, and its own work goes on under other names.
TEST(FileEdges, FilesOfTheRunsOwnLeftByAnEarlierRunAreNamedAndKept)
{
    const Place place;
    place.image("G.MGD");
    writeFile(place.dir / "CTLX0.TMP", std::vector<std::uint8_t>{1, 2, 3});
    writeFile(place.dir / "ctlx4.old", std::vector<std::uint8_t>{4, 5});
    const Listing before = listDirectory(place.dir.path());

    const CtlxResult result = runCtlxProgram({place.dir.path(), {"/C", "G.MGD", "OUT.SWC"}, {}, {}});

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "CTLX0.TMP: an unfinished output, left by a run that was killed or is still running; left as it is\n"
              "ctlx4.old: an old file kept aside while a set was replaced (the set beside it may be mixed), left by "
              "a run that was killed or is still running; left as it is\n");
    Listing after = listDirectory(place.dir.path());
    ASSERT_EQ(after.count("OUT.SWC"), 1u);
    after.erase("OUT.SWC");
    EXPECT_EQ(after, before) << changesBetween(before, after);
}

}  // namespace
}  // namespace ctlx::testing
