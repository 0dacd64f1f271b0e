// The layer's state in one place: every file of src/platform that remembers anything between calls
// keeps it in its one record, `moduleState`, which the table of platform_state.cpp lists; and the
// one reset makes a run's traces fresh while the process's own settings stay.
#include "platform/platform_state.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/cleanup.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/locale.h"
#include "platform/names.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "support/display_presence.h"
#include "support/fault_plan.h"
#include "support/manual_clock.h"
#include "support/path_watch.h"
#include "support/process_calls.h"
#include "support/scripted_keys.h"

namespace ctlx {
namespace {

namespace fs = std::filesystem;

// A definition of something that can change, as the code of the layer writes one: at namespace
// scope (no indentation in these files), not constexpr or const, no function (no parenthesis
// before an initializer); or a static inside a function that is not const.
struct Mutable {
    // Counted from 1, as editors do.
    int line = 0;
    std::string name;
    // True for a static or thread_local inside a function, which the layer's rule refuses whatever
    // its name.
    bool local = false;
};

std::vector<Mutable> mutableDefinitions(const std::vector<std::string>& lines)
{
    static const std::regex skipped(
        R"(^(constexpr|const|static_assert|using|namespace|struct|class|enum|template|typedef|extern|friend|return|inline|case|default)\b)");
    static const std::regex definition(
        R"(^(static\s+|volatile\s+)*[A-Za-z_][\w:<>,\s\*&]*?[\s\*&]([A-Za-z_]\w*)\s*(\[[^\]]*\])?\s*(=[^;]*|\{[^;]*\})?\s*(;|\{\{?)\s*(//.*)?$)");
    static const std::regex localStatic(
        R"(^\s+(static|thread_local)\s+(?!const\b|constexpr\b)[\w:<>,\s\*&]*?([A-Za-z_]\w*)\s*(=|\{|;))");
    std::vector<Mutable> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::smatch match;
        if (std::regex_search(line, match, localStatic)) {
            found.push_back({static_cast<int>(i + 1), match[2].str(), true});
            continue;
        }
        if (line.empty() || !std::isalpha(static_cast<unsigned char>(line[0])) || std::regex_search(line, skipped)) {
            continue;
        }
        const std::string beforeInitializer = line.substr(0, line.find_first_of("={"));
        if (beforeInitializer.find('(') != std::string::npos) {
            continue;  // a function, or its declaration
        }
        if (std::regex_match(line, match, definition)) {
            found.push_back({static_cast<int>(i + 1), match[2].str(), false});
        }
    }
    return found;
}

std::vector<std::string> linesOf(const fs::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(MutableDefinitions, FindsWhatCanChangeAndPassesOverTheRest)
{
    // clang-format off
    const std::vector<std::string> lines{
        "int lastError = 0;",
        "std::string lastRefusal;",
        "volatile std::sig_atomic_t redrawWanted = 0;",
        "std::array<HeldPath, cleanupCapacity> held;",
        "ClockModule moduleState;",
        "std::array<std::array<char, readyTranscriptCapacity>, 2> readyTranscript{};",
        "PathObserver pathObserver = nullptr;  // for the fuzzers",
        "std::optional<bool> presenceOverride;",
        "termios savedSettings{};",
        "    static KeyboardState state;",
        "constexpr std::size_t mostReadParts = 16;",
        "const std::string name = \"x\";",
        "    static const iconv_t converter = iconv_open(\"UTF-8\", \"BIG5\");",
        "bool fail(int error);",
        "std::string errorText(int error)",
        "static_assert(sizeof(off_t) >= 8);",
        "struct FaultState {",
        "    int calls = 0;",
        "}  // namespace",
        "    return static_cast<int>(slot);",
    };
    // clang-format on
    std::vector<std::string> names;
    for (const Mutable& found : mutableDefinitions(lines)) {
        names.push_back(found.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"lastError", "lastRefusal", "redrawWanted", "held", "moduleState",
                                               "readyTranscript", "pathObserver", "presenceOverride", "savedSettings",
                                               "state"}));
}

// Every source of the program is scanned: the platform keeps the state of a run, and the modules
// above it keep none of their own (what they must remember goes into a record of the platform, as
// the console's choice of video segment lives with the virtual screen), so that the one reset
// reaches all of it.
TEST(PlatformState, EveryFileKeepsItsStateInOneRecordThatTheTableLists)
{
    const fs::path sources = fs::path(CTLX_SOURCE_DIR) / "src";
    const fs::path platform = sources / "platform";
    ASSERT_TRUE(fs::is_directory(platform)) << platform;
    std::string table;
    for (const std::string& line : linesOf(platform / "platform_state.cpp")) {
        table += line + "\n";
    }
    std::set<std::string> withRecords;
    std::string offenders;
    std::set<std::string> foldersScanned;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sources)) {
        const fs::path extension = entry.path().extension();
        if (extension != ".cpp" && extension != ".h") {
            continue;
        }
        foldersScanned.insert(fs::relative(entry.path().parent_path(), sources).string());
        const bool inPlatform = entry.path().parent_path() == platform;
        const std::string file =
            inPlatform ? entry.path().filename().string() : fs::relative(entry.path(), sources).string();
        for (const Mutable& found : mutableDefinitions(linesOf(entry.path()))) {
            if (!inPlatform) {
                offenders +=
                    file + ":" + std::to_string(found.line) + ": " + found.name + " is state outside the platform\n";
            } else if (found.local || found.name != "moduleState" || extension != ".cpp") {
                offenders +=
                    file + ":" + std::to_string(found.line) + ": " + found.name + " is outside the file's record\n";
            } else if (!withRecords.insert(file).second) {
                offenders += file + ":" + std::to_string(found.line) + ": a second record\n";
            }
        }
    }
    EXPECT_TRUE(offenders.empty()) << offenders;
    std::set<std::string> modules;
    for (const fs::directory_entry& entry : fs::directory_iterator(sources)) {
        if (entry.is_directory()) {
            modules.insert(entry.path().filename().string());
        }
    }
    EXPECT_EQ(foldersScanned, modules) << "the scan reaches every module of src/";
    EXPECT_GE(withRecords.size(), 9u);
    for (const std::string& file : withRecords) {
        EXPECT_NE(table.find("{\"" + file + "\","), std::string::npos) << file << " keeps a record the table misses";
    }
    const std::regex row(R"re(\{"([\w.]+\.cpp)",)re");
    for (auto it = std::sregex_iterator(table.begin(), table.end(), row); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ(withRecords.count((*it)[1].str()), 1u) << (*it)[1].str() << " is in the table but keeps no record";
    }
}

