// Bad input of every kind, run through the built program: each gets its own outcome or a clear
// message, ends with status 0 or 1, and changes no file it was not asked to change.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "e2e/run_ctlx.h"
#include "support/image_builder.h"

namespace ctlx::testing {
namespace {

namespace fs = std::filesystem;

// Runs the built program on damaged, odd or oversized input and judges it from outside: by its
// exit status, the text on its two streams and the files it leaves. Each case but the oversized
// one gets a fresh scratch directory, so no run sees what another left. The random sources come
// from fixed seeds, which makes a failure repeatable.
std::vector<std::uint8_t> randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

// Searches subfolders too, since a work file is made beside its target. The rfind call with
// position 0 is a test for a prefix, and .TMP may stand anywhere after it.
bool leftOwnFiles(const fs::path& dir)
{
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("CTLX", 0) == 0 && name.find(".TMP") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// One source and the text it must bring about under each of the commands; the split into 1 Mbit
// parts can override that text.
struct SourceCase {
    const char* label;
    std::vector<std::uint8_t> bytes;
    const char* expected;  // in the output or error stream
};

TEST(BadInput, SourcesOfEveryShapeGetTheirOutcomeForEveryCommand)
{
    // The table below keeps pointers into this string, so it has to be a named object that
    // outlives the loop.
    const std::string tooSmall = "The Split File is The Same or Larger than Source File";
    ImageSpec withLongHeader;
    withLongHeader.sizeMbit = 4;
    withLongHeader.romSize = 9;
    withLongHeader.family = CopierFamily::swc;
    withLongHeader.tailBytes = 512;  // 1,024 bytes of copier header in all
    // clang-format off
    const SourceCase sources[] = {
        {"empty file",        {},                                tooSmall.c_str()},
        {"131,071 bytes",     std::vector<std::uint8_t>(131071), tooSmall.c_str()},
        {"131,072 bytes",     std::vector<std::uint8_t>(131072), "Information Access"},
        {"random 200,000",    randomBytes(200000, 1),            "Information Access"},
        {"random 1 Mbit + 1", randomBytes(131073, 2),            "Information Access"},
        {"random 4 Mbit",     randomBytes(4 * 131072, 3),        "Information Access"},
        {"1,024-byte header", makeImageFile(withLongHeader),     "Information Access"},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"SRC.SMC"}, {"/C", "SRC.SMC", "OUT.SMC"}, {"/F", "SRC.SMC", "OUT.SMC"}, {"/J", "SRC.SMC", "OUT.SMC"},
        {"/S1", "SRC.SMC", "OUT.1"},
    };
    // clang-format on
    for (const SourceCase& source : sources) {
        for (const auto& args : commands) {
            SCOPED_TRACE(std::string(source.label) + ": " + args[0]);
            ScratchDir dir;
            writeFile(dir / "SRC.SMC", source.bytes);
            const CtlxResult result = runCtlxProgram({dir.path(), args, "", {}});
            // Both a refusal and a finished job are fine here. Status 2, a command line not
            // understood, and 254, the impossible frame, are not.
            EXPECT_TRUE(result.status == 0 || result.status == 1) << result.status;
            // A split into 1 Mbit parts needs a source of 2 Mbit or more.
            const bool splitTooBig = args[0] == "/S1" && (source.bytes.size() >> 17) <= 1;
            // The shift by 17 counts whole Mbits: 131,073 bytes give 1, so the split is refused,
            // while 524,288 bytes give 4 and keep the text of the table.
            const std::string expected = splitTooBig ? tooSmall : source.expected;
            EXPECT_NE((result.out + result.err).find(expected), std::string::npos) << result.out << result.err;
            EXPECT_EQ(readFile(dir / "SRC.SMC"), source.bytes);
            EXPECT_FALSE(leftOwnFiles(dir.path()));
        }
    }
}

struct NameCase {
    const char* label;
    std::vector<std::string> args;
    const char* expected;
};

TEST(BadInput, NamesThatLeadNowhereAreReportedWithTheSystemText)
{
    // 190 letters and the extension make 194 characters, below the 255 bytes that common file
    // systems allow for one name, so this conversion has to succeed.
    const std::string longName = std::string(190, 'L') + ".SMC";
    // clang-format off
    const NameCase cases[] = {
        {"missing file",          {"NOFILE.SMC"},                      "NOFILE.SMC: No such file or directory"},
        {"directory",             {"ADIR"},                            "ADIR: Is a directory"},
        {"directory to convert",  {"/C", "ADIR", "OUT.SMC"},           "ADIR: Is a directory"},
        {"wildcard matching none",{"/C", "*.XYZ", "OUT.SMC"},          "*.XYZ: No such file or directory"},
        {"unmapped drive",        {"Q:GAME.SMC"},                      "Q:GAME.SMC: No such file or directory"},
        {"unmapped drive target", {"/C", "GAME.SMC", "Q:OUT.SMC"},     "Target File Open Error!!"},
        {"space in the name",     {"MY GAME.SMC"},                     "Information Access"},
        {"non-ASCII name",        {"\xE9\xC7\xB5.SMC"},                "Information Access"},
        {"200-character path",    {"/C", "GAME.SMC", longName},        "Memory Used"},
    };
    // clang-format on
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        ImageSpec recipe;
        recipe.sizeMbit = 4;
        recipe.romSize = 9;
        const auto image = makeImageFile(recipe);
        // All the files are made for every case, so a name that is not found is missing because of
        // its spelling and not because of the setup.
        writeFile(dir / "GAME.SMC", image);
        writeFile(dir / "MY GAME.SMC", image);
        writeFile(dir / "\xE9\xC7\xB5.SMC", image);
        fs::create_directory(dir / "ADIR");
        const CtlxResult result = runCtlxProgram({dir.path(), c.args, "", {}});
        EXPECT_TRUE(result.status == 0 || result.status == 1) << result.status;
        EXPECT_NE((result.out + result.err).find(c.expected), std::string::npos) << result.out << result.err;
        EXPECT_EQ(readFile(dir / "GAME.SMC"), image);
        EXPECT_FALSE(leftOwnFiles(dir.path()));
    }
}

TEST(BadInput, SparseFileOfTwoGibibytesIsRefusedUntouched)
{
    ScratchDir dir;
    const fs::path big = dir / "BIG.SMC";
    writeFile(big, {1, 2, 3});
    // Growing the file leaves a hole, so it takes hardly any disk space. Its 2,147,484,160 bytes
    // lie just past 2,147,483,647, the largest signed 32-bit value.
    fs::resize_file(big, (std::uintmax_t{1} << 31) + 512);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"BIG.SMC"},
                                                 {"/C", "BIG.SMC", "OUT.SMC"},
                                                 {"/S8", "BIG.SMC", "OUT.1"},
                                                 {"/N", "BIG.SMC"}}) {
        SCOPED_TRACE(args[0]);
        // The name editor gets a complete line of input, so /N cannot end with status 1 merely
        // because its keys ran out.
        const CtlxResult result = runCtlxProgram({dir.path(), args, "NAME\n", {}});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("too large"), std::string::npos) << result.err;
        // Only the size is compared; the two gibibytes are not read back.
        EXPECT_EQ(fs::file_size(big), (std::uintmax_t{1} << 31) + 512);
        EXPECT_FALSE(fs::exists(dir / "OUT.SMC"));
        EXPECT_FALSE(leftOwnFiles(dir.path()));
    }
}

