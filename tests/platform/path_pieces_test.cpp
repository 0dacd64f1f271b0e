/*
 * Checks how a DOS or host path is cut into four pieces and joined again, how wildcard patterns
 * match file names, and how names are put in upper case. The table of split cases serves two
 * tests: one compares the pieces of each path, the other joins them and expects the path back. A
 * row added there must therefore hold for both directions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/files.h"
#include "platform/path_pieces.h"

namespace ctlx {
namespace {

struct SplitCase {
    const char* label;
    // Blanks and tabs in front of the path end up in none of the pieces.
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
};

// clang-format off
constexpr SplitCase splitCases[] = {
    {"drive, directory, name, extension", "C:\\ROMS\\GAME.SMC",  "C:", "\\ROMS\\", "GAME",  ".SMC"},
    {"a bare name",                       "GAME",                "",   "",         "GAME",  ""},
    {"the current directory",             ".\\GAME.1",           "",   ".\\",      "GAME",  ".1"},
    {"a target directory",                "D:\\OUT\\GAME.SWC",   "D:", "\\OUT\\",  "GAME",  ".SWC"},
    {"a dot in a directory is no ext",    "a/b.c/d",             "",   "a/b.c/",   "d",     ""},
    {"leading blanks are skipped",        "   GAME.SMC",         "",   "",         "GAME",  ".SMC"},
    {"a leading tab is a blank too",      "\t GAME.SMC",         "",   "",         "GAME",  ".SMC"},
    {"drive without a directory",         "A:GAME.1",            "A:", "",         "GAME",  ".1"},
    {"a lower-case drive letter",         "a:\\game.1",          "a:", "\\",       "game",  ".1"},
    {"mixed separators",                  "C:/ROMS\\SUB/GAME.SMC", "C:", "/ROMS\\SUB/", "GAME", ".SMC"},
    {"an absolute host path",             "/media/floppy/GAME.SMC", "", "/media/floppy/", "GAME", ".SMC"},
    {"the last dot starts the extension", "GAME.BAK.SMC",        "",   "",         "GAME.BAK", ".SMC"},
    {"a trailing dot",                    "GAME.",               "",   "",         "GAME",  "."},
    {"a directory alone",                 "ROMS\\",              "",   "ROMS\\",   "",      ""},
    {"a drive alone",                     "B:",                  "B:", "",         "",      ""},
    {"the empty string",                  "",                    "",   "",         "",      ""},
    {"a digit and colon form no drive",   "1:GAME",              "",   "",         "1:GAME", ""},
    // A leading dot marks a hidden file on POSIX; the DOS splitter sees an extension and no name.
    {"a hidden name",                     ".HIDDEN",             "",   "",         "",      ".HIDDEN"},
    {"a hidden name in a directory",      "C:\\ROMS\\.hidden",   "C:", "\\ROMS\\", "",      ".hidden"},
    // "." and ".." name directories, so they stay with the directory piece.
    {"the current directory alone",       ".",                   "",   ".",        "",      ""},
    {"the parent directory alone",        "..",                  "",   "..",       "",      ""},
    {"parents of parents",                "C:..\\..",            "C:", "..\\..",   "",      ""},
};
// clang-format on

TEST(SplitPath, SplitsIntoDriveDirectoryNameAndExtension)
{
    // EXPECT lets a row report all of its wrong pieces at once, and the trace names the row.
    for (const SplitCase& c : splitCases) {
        SCOPED_TRACE(c.label);
        const PathPieces pieces = splitPath(c.path);
        EXPECT_EQ(pieces.drive, c.drive);
        EXPECT_EQ(pieces.dir, c.dir);
        EXPECT_EQ(pieces.name, c.name);
        EXPECT_EQ(pieces.ext, c.ext);
    }
}

// The pieces are far beyond the 8 and 3 characters of DOS names: the directory has 158 characters,
// the name 31 and the extension 12. None may be cut, and the blanks inside directory and name must
// stay, as only leading ones are skipped.
TEST(SplitPath, KeepsLongNamesAndDeepPathsWhole)
{
    const std::string dir = "\\A VERY LONG DIRECTORY NAME FOR ROMS\\" + std::string(120, 'D') + "\\";
    const std::string name = "SUPER MARIO WORLD (JAPAN) REV 1";
    const std::string ext = ".BACKUP-COPY";
    const PathPieces pieces = splitPath("E:" + dir + name + ext);
    EXPECT_EQ(pieces.drive, "E:");
    EXPECT_EQ(pieces.dir, dir);
    EXPECT_EQ(pieces.name, name);
    EXPECT_EQ(pieces.ext, ext);
}

// Runs the same table backwards, so splitPath may lose nothing but the leading blanks.
TEST(JoinPath, GivesThePathBackAfterTheBlanks)
{
    for (const SplitCase& c : splitCases) {
        SCOPED_TRACE(c.label);
        std::string expected = c.path;
        // Drops what splitPath skips: 3 characters of "   GAME.SMC", 2 of "\t GAME.SMC". For the
        // empty path find_first_not_of gives npos, which min brings down to the size, 0.
        expected.erase(0, std::min(expected.size(), expected.find_first_not_of(" \t")));
        EXPECT_EQ(joinPath(splitPath(c.path)), expected);
    }
}

// Builds the path of another file beside the target from the target's drive and directory.
// joinPath has to add no separator, because the directory piece "\OUT\" already ends in one.
TEST(JoinPath, PutsANameInTheDirectoryOfAnother)
{
    PathPieces target = splitPath("D:\\OUT\\GAME.SWC");
    EXPECT_EQ(joinPath({target.drive, target.dir, "CTLX0", ".TMP"}), "D:\\OUT\\CTLX0.TMP");
    // A bare name has neither drive nor directory, so the result is a bare name too, with no
    // separator put in front.
    target = splitPath("GAME.SWC");
    EXPECT_EQ(joinPath({target.drive, target.dir, "CTLX0", ".TMP"}), "CTLX0.TMP");
}

// A pattern, a name and whether the whole name fits. In "G*E*.S?C" against "GAME.SMC" the first
// star takes "AM", the second takes nothing and the question mark takes "M". "*?" fits "A" only
// because a star may stand for no characters at all.
struct MatchCase {
    const char* pattern;
    const char* name;
    bool matches;
};

// clang-format off
constexpr MatchCase matchCases[] = {
    {"*",         "GAME.SMC",   true},
    {"*",         "README",     true},
    {"*.*",       "GAME.SMC",   true},
    {"*.*",       "README",     true},   // DOS: a name without a dot has an empty extension
    {"*.*",       "A.B.C",      true},
    {"GAME?.SMC", "GAME1.SMC",  true},
    {"GAME?.SMC", "game2.smc",  true},
    {"GAME?.SMC", "GAME.SMC",   false},  // "?" is exactly one character
    {"GAME?.SMC", "GAME12.SMC", false},
    {"*.SMC",     "game.smc",   true},
    {"*.SMC",     "A.B.SMC",    true},   // "*" runs over dots
    {"*.SMC",     "GAME.SWC",   false},
    {"*.SMC",     "GAME.SMCX",  false},  // the whole name must match
    {"GAME.*",    "GAME.SMC",   true},
    {"GAME.*",    "GAME",       false},  // only "*.*" itself stands for every name
    {"G*E*.S?C",  "GAME.SMC",   true},
    {"*A*A*",     "BANANA",     true},
    {"*A*A*",     "BAN",        false},
    {"GAME.SMC",  "game.smc",   true},
    {"GAME.SMC",  "GAME.SM",    false},
    {"?",         "A",          true},
    {"?",         "AB",         false},
    {"*?",        "A",          true},
    {"**",        "ANYTHING",   true},
    {"[A]*",      "[a]1",       true},   // brackets are plain characters
    {"[A]*",      "A1",         false},
};
// clang-format on

TEST(MatchesPattern, MatchesTheWholeNameWithoutRegardToCase)
{
    for (const MatchCase& c : matchCases) {
        // The rows have no label, so pattern and name identify a failing one. The first operand
        // must be a std::string, as two character pointers can't be added.
        SCOPED_TRACE(std::string(c.pattern) + " against " + c.name);
        EXPECT_EQ(matchesPattern(c.pattern, c.name), c.matches);
    }
}

TEST(UpperCased, ChangesAsciiLettersOnly)
{
    EXPECT_EQ(upperCased("game.smc"), "GAME.SMC");
    // Digits, the underscore, the hyphen and the dot come through unchanged, as do letters already
    // in upper case.
    EXPECT_EQ(upperCased("Mixed_Case-1.x"), "MIXED_CASE-1.X");
    EXPECT_EQ(upperCased("\xA4\xA4.smc"), "\xA4\xA4.SMC");  // bytes above 7Fh are no ASCII letters
}

}  // namespace
}  // namespace ctlx
