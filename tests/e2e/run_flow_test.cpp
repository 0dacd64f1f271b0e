// The run as a whole: the command-line forms, the usage screen, the early exits and their messages,
// the window and the closing summary, as the built program shows them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/in_process_run.h"
#include "e2e/run_ctlx.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "support/fault_plan.h"
#include "support/image_builder.h"
#include "support/in_process.h"
#include "support/path_watch.h"

namespace ctlx::testing {
namespace {

namespace fs = std::filesystem;

// Compared whole with the output, so blank lines, indents and the last newline count too.
const std::string usageTranscript =
    "Cartolux Ver 1.61 By Brenwick\n"
    "This Program is made for SFC/SNES Image File !!\n"
    "<Usage>CTLX [Command] SourceFileName  TargetFileName\n"
    "\n"
    "Command List:\n"
    "\n"
    "  /C = Convert Image Format Between SWC(SMC) and MGD-II\n"
    "  /F = Force to Convert Image Format\n"
    "  /J = Join Multi Image File to Single Image File !!\n"
    "/Sxx = Split Single Image File to Multi Image File !!\n"
    "       xx=01-99 Mega bit(s) !!\n"
    "  /N = Modify the Card Name of Image File !!\n"
    "  /M = Modify the Card Name Using Chinese !!\n"
    "None = Check the Image File Information !!\n"
    "\n"
    "\n"
    "           Thanks for Your Using !!\n";

// What --help shows under the usage screen: the program's own options, one line each.
const std::string helpOptionsTranscript =
    "\n"
    "Options:\n"
    "  --json FILE...          one JSON line per image, for scripts\n"
    "  --dat FILE              a dump list to look the images up in, with --json\n"
    "  --plain SOURCE TARGET   the cartridge data alone, in the cartridge's order\n"
    "  --version               the program's name and version\n"
    "  --help                  this screen\n"
    "  --                      ends the options: every word after it is a name\n";

// Splits at newlines and drops them: "a\n\nb\n" gives "a", "" and "b", with no empty row after the
// last newline. The transcript has to end in a newline, since the search moves on from the one
// just found.
std::vector<std::string> rowsOf(const std::string& transcript)
{
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < transcript.size()) {
        const std::size_t end = transcript.find('\n', start);
        rows.push_back(transcript.substr(start, end - start));
        start = end + 1;
    }
    return rows;
}

// A row of the English window: its borders in columns 1 and 65, the text from the given column.
std::string windowRow(int column, const std::string& text)
{
    std::u32string cells(63, U' ');
    std::string row = "\u2551" + std::string(static_cast<std::size_t>(column - 2), ' ') + text;
    // Column 1 is the border, so text in column 8 has 6 spaces before it; with 29 characters of
    // text, 35 of the 63 inner cells are used and 28 spaces follow. The count is in bytes, so the
    // text has to be ASCII.
    const std::size_t used = static_cast<std::size_t>(column - 2) + text.size();
    row += std::string(used < 63 ? 63 - used : 0, ' ') + "\u2551";
    return row;
}

// The test library makes a new fixture object for each test, so every test works in a ScratchDir
// object of its own.
class RunFlow : public ::testing::Test {
protected:
    ScratchDir dir;

    // The tests below count on the default recipe giving an 8 Mbit image: /S8 is refused as not
    // below its size, and its converted form is 512 + 8 * 131072 bytes long.
    fs::path writeSample(const std::string& name, const ImageSpec& recipe = {})
    {
        const fs::path path = dir / name;
        writeFile(path, makeImageFile(recipe));
        return path;
    }

    CtlxResult run(std::vector<std::string> args, std::string input = {})
    {
        // Filled by position: directory, arguments, input, environment. The fields after these
        // keep their defaults, so all three streams are captured and no limit or signal applies.
        return runCtlxProgram({dir.path(), std::move(args), std::move(input), {}});
    }
};

// Asking for nothing counts as asking for help, hence status 0; the same screen with status 2
// marks a command line that was not understood.
TEST_F(RunFlow, NoArgumentsShowsOnlyTheUsageScreen)
{
    const CtlxResult result = run({});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, usageTranscript);
    EXPECT_EQ(result.err, "");
}

