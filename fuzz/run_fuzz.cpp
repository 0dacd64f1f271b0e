// Fuzz target: a whole run of ctlx, in process, on an arbitrary image and an arbitrary command line
// in a scratch directory, every command word, the keys of the name editor and the disk prompts from
// the fuzz data. Besides the sanitizers it checks what a run must never do: change or make any file
// that the command line's synopsis does not name as an output (the target of /C /F /J, the parts of
// /Sxx, the source of /N /M; nothing for the report or a command line that fits no form), end with
// status 0 without every output there, leave a temporary target behind, or reach outside the
// scratch directory (every path the file layer resolves is checked, see fuzz/scratch.h).
#include <dirent.h>
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "fuzz/compact_image.h"
#include "fuzz/scratch.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "support/in_process.h"

namespace fs = std::filesystem;

namespace {

// clang-format off
// Command words and names that reach every form of the command line; a fuzzed word may also be
// taken as it is from the data.
constexpr const char* words[] = {
    "/C", "/F", "/J", "/N", "/M", "/S1", "/S4", "/S08", "/S0", "/S100", "/S", "/SPLIT", "/s2", "/X",
    "GAME.SMC", "game.smc", "OUT.SMC", "GAME.1", "GAME.2", "OUT.1", "*", ".", "G*.SMC", "G?ME.*", "*.*",
    "NONE.SMC", "A:GAME.SMC", "A:OUT.SMC", "B:GAME.SMC", "SUB/OUT.SMC", "SUB", "OUT", "CTLX0.TMP",
    "brenwick.sfc", "GAMEA.SMC", "GAMEB.SMC",
};
// The files a run may find: the image under its own name and as parts of a set.
constexpr const char* partNames[] = {
    "GAME.1", "GAME.2", "GAME.3", "GAMEA.SMC", "GAMEB.SMC", "A/GAME.SMC", "A/GAME.SMD", "OUT.SMC",
};
// clang-format on
constexpr std::size_t wordCount = sizeof words / sizeof words[0];
// The command words that a run takes as commands even alone (it asks for the names they need).
constexpr std::string_view loneCommands[] = {"/C", "/F", "/J", "/N", "/M"};

struct Scratch {
    std::string dir;
    int savedOut = -1;
    int savedErr = -1;
    std::set<int> baseDescriptors;
};

std::set<int> openDescriptors()
{
    std::set<int> fds;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        fds.insert(std::atoi(entry.path().filename().c_str()));
    }
    return fds;
}

Scratch& scratch()
{
    static Scratch s = [] {
        Scratch made;
        made.savedOut = ::dup(1);
        made.savedErr = ::dup(2);
        made.dir = ctlx::fuzzing::makeScratchDirectory("ctlx-fuzz-run", made.savedErr);
        for (const char* letter : {"A", "B", "C", "D"}) {
            ::unsetenv((std::string("CTLX_DRIVE_") + letter).c_str());
        }
        // Drive A is the scratch directory's A, so the floppy prompts of a join run too.
        ::setenv("CTLX_DRIVE_A", (made.dir + "/A").c_str(), 1);
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(made.savedErr)));
        made.baseDescriptors = openDescriptors();
        return made;
    }();
    return s;
}

// A word that starts with a separator of either kind names the root directory wherever the run
// takes it for a name. Only the first word of two or more is taken as the command, never as a name
// (a lone first word is the source), so only there may it keep its separator.
bool startsAtRoot(const std::string& word)
{
    return !word.empty() && (word[0] == '/' || word[0] == '\\');
}

// A fuzzed word must not lead out of the scratch directory: no "..", no drive but the mapped A, and
// no root but a short command word's. The path splitter skips leading blanks, so a word is judged
// as it reads after them (" \X" names the root as "\X" does).
bool wordStaysInside(const std::string& word, bool commandPlace)
{
    if (word.find("..") != std::string::npos) {
        return false;
    }
    const std::size_t start = word.find_first_not_of(" \t");
    if (start != std::string::npos && start > 0 && startsAtRoot(word.substr(start))) {
        return false;
    }
    if (startsAtRoot(word)) {
        return commandPlace && word.size() <= 5 && word.find_first_of("/\\", 1) == std::string::npos;
    }
    const auto colon = word.find(':');
    return colon == std::string::npos || (colon == 1 && (word[0] == 'A' || word[0] == 'a'));
}