TEST(BadInput, EveryKeyByteInTheNameEditorKeepsTheImageWhole)
{
    // Two commands times 256 byte values make 512 runs, each with a new image, so one key cannot
    // hide the damage of another.
    for (const char* command : {"/N", "/M"}) {
        for (int key = 0; key < 256; ++key) {
            SCOPED_TRACE(std::string(command) + " key " + std::to_string(key));
            ScratchDir dir;
            ImageSpec recipe;
            recipe.sizeMbit = 4;
            recipe.romSize = 9;
            const auto image = makeImageFile(recipe);
            writeFile(dir / "GAME.SMC", image);
            // 25 keys are more than the 21 bytes of the name, so each value is also typed past the
            // end of the field before the line feed closes it.
            const std::string keys = std::string(25, static_cast<char>(key)) + "\n";
            const CtlxResult result = runCtlxProgram({dir.path(), {command, "GAME.SMC"}, keys, {}});
            // 25 zeros are 12 cursor keys and a zero whose scan code is the line feed: the input
            // then ends before the name is complete, and nothing is written.
            EXPECT_EQ(result.status, key == 0 ? 1 : 0);
            if (key == 0) {
                EXPECT_EQ(readFile(dir / "GAME.SMC"), image);
            }
            const auto after = readFile(dir / "GAME.SMC");
            // Has to stop the test on a mismatch: the loop below indexes the new bytes by the old
            // size.
            ASSERT_EQ(after.size(), image.size());
            // Only the 21 name bytes of the internal header may change.
            std::size_t changed = 0;
            for (std::size_t i = 0; i < image.size(); ++i) {
                // Counts the changed bytes outside 0x7FC0 to 0x7FD4, the 21 places of the name. A
                // change at 0x7FD5 counts, one at 0x7FD4 does not.
                changed += after[i] != image[i] && (i < 0x7FC0 || i >= 0x7FC0 + 21) ? 1 : 0;
            }
            EXPECT_EQ(changed, 0u);
        }
    }
}

}  // namespace
}  // namespace ctlx::testing