TEST_F(RunFlow, HelpAndVersionAreAnsweredAndNeverLookedUpAsFiles)
{
    writeFile(dir / "--HELP", {1});
    writeFile(dir / "-H", {2});
    writeFile(dir / "_", {3});  // what a shell's /? might expand to in a directory of one-letter names
    writeFile(dir / "--VERSION", {4});
    for (const char* word : {"-h", "/?"}) {
        SCOPED_TRACE(word);
        const CtlxResult result = run({word});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, usageTranscript);
        EXPECT_EQ(result.err, "");
    }
    // Long options are matched in any case, as the command words are.
    for (const char* word : {"--help", "--HELP", "--Help"}) {
        SCOPED_TRACE(word);
        const CtlxResult result = run({word});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, usageTranscript + helpOptionsTranscript);
        EXPECT_EQ(result.err, "");
    }
    for (const char* word : {"--version", "--VERSION", "--Version"}) {
        SCOPED_TRACE(word);
        const CtlxResult version = run({word});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, "ctlx 1.61\n");
        EXPECT_EQ(version.err, "");
    }
    EXPECT_EQ(readFile(dir / "--HELP"), std::vector<std::uint8_t>{1});
    EXPECT_EQ(readFile(dir / "-H"), std::vector<std::uint8_t>{2});
    EXPECT_EQ(readFile(dir / "_"), std::vector<std::uint8_t>{3});
    EXPECT_EQ(readFile(dir / "--VERSION"), std::vector<std::uint8_t>{4});
}

// A newcomer's slip gets the usage screen as it stands and one line on standard error: what was
// not understood, in the words as typed, and the form most likely meant. Nothing is looked up.
TEST_F(RunFlow, ALineNotUnderstoodSaysWhatAndTheNearestFormOnStandardError)
{
    writeSample("GAME.SMC");
    writeFile(dir / "-c", {1});  // a file of that name is still not what -c means
    const auto before = snapshotFiles(dir.path());
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // clang-format off
    const Case cases[] = {
        {{"-c", "GAME.SMC", "OUT.SWC"}, "ctlx: -c: not understood; did you mean /C?\n"},
        {{"--c"},                       "ctlx: --c: not understood; did you mean /C?\n"},
        {{"-C", "game.smc", "out.swc"}, "ctlx: -C: not understood; did you mean /C?\n"},
        {{"-s8", "GAME.SMC", "OUT.1"},  "ctlx: -s8: not understood; did you mean /S8?\n"},
        {{"GAME.SMC", "/C", "OUT.SWC"}, "ctlx: /C: the command word comes first; did you mean ctlx /C GAME.SMC OUT.SWC?\n"},
        {{"game.smc", "/s4", "out.1"},  "ctlx: /s4: the command word comes first; did you mean ctlx /s4 game.smc out.1?\n"},
        {{"/S", "GAME.SMC", "X.1"},     "ctlx: /S: the part size is missing; did you mean a size from /S01 to /S99 Mbit, as /S04?\n"},
        {{"/S0", "GAME.SMC", "X.1"},    "ctlx: /S0: the part size is outside 01 to 99 Mbit; did you mean /S01?\n"},
        {{"/s100", "GAME.SMC", "X.1"},  "ctlx: /s100: the part size is outside 01 to 99 Mbit; did you mean /S99?\n"},
        {{"--JSON"},                    "ctlx: --JSON takes FILE...: see ctlx --help\n"},
        {{"--verison"},                 "ctlx: --verison: not understood; did you mean --version?\n"},
        {{"-json", "GAME.SMC"},         "ctlx: -json: not understood; did you mean --json?\n"},
        {{"GAME.SMC", "--json"},        "ctlx: --json: the option comes first; did you mean ctlx --json GAME.SMC?\n"},
        {{"-x.sfc"},                    "ctlx: -x.sfc: not an option of ctlx; a name that starts with \"-\" goes after \"--\": did you mean ctlx -- -x.sfc?\n"},
        {{"GAME.SMC", "OUT"},           "ctlx: GAME.SMC OUT: two names and no command word; did you mean ctlx /C GAME.SMC OUT?\n"},
        {{"/X", "GAME.SMC", "OUT"},     "ctlx: /X: not a command word; the command words are /C, /F, /J, /Sxx, /N and /M\n"},
        {{"/n"},                        "ctlx: /n takes the image's name: ctlx /n SOURCE\n"},
        {{"/S8", "GAME.SMC"},           "ctlx: /S8 takes a source and a target: ctlx /S8 SOURCE TARGET\n"},
        {{"/C", "GAME.SMC", "B", "C"},  "ctlx: /C takes a source and a target, not 3 names (a wildcard the shell expanded?): ctlx /C SOURCE TARGET\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::string label;
        for (const auto& a : c.args)
            label += a + " ";
        SCOPED_TRACE(label);
        const CtlxResult result = run(c.args, "NEW NAME\n");
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, usageTranscript) << "the usage screen as it stands";
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(snapshotFiles(dir.path()), before);
    }
}