std::vector<std::string> commandLine(ctlx::fuzzing::FuzzReader& in)
{
    std::vector<std::string> args{"CTLX"};
    const int count = in.byte() % 5;
    for (int i = 0; i < count; ++i) {
        const bool commandPlace = i == 0 && count >= 2;
        const std::uint8_t pick = in.byte();
        if (pick < 0xF0) {
            std::string word = words[pick % wordCount];
            // A command word in a name's place would be an absolute path ("/S4" alone is a file in
            // the root directory): as a name it is kept inside the scratch directory.
            const bool loneCommand =
                i == 0 && std::find(std::begin(loneCommands), std::end(loneCommands), word) != std::end(loneCommands);
            if (!commandPlace && !loneCommand && startsAtRoot(word)) {
                word.erase(0, 1);
            }
            args.push_back(word);
            continue;
        }
        const auto raw = in.take(pick & 0x0F);
        std::string word(raw.begin(), raw.end());
        word.erase(std::remove(word.begin(), word.end(), '\0'), word.end());
        if (!wordStaysInside(word, commandPlace)) {
            word = "X";
        }
        args.push_back(word);
    }
    return args;
}

bool fileHolds(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return false;
    }
    std::vector<std::uint8_t> held(bytes.size() + 1);
    const ssize_t got = ::pread(fd, held.data(), held.size(), 0);
    ::close(fd);
    return got == static_cast<ssize_t>(bytes.size()) && std::memcmp(held.data(), bytes.data(), bytes.size()) == 0;
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
    ::close(fd);
}

void clearDirectory(const std::string& dir)
{
    for (const auto& entry : fs::directory_iterator(dir)) {
        fs::remove_all(entry.path());
    }
}

// The streams of a run end with the program; in process they end here.
void closeRunDescriptors(const std::set<int>& keep)
{
    for (const int fd : openDescriptors()) {
        if (keep.count(fd) == 0) {
            ::close(fd);
        }
    }
}

void silenceStandardStreams(bool silent, const Scratch& s)
{
    if (silent) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close(null);
    } else {
        ::dup2(s.savedOut, 1);
        ::dup2(s.savedErr, 2);
    }
}

std::string upper(std::string word)
{
    for (char& c : word) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return word;
}

bool anyTargetWordHas(const std::vector<std::string>& args, const char* letters)
{
    for (std::size_t i = 3; i < args.size(); ++i) {
        if (upper(args[i]).find_first_of(letters) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A temporary target or a work file that the run's own names do not account for.
bool leftOwnFiles(const std::string& dir, const std::vector<std::string>& args)
{
    if (anyTargetWordHas(args, "TB")) {
        return false;  // a target named like the temporary or the work file
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = upper(entry.path().filename().string());
        if (name.rfind("CTLX", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".TMP") {
            return true;
        }
    }
    return false;
}

// Every file under the directory (by its path from there) with a digest of its bytes and its mode.
using Listing = std::map<std::string, std::pair<std::uint64_t, unsigned>>;

std::uint64_t digestOf(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return 0;
    }
    std::string bytes;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return std::hash<std::string>{}(bytes) ^ bytes.size();
}

Listing listFiles(const std::string& dir)
{
    Listing listing;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            const auto mode = static_cast<unsigned>(entry.status().permissions());
            listing[fs::relative(entry.path(), dir).string()] = {digestOf(entry.path()), mode};
        }
    }
    return listing;
}

// A name word as a path from the scratch directory, upper case: leading blanks skipped where the
// run splits the word into pieces, either separator, drive A as the folder A, no empty or "."
// components. Empty for a word that names no
// file there (another drive, a directory).
std::string pathOfWord(const std::string& word, bool blanksSkipped = true)
{
    std::string rest = blanksSkipped ? word.substr(std::min(word.size(), word.find_first_not_of(" \t"))) : word;
    std::string path;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (rest[0] != 'A' && rest[0] != 'a') {
            return "";
        }
        path = "A";
        rest.erase(0, 2);
    }
    std::string component;
    const auto addComponent = [&] {
        if (!component.empty() && component != ".") {
            path += (path.empty() ? "" : "/") + upper(component);
        }
        component.clear();
    };
    for (const char c : rest) {
        if (c == '/' || c == '\\') {
            addComponent();
        } else {
            component += c;
        }
    }
    addComponent();
    return path;
}