int pathsObserved = 0;
void observe(const std::string&, PathUse)
{
    ++pathsObserved;
}

TEST(ResetPlatformState, MakesARunsTracesFreshAndKeepsTheProcesssOwn)
{
    takeOutputMode(OutputMode::transcript);
    watchPaths(observe);
    writeText("LEFT OVER");
    const std::size_t freeBefore = heapFreeBytes();
    heapAllocate(4096);
    useScriptedKeys();
    keyScript().keys = {'A'};
    useManualClock();
    pauseMs(100);
    const bool fromLocale = chineseDisplayPresent();
    pretendChineseDisplay(!fromLocale);
    keepTypedSpellings({"game.smc"});
    setFaultPlan(FaultPlan{FileCall::open, 1, EIO});
    FileHandle file;
    const Status before = openFile(file, "MISSING.SMC", OpenMode::read);
    EXPECT_FALSE(before);
    EXPECT_EQ(failureText(before.failure()), errorText(EIO));

    resetPlatformState();

    EXPECT_EQ(cellCharacter(1, 1), ' ');
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(heapFreeBytes(), dosArenaSize);
    EXPECT_GE(heapFreeBytes(), freeBefore);
    EXPECT_FALSE(scriptedKeysInPlace());
    useScriptedKeys();
    EXPECT_TRUE(keyScript().keys.empty());
    restoreKeyboardCalls();
    EXPECT_FALSE(manualClockInPlace());
    EXPECT_TRUE(clockState().pausesMs.empty());
    EXPECT_EQ(typedSpelling("GAME.SMC"), "GAME.SMC");
    // No failure outlives its call: the next one that fails gives its own, nothing of the one before.
    const Status after = openFile(file, "MISSING.SMC", OpenMode::read);
    EXPECT_EQ(failureText(after.failure()), errorText(ENOENT));
    EXPECT_FALSE(faultPlanInPlace());
    EXPECT_NE(after.kind(), FailureKind::notRegular);
    EXPECT_EQ(chineseDisplayPresent(), fromLocale);
    EXPECT_EQ(outputMode(), OutputMode::transcript);
    EXPECT_FALSE(pathWatchInPlace()) << "the real calls are back: the fuzzers guard each run again as it starts";
    pathsObserved = 0;
    hostPath("GAME.SMC");
    EXPECT_EQ(pathsObserved, 0);
}

}  // namespace
}  // namespace ctlx