// The machine-readable report's option is matched in any case too, and stays an option only first.
TEST_F(RunFlow, TheJsonOptionIsTakenInAnyCase)
{
    writeSample("GAME.SMC");
    for (const char* word : {"--JSON", "--Json"}) {
        SCOPED_TRACE(word);
        const CtlxResult result = run({word, "GAME.SMC"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(result.out.starts_with("{\"file\":\"GAME.SMC\"")) << result.out;
    }
}

// A name too long for its row ran over the frame onto the next row and moved every row below it
// (70 characters, or 25 wide ones); it is shortened in the middle, its extension kept, and a
// UTF-8 name stays its characters.
TEST_F(RunFlow, ALongFileNameIsShortenedSoThatEveryRowKeepsItsFrame)
{
    std::string wide;
    for (int i = 0; i < 25; ++i) {
        wide += "\xE5\xAD\x97";  // 字
    }
    struct Case {
        std::string name;
        std::string locale;
        std::string nameRow;
    };
    const Case cases[] = {
        {std::string(66, 'A') + ".smc", "C",
         windowRow(3, "File Name is : " + std::string(20, 'A') + "..." + std::string(20, 'A') + ".SMC")},
        {wide + ".sfc", "C.UTF-8",
         // Six characters before the elision and seven after: 42 bytes and 47 cells of the row, of
         // which the terminal shows 29 columns; the rest are blanks before the frame.
         "\u2551 File Name is : \xE5\xAD\x97\xE5\xAD\x97\xE5\xAD\x97\xE5\xAD\x97\xE5\xAD\x97\xE5\xAD\x97..."
         "\xE5\xAD\x97\xE5\xAD\x97\xE5\xAD\x97\xE5\xAD\x97\xE5\xAD\x97\xE5\xAD\x97\xE5\xAD\x97.SFC" +
             std::string(14, ' ') + "\u2551"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        writeSample(c.name);
        const CtlxResult result = runCtlxProgram({dir.path(), {c.name}, {}, {{"LANG", c.locale}}});
        ASSERT_EQ(result.status, 0) << result.err;
        const auto rows = rowsOf(result.out);
        ASSERT_EQ(rows.size(), 22u) << result.out;
        EXPECT_EQ(rows[4], c.nameRow);
        EXPECT_EQ(rows[5], windowRow(3, "File Size is : 8 Mega bit(s) & 00 Byte(s) of Header")) << "no row moved";
        EXPECT_TRUE(rows[20].starts_with("\u255A")) << "the bottom frame stays where it is: " << rows[20];
    }
}

// "--" ends the options: a name that starts with "-" is then a file like any other.
TEST_F(RunFlow, EndOfOptionsMakesTheWordsAfterItNames)
{
    writeSample("-x.sfc");
    const CtlxResult report = run({"--", "-x.sfc"});
    EXPECT_EQ(report.status, 0);
    EXPECT_NE(report.out.find("File Name is : -X.SFC"), std::string::npos) << report.out;
    EXPECT_EQ(report.err, "");
    const CtlxResult converted = run({"/C", "--", "-x.sfc", "-y.swc"});
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_TRUE(fs::exists(dir / "-y.swc"));
    const CtlxResult alone = run({"--"});
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(alone.out, usageTranscript);
    // After "--" an option's word is a name too: here one that is missing.
    const CtlxResult optionAsName = run({"--", "--version"});
    EXPECT_EQ(optionAsName.status, 1);
    EXPECT_NE(optionAsName.err.find("--version"), std::string::npos) << optionAsName.err;
}

TEST_F(RunFlow, CommandLinesThatFitNoFormShowTheUsageScreen)
{
    writeSample("GAME.SMC");
    const std::vector<std::vector<std::string>> cases = {
        {"/S0", "GAME.SMC", "OUT"},
        {"/S100", "GAME.SMC", "OUT"},
        {"/S", "GAME.SMC", "OUT"},
        {"/SPLIT", "GAME.SMC", "OUT"},
        {"/S8", "GAME.SMC"},
        {"/S4", "GAME.SMC", "OUT", "MORE"},
        {"GAME.SMC", "OUT"},
        {"/X", "GAME.SMC", "OUT"},
        {"/N"},
        {"/M"},
    };
    for (const auto& args : cases) {
        std::string label;
        for (const auto& a : args)
            label += a + " ";
        SCOPED_TRACE(label);
        const CtlxResult result = run(args);
        EXPECT_EQ(result.status, 2) << "the command line was not understood";
        EXPECT_EQ(result.out, usageTranscript);
        EXPECT_FALSE(fs::exists(dir / "OUT"));
    }
}

// The shell expands wildcards: `ctlx /C *.MGD OUT.SWC` in a folder with A.MGD and B.MGD hands over
// three names, and taking the first two replaced B.MGD (another game) by A in the SWC form.
TEST_F(RunFlow, MoreNamesThanTheCommandTakesShowTheUsageScreenAndTouchNothing)
{
    writeSample("A.MGD");
    writeSample("B.MGD", ImageSpec{.name = "ANOTHER GAME"});
    ImageSpec first;
    first.family = CopierFamily::swc;
    first.copierFlags = image::swcMoreParts;
    writeFile(dir / "PART.1", makeImageFile(first));
    writeFile(dir / "PART.2", makeImageFile(ImageSpec{.family = CopierFamily::swc}));
    const auto before = snapshotFiles(dir.path());
    const std::vector<std::vector<std::string>> cases = {
        {"/C", "A.MGD", "B.MGD", "OUT.SWC"},
        {"/F", "A.MGD", "B.MGD", "OUT.SWC"},
        {"/c", "a.mgd", "b.mgd", "c", "d"},
        {"/J", "PART.1", "OUT.SMC", "B.MGD"},
        {"/S4", "A.MGD", "OUT.1", "B.MGD"},
        {"/s2", "A.MGD", "B.MGD", "C.MGD"},
        {"/N", "A.MGD", "B.MGD"},
        {"/M", "A.MGD", "B.MGD"},
        {"/n", "a.mgd", "b.mgd", "c.mgd"},
        {"A.MGD", "B.MGD"},
        {"A.MGD", "B.MGD", "OUT.SWC"},
        // Too many names are refused before the target is compared with the source.
        {"/C", "A.MGD", "A.MGD", "B.MGD"},
        {"/N", "A.MGD", "A.MGD"},
    };
    for (const auto& args : cases) {
        std::string label;
        for (const auto& a : args)
            label += a + " ";
        SCOPED_TRACE(label);
        // A name for the editor is there to be read: were the editor to run, it would write it.
        const CtlxResult result = run(args, "NEW NAME\n");
        EXPECT_EQ(result.status, 2) << "the command line was not understood";
        EXPECT_EQ(result.out, usageTranscript);
        EXPECT_TRUE(result.err.starts_with("ctlx: ") && result.err.find('\n') == result.err.size() - 1)
            << "one line on standard error says why: " << result.err;
        EXPECT_EQ(snapshotFiles(dir.path()), before) << "no file made, changed or removed";
    }
}

// Nothing is even looked up: the file layer hands no name at all to the system for such a command
// line.
TEST_F(RunFlow, MoreNamesThanTheCommandTakesOpenNoFile)
{
    writeSample("A.MGD");
    writeSample("B.MGD");
    static std::vector<std::string> resolved;
    // Each run resets the platform first, so the watch goes in as the run starts.
    setRunBoundaries(
        {[] { watchPaths([](const std::string& hostPath, PathUse) { resolved.push_back(hostPath); }); }, nullptr});
    const std::vector<std::vector<std::string>> cases = {
        {"/C", "A.MGD", "B.MGD", "OUT.SWC"},
        {"/J", "A.MGD", "B.MGD", "OUT.SWC"},
        {"/S4", "A.MGD", "B.MGD", "OUT.1"},
        {"/N", "A.MGD", "B.MGD"},
        {"/M", "*.MGD", "B.MGD"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        resolved.clear();
        const InProcessResult result = runInProcess(dir.path(), args, "NEW NAME\r");
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.transcript, usageTranscript);
        EXPECT_TRUE(resolved.empty()) << "first name looked up: " << resolved.front();
    }
    // The observer sees a name the run does open, so its silence above means something.
    resolved.clear();
    EXPECT_EQ(runInProcess(dir.path(), {"A.MGD"}).status, 0);
    EXPECT_FALSE(resolved.empty());
    setRunBoundaries({});
}

TEST_F(RunFlow, JoinAndConvertWithoutTwoNamesAskForTheTarget)
{
    writeSample("GAME.SMC");
    // A missing target gets a message of its own for these commands, unlike /S8 with one name,
    // which shows the usage screen. The status is 2 in both cases.
    const std::vector<std::vector<std::string>> cases = {
        {"/J"}, {"/J", "GAME.SMC"}, {"/C"}, {"/C", "GAME.SMC"}, {"/F", "GAME.SMC"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size());
        const CtlxResult result = run(args);
        EXPECT_EQ(result.status, 2) << "the command line was not understood";
        EXPECT_EQ(result.out, "I Need Target File Name !!\n");
    }
}

TEST_F(RunFlow, TargetThatIsTheSourceIsRefusedAndLeftAlone)
{
    const fs::path source = writeSample("GAME.SMC");
    const auto before = readFile(source);
    fs::create_hard_link(source, dir / "LINKED.SMC");
    const std::vector<std::vector<std::string>> cases = {
        {"/C", "GAME.SMC", "GAME.SMC"},   {"/c", "game.smc", "GAME.SMC"}, {"/C", "GAME.SMC", "./GAME.SMC"},
        {"/C", "GAME.SMC", "LINKED.SMC"}, {"/F", "GAME.SMC", "game.smc"}, {"/X", "GAME.SMC", "GAME.SMC"},
        {"/S4", "GAME.SMC", "GAME.SMC"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
        const CtlxResult result = run(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "TargetFileName is THE SAME with SourceFileName !!\n");
        EXPECT_EQ(readFile(source), before);
    }
}

TEST_F(RunFlow, MissingSourceEndsWithTheErrorReport)
{
    const std::vector<std::vector<std::string>> cases = {
        {"NOFILE.SMC"},
        {"/C", "NOFILE.SMC", "OUT.SMC"},
        {"/J", "NOFILE.SMC", "OUT.SMC"},
        {"/S4", "NOFILE.SMC", "OUT.SMC"},
        {"/N", "NOFILE.SMC"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        const CtlxResult result = run(args, "\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "NOFILE.SMC: No such file or directory\n");
        EXPECT_FALSE(fs::exists(dir / "OUT.SMC"));
    }
}

TEST_F(RunFlow, EmptyDirectorySearchReportsNoFileHere)
{
    // No shell stands in between, so the program gets the star itself and does its own search,
    // here in an empty directory.
    const CtlxResult result = run({"*"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "No File Here: No such file or directory\n");
}

TEST_F(RunFlow, TargetThatCannotBeCreatedIsReportedAndTheSourceKept)
{
    const fs::path source = writeSample("GAME.SMC");
    const auto before = readFile(source);
    // The source is there and NODIR is not, so the failure can come from the target alone. Convert
    // and split word it differently.
    const CtlxResult convert = run({"/C", "GAME.SMC", "NODIR/OUT.SMC"});
    EXPECT_EQ(convert.status, 1);
    EXPECT_EQ(convert.err, "Target File Open Error!!: NODIR/OUT.SMC: No such file or directory\n");
    const CtlxResult split = run({"/S4", "GAME.SMC", "NODIR/OUT.1"});
    EXPECT_EQ(split.status, 1);
    EXPECT_EQ(split.err, "Target File Error !!: NODIR/OUT.1: No such file or directory\n");
    EXPECT_EQ(readFile(source), before);
}

TEST_F(RunFlow, SplitSizeNotBelowTheImageSizeEndsWithThePartSizeMessage)
{
    writeSample("GAME.SMC");
    writeFile(dir / "OLD.1", {1, 2, 3});
    // The image is 8 Mbit: /S8 equals it, /S9 is just above and /S99 is the largest size accepted.
    // The existing target must survive, so the refusal has to come before it is replaced.
    for (const std::string size : {"/S8", "/S9", "/S99"}) {
        SCOPED_TRACE(size);
        const CtlxResult result = run({size, "GAME.SMC", "OLD.1"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "The Split File is The Same or Larger than Source File\n");
        EXPECT_EQ(readFile(dir / "OLD.1"), (std::vector<std::uint8_t>{1, 2, 3}));
    }
}

TEST_F(RunFlow, SourceBelowOneMbitEndsEveryRunWithThePartSizeMessage)
{
    // One byte short of 1 Mbit, which is 131,072 bytes. Even a plain report, which splits nothing,
    // ends with the split message.
    writeFile(dir / "SMALL.SMC", std::vector<std::uint8_t>(131071, 0x55));
    for (const auto& args : std::vector<std::vector<std::string>>{{"SMALL.SMC"}, {"/C", "SMALL.SMC", "OUT.SMC"}}) {
        SCOPED_TRACE(args.size());
        const CtlxResult result = run(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "The Split File is The Same or Larger than Source File\n");
        // An aborted conversion leaves no new file behind.
        EXPECT_FALSE(fs::exists(dir / "OUT.SMC"));
        // One entry means that SMALL.SMC is alone, which also rules out a leftover work file of
        // whatever name.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
    }
}

TEST_F(RunFlow, SourceTooLargeToCountIsRefusedBeforeAnythingIsWritten)
{
    // 2 GiB is past the signed 32-bit size; 1 GiB already wraps the 16-bit block count.
    for (const std::uintmax_t size :
         {std::uintmax_t{1} << 31, (std::uintmax_t{1} << 31) + 512, std::uintmax_t{1} << 30}) {
        SCOPED_TRACE(size);
        const fs::path big = dir / "BIG.SMC";
        writeFile(big, {});
        fs::resize_file(big, size);
        const CtlxResult result = run({"/C", "BIG.SMC", "OUT.SMC"});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("BIG.SMC"), std::string::npos);
        EXPECT_NE(result.err.find("1 GiB or larger"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir / "OUT.SMC"));
        EXPECT_EQ(fs::file_size(big), size);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
    }
}

TEST_F(RunFlow, ReportRunDrawsTheWindowAndTheClosingSummary)
{
    writeSample("GAME.SMC");
    const CtlxResult result = run({"game.smc"});
    ASSERT_EQ(result.status, 0);
    const auto rows = rowsOf(result.out);
    ASSERT_EQ(rows.size(), 22u) << result.out;
    EXPECT_EQ(
        rows[0], "\u2554" + [] {
            std::string s;
            for (int i = 0; i < 63; ++i)
                s += "\u2550";
            return s;
        }() + "\u2557");
    EXPECT_EQ(rows[1], windowRow(8, "Cartolux Ver 1.61 by Brenwick"));
    EXPECT_EQ(rows[21], std::string(19, ' ') + "Memory Used 186 K Bytes");
    EXPECT_EQ(result.err, "");
}

// The arena that the next in-process run starts with.
std::size_t arenaForRun = dosArenaSize;

// The memory check asks for 200 K with the base of 55,296 bytes counted: free memory of 149,504
// bytes at the start. That is room for the start's buffers (135,344 bytes with their paragraphs),
// whether the run holds them or only counts them, and for a small copier header after them; the
// closing figure counts all of them.
TEST_F(RunFlow, TheMemoryCheckAndTheMemoryFigureCountTheStartsBuffers)
{
    // 200 K is 204,800 bytes; less the base of 55,296 that is 149,504, so one byte fewer fails.
    // After the buffers' 135,344 bytes, 14,160 are left: a header of 512 fits, one of 20,000 does
    // not.
    struct MemoryCase {
        const char* label;
        std::size_t arena;
        std::size_t headerLength;  // copier-header bytes before the image
        int status;
        const char* shown;  // on the screen or the error stream
    };
    // clang-format off
    const MemoryCase cases[] = {
        {"a byte short of the check",      149'503,      0,      1, "Sorry,I can't Execute !!"},
        {"just enough",                    149'504,      0,      0, "Memory Used 186 K Bytes"},
        {"just enough, an SWC header",     149'504,      512,    0, "Memory Used 186 K Bytes"},
        {"a whole DOS machine",            dosArenaSize, 0,      0, "Memory Used 186 K Bytes"},
        {"a long copier header",           dosArenaSize, 20'000, 0, "Memory Used 205 K Bytes"},
        // What the start's buffers leave is too little for it.
        {"no room for a long copier header", 149'504,    20'000, 1, "GAME.SMC: no memory left for the copier header\n"},
    };
    // clang-format on
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::uint8_t> image(c.headerLength, 0);
        const std::vector<std::uint8_t> data = makeImageFile(ImageSpec{});
        image.insert(image.end(), data.begin(), data.end());
        writeFile(dir / "GAME.SMC", image);
        arenaForRun = c.arena;
        // The arena is set as the run starts, so allocations made while preparing the test do not
        // count against it.
        setRunBoundaries({[] { resetHeap(arenaForRun); }, nullptr});
        const InProcessResult result = runInProcess(dir.path(), {"GAME.SMC"});
        // Cleared, so that later runs in this process do not start with this case's arena.
        setRunBoundaries({});
        EXPECT_EQ(result.status, c.status) << result.err;
        // The figure is rounded down: 55,296 + 135,344 = 190,640 bytes are 186.2 K; 512 more make
        // 186.7 K, still shown as 186, and 20,000 more make 205.7 K, shown as 205.
        EXPECT_NE((result.transcript + result.err).find(c.shown), std::string::npos) << result.transcript << result.err;
        if (c.status == 0) {
            EXPECT_EQ(result.transcript.find("Sorry"), std::string::npos);
        }
    }
}

TEST_F(RunFlow, LowerCaseCommandLineBehavesAsUpperCase)
{
    writeSample("GAME.SMC");
    // With an 8 Mbit image /S8 is refused and writes nothing, so the second run finds the
    // directory as the first did.
    EXPECT_EQ(run({"/s8", "game.smc", "out"}).out, run({"/S8", "GAME.SMC", "OUT"}).out);
    EXPECT_EQ(run({"game.smc"}).out, run({"GAME.SMC"}).out);
}

TEST_F(RunFlow, AFileCalledLikeTheOldWorkFileIsAnOrdinaryFile)
{
    writeSample("GAME.SMC");
    fs::create_directory(dir / "OUT");
    writeFile(dir / "OUT" / "brenwick.sfc", {1});
    writeFile(dir / "brenwick.sfc", {2});
    writeFile(dir / "CTLX0.TMP", {3});
    for (const auto& args : std::vector<std::vector<std::string>>{{"/X", "GAME.SMC", "OUT/GAME.SWC"},
                                                                  {"/C", "GAME.SMC", "OUT/GAME.SWC"},
                                                                  {"/C", "GAME.SMC", "NEW.SWC"},
                                                                  {"GAME.SMC"},
                                                                  {"/S2", "GAME.SMC", "PART.1"}}) {
        SCOPED_TRACE(args[0]);
        run(args);
        EXPECT_EQ(readFile(dir / "OUT" / "brenwick.sfc"), std::vector<std::uint8_t>{1});
        EXPECT_EQ(readFile(dir / "brenwick.sfc"), std::vector<std::uint8_t>{2});
        EXPECT_EQ(readFile(dir / "CTLX0.TMP"), std::vector<std::uint8_t>{3});
    }
    // The converted target may itself be called so.
    const CtlxResult convert = run({"/C", "GAME.SMC", "BRENWICK.SFC"});
    EXPECT_EQ(convert.status, 0) << convert.err;
    EXPECT_EQ(fs::file_size(dir / "brenwick.sfc"), 512 + 8 * 131072u) << "found whatever its case, and replaced";
}

TEST_F(RunFlow, ReadOnlySourceIsReportedButGetsNoNewName)
{
    const fs::path source = writeSample("GAME.SMC");
    const auto before = readFile(source);
    // Root writes a read-only file regardless; an immutable one it cannot open for writing either.
    const bool root = ::geteuid() == 0;
    const std::string immutable = "chattr +i '" + source.string() + "' 2>/dev/null";
    // The attribute is tried for root alone; where the file system or the container refuses it,
    // the test is skipped.
    if (root && std::system(immutable.c_str()) != 0) {
        GTEST_SKIP() << "no read-only file can be made for root here";
    }
    if (!root) {
        fs::permissions(source, fs::perms::owner_read);
    }
    const CtlxResult report = run({"GAME.SMC"});
    const CtlxResult rename = run({"/N", "GAME.SMC"}, "NEW NAME\n");
    // Lifted before the checks, since an immutable file could not be removed with the scratch
    // directory.
    if (root) {
        std::system(("chattr -i '" + source.string() + "'").c_str());
    }
    // The report only reads its source; a new card name must be written into it.
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(report.err, "");
    EXPECT_NE(report.out.find("Card Name is"), std::string::npos);
    // The system gives different reasons: an immutable file fails with EPERM, missing write
    // permission with EACCES.
    const std::string reason = root ? "Operation not permitted" : "Permission denied";
    EXPECT_EQ(rename.status, 1);
    EXPECT_EQ(rename.err, "GAME.SMC: " + reason + "\n");
    EXPECT_EQ(readFile(source), before);
}

}  // namespace
}  // namespace ctlx::testing