// The pattern's "*" (any run, dots included) and "?" (one byte) against a name, both upper case.
bool globMatches(std::string_view pattern, std::string_view name)
{
    if (pattern.empty()) {
        return name.empty();
    }
    if (pattern[0] == '*') {
        for (std::size_t skip = 0; skip <= name.size(); ++skip) {
            if (globMatches(pattern.substr(1), name.substr(skip))) {
                return true;
            }
        }
        return false;
    }
    return !name.empty() && (pattern[0] == '?' || pattern[0] == name[0]) &&
           globMatches(pattern.substr(1), name.substr(1));
}

// A part name of a split: the target with the last byte of its name piece (MGD family) or of its
// extension (SWC family) stepped, so the same but at most at one of those two places. A target
// without an extension has one made for the SWC family's parts, a dot and one byte, which steps.
bool isSteppedFrom(const std::string& target, const std::string& name)
{
    const std::size_t lastComponent = target.find_last_of('/') + 1;
    const std::size_t dot = target.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && dot >= lastComponent;
    if (!hasExtension && name.size() == target.size() + 2 && name.compare(0, target.size(), target) == 0 &&
        name[target.size()] == '.') {
        return true;
    }
    if (name.size() != target.size()) {
        return false;
    }
    const std::size_t nameEnd = hasExtension ? dot : target.size();
    for (std::size_t i = 0; i < target.size(); ++i) {
        const bool steppable =
            (i + 1 == nameEnd && nameEnd > lastComponent) || (hasExtension && i + 1 == target.size());
        if (name[i] != target[i] && !steppable) {
            return false;
        }
    }
    return true;
}

// What the synopsis lets a command line write: the source of /N and /M (a pattern, "*" and "."
// any file of the folder), the target of /C, /F and /J, the target and its stepped names of
// /Sxx. Only a command line that fits its form names any.
struct Outputs {
    std::string source;  // a pattern; empty for none
    std::string target;
    bool steppedTarget = false;

    bool names(const std::string& path) const
    {
        const std::string upperPath = upper(path);
        const auto folderOf = [](const std::string& p) { return p.substr(0, p.find_last_of('/') + 1); };
        if (!source.empty() && folderOf(source) == folderOf(upperPath) &&
            globMatches(source.substr(folderOf(source).size()), upperPath.substr(folderOf(upperPath).size()))) {
            return true;
        }
        if (target.empty()) {
            return false;
        }
        return upperPath == target || (steppedTarget && isSteppedFrom(target, upperPath));
    }
};

bool isSplitWord(const std::string& command)
{
    return command.size() >= 3 && command[0] == '/' && command[1] == 'S' &&
           command.find_first_not_of("0123456789", 2) == std::string::npos;
}

Outputs outputsOf(const std::vector<std::string>& args)
{
    Outputs outputs;
    const std::string command = args.size() > 1 ? upper(args[1]) : "";
    if ((command == "/N" || command == "/M") && args.size() == 3) {
        const std::string source = pathOfWord(args[2]);
        const bool anyFile =
            source == "*" || upper(args[2]).find_first_not_of(" \t") == std::string::npos || source.empty();
        outputs.source = anyFile ? "*" : source;
    } else if ((command == "/C" || command == "/F" || command == "/J" || isSplitWord(command)) && args.size() == 4) {
        // A split names its parts from the target's pieces, whose splitter skips leading blanks; the
        // target of the other commands is made under the name as typed, blanks and all.
        outputs.steppedTarget = isSplitWord(command);
        outputs.target = pathOfWord(args[3], outputs.steppedTarget);
    }
    return outputs;
}

