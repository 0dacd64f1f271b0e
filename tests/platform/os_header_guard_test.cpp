// The system's own code stands on the platform layer alone: no file outside src/platform may include
// a header of the operating system.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// POSIX and C-library headers that tie code to the operating system.
// clang-format off
constexpr std::array<const char*, 18> osHeaders{
    "unistd.h", "fcntl.h", "termios.h", "dirent.h", "signal.h", "iconv.h", "langinfo.h", "poll.h",
    "pwd.h", "dlfcn.h", "pthread.h", "locale.h", "spawn.h", "glob.h", "fnmatch.h", "libgen.h",
    "pty.h", "windows.h",
};
// clang-format on

bool isOsHeader(const std::string& header)
{
    // With start position 0, rfind looks only at the beginning, which makes it a prefix test:
    // "sys/stat.h" matches, and a "sys/" further along in a path does not.
    if (header.rfind("sys/", 0) == 0 || header.rfind("linux/", 0) == 0 || header.rfind("mach/", 0) == 0) {
        return true;
    }
    for (const char* name : osHeaders) {
        // The whole name must be equal, so "clocale" is not taken for "locale.h".
        if (header == name) {
            return true;
        }
    }
    return false;
}

// Every "#include <...>" of an OS header in the file, as "file:line: header".
std::vector<std::string> osIncludes(const fs::path& file)
{
    // Static, so the pattern is compiled once for all files. It wants angle brackets and only
    // blanks before the hash, so quoted includes and lines commented out with slashes do not
    // count.
    static const std::regex include(R"(^\s*#\s*include\s*<([^>]+)>)");
    std::vector<std::string> found;
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::smatch match;
        if (std::regex_search(line, match, include) && isOsHeader(match[1].str())) {
            found.push_back(file.string() + ":" + std::to_string(number) + ": " + match[1].str());
        }
    }
    return found;
}

// Checks the matcher itself, because one that recognised nothing would let the scan below pass.
TEST(OsHeaderGuard, RecognisesOsHeaders)
{
    EXPECT_TRUE(isOsHeader("unistd.h"));
    EXPECT_TRUE(isOsHeader("sys/stat.h"));
    EXPECT_TRUE(isOsHeader("termios.h"));
    EXPECT_FALSE(isOsHeader("cstdio"));
    EXPECT_FALSE(isOsHeader("string_view"));
}

TEST(OsHeaderGuard, NoOsHeaderOutsideThePlatformLayer)
{
    const fs::path sources = fs::path(CTLX_SOURCE_DIR) / "src";
    // Stops here if the directory is missing, since the iterator below would throw.
    ASSERT_TRUE(fs::is_directory(sources)) << sources;
    std::vector<std::string> offenders;
    std::size_t scanned = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sources)) {
        const fs::path relative = fs::relative(entry.path(), sources);
        // Only the first part of the path counts: everything below src/platform is left out at any
        // depth, while a directory named platform deeper inside another one is still scanned.
        if (!entry.is_regular_file() || *relative.begin() == "platform") {
            continue;
        }
        const std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".h" && extension != ".hpp" && extension != ".cc") {
            continue;
        }
        // Counted because an empty tree has no offenders either and would pass for the wrong
        // reason.
        ++scanned;
        for (const std::string& found : osIncludes(entry.path())) {
            offenders.push_back(found);
        }
    }
    EXPECT_GT(scanned, 0U) << "no source files found under " << sources;
    // The offenders are gathered into one message, so a single run shows them all.
    std::string list;
    for (const std::string& offender : offenders) {
        list += offender + "\n";
    }
    EXPECT_TRUE(offenders.empty()) << list;
}

}  // namespace