// Every file that the synopsis does not name as an output is as it was, and no other file is
// made; with status 0, every output named outright is there. Empty when so, else what broke.
std::string whatBrokeOutputs(const Listing& before, const Listing& after, const std::vector<std::string>& args,
                             int status)
{
    const Outputs outputs = outputsOf(args);
    for (const auto& [path, held] : after) {
        const auto was = before.find(path);
        if ((was == before.end() || was->second != held) && !outputs.names(path)) {
            return path + (was == before.end() ? " was made" : " changed") + ", yet the command does not name it";
        }
    }
    for (const auto& [path, held] : before) {
        if (after.count(path) == 0 && !outputs.names(path)) {
            return path + " was removed, yet the command does not name it";
        }
    }
    // A split's first part carries the target's name, or the made extension when it has none.
    const bool targetThere = std::any_of(after.begin(), after.end(), [&](const auto& file) {
        const std::string name = upper(file.first);
        return name == outputs.target || (outputs.steppedTarget && name.size() == outputs.target.size() + 2 &&
                                          name.rfind(outputs.target + ".", 0) == 0);
    });
    if (status == 0 && !outputs.target.empty() && !targetThere) {
        return "status 0 without " + outputs.target;
    }
    return "";
}

// A finding of the run's own checks: what broke and the command line, on the fuzzer's own error
// stream, then the stop that libFuzzer keeps the input for.
[[noreturn]] void stopWithFinding(const std::string& what, const std::vector<std::string>& args, int status)
{
    std::string report = "fuzz finding: " + what + "; status " + std::to_string(status) + "; command line:";
    for (std::size_t i = 1; i < args.size(); ++i) {
        report += " [" + args[i] + "]";
    }
    report += "\n";
    const ssize_t ignored = ::write(scratch().savedErr, report.data(), report.size());
    static_cast<void>(ignored);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ctlx;
    Scratch& s = scratch();
    fuzzing::FuzzReader in({data, size});
    const std::uint8_t options = in.byte();
    std::vector<std::string> args = commandLine(in);
    const auto keys = in.take(in.byte() % 64);
    const std::vector<std::uint8_t> image = fuzzing::expandImage(in);

    clearDirectory(s.dir);
    fs::create_directory(s.dir + "/A");
    fs::create_directory(s.dir + "/SUB");
    writeBytes(s.dir + "/GAME.SMC", image);
    for (std::size_t i = 0; i < sizeof partNames / sizeof partNames[0]; ++i) {
        if ((options >> (i % 8) & 1) != 0 && i > 0) {
            writeBytes(s.dir + "/" + partNames[i], image);
        }
    }
    if ((options & 0x01) != 0) {
        writeBytes(s.dir + "/A/GAME.SMC", image);
    }
    ::setenv("LANG", (options & 0x80) != 0 ? "zh_TW.UTF-8" : "C", 1);

    const fs::path home = fs::current_path();
    if (::chdir(s.dir.c_str()) != 0) {
        std::abort();
    }
    const bool verbose = std::getenv("CTLX_FUZZ_VERBOSE") != nullptr;
    silenceStandardStreams(!verbose, s);
    const Listing before = listFiles(s.dir);
    const std::vector<std::string> words(args.begin() + 1, args.end());
    const int status = testing::runCtlxInProcess(words, std::string(keys.begin(), keys.end())).status;
    silenceStandardStreams(false, s);
    closeRunDescriptors(s.baseDescriptors);
    if (status != 0 && status != 1 && status != 2 && status != 254) {
        std::abort();
    }
    // Only the name editor writes into its source; a target word that could name GAME.SMC (or a
    // part name stepped onto it) may replace it.
    const std::string command = args.size() > 1 ? upper(args[1]) : "";
    const bool nameEdit = command == "/N" || command == "/M";
    if (!nameEdit && !anyTargetWordHas(args, "G*?") && !fileHolds(s.dir + "/GAME.SMC", image)) {
        std::abort();
    }
    if (leftOwnFiles(s.dir, args)) {
        std::abort();
    }
    const std::string broke = whatBrokeOutputs(before, listFiles(s.dir), args, status);
    if (!broke.empty()) {
        stopWithFinding(broke, args, status);
    }
    if (::chdir(home.c_str()) != 0) {
        std::abort();
    }
    return 0;
}
