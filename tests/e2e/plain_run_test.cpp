// The plain form through the built program: from every form of a cartridge the target holds the
// cartridge data alone in its own order, nothing goes to standard output, and --json of the target
// gives its own hashes; the target is made as every output is (an old one replaced with its mode
// kept, or left as it was when the run fails, a full disk or an interrupt included).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/catalog_support.h"
#include "e2e/run_ctlx.h"
#include "support/image_builder.h"

namespace ctlx::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Sets only the directory and the arguments and leaves the rest of CtlxRun at its defaults. The
// full disk and interrupt tests fill in a CtlxRun themselves, because they also need a size limit
// or a signal.
CtlxResult runIn(const fs::path& dir, std::vector<std::string> args)
{
    CtlxRun run;
    run.directory = dir;
    run.args = std::move(args);
    return runCtlxProgram(run);
}

// The objects are read by position: the caller that passes source and target takes [0] as the
// source and [1] as the target, so it checks the count before it indexes.
std::vector<Json> catalogOf(const fs::path& dir, const std::vector<std::string>& names)
{
    return runCatalog(dir, names).objects;
}

// The expected hash comes from Python's hashlib, so a mistake in the program's own SHA-1 can't
// hide by appearing on both sides of the comparison. When the pipe can't be opened or gives no
// line, the text returned can't equal a hash, so the comparison fails instead of passing
// unchecked.
std::string pythonSha1(const fs::path& file)
{
    const std::string command =
        "python3 -c \"import sys, hashlib; print(hashlib.sha1(open(sys.argv[1], 'rb').read()).hexdigest())\" '" +
        file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    char line[128] = {};
    const bool read = pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr;
    if (pipe != nullptr) {
        ::pclose(pipe);
    }
    // A SHA-1 is 20 bytes, so 40 hex digits; the cut also drops the newline that fgets keeps.
    return read ? std::string(line).substr(0, 40) : "(no python3)";
}

// Builds the recipe shared by the tests. The family stays at its default, and callers that want an
// SWC file set it afterwards.
ImageSpec cartridge(int mbit, bool lockRom)
{
    ImageSpec recipe;
    recipe.sizeMbit = mbit;
    // The size code goes up by one for each doubling and a size in between takes the next code up:
    // 4 gives 9, 8 gives 10, 12 and 16 both give 11, 32 gives 12.
    recipe.romSize = mbit <= 4 ? 9 : mbit <= 8 ? 10 : mbit <= 16 ? 11 : 12;
    if (lockRom) {
        recipe.headerAt = HeaderAt::high;
        recipe.mapMode = 0x21;
    }
    return recipe;
}

// The header is taken by value, so the data is appended to a copy and the caller's header can
// serve again.
Bytes withHeader(Bytes header, const Bytes& data)
{
    header.insert(header.end(), data.begin(), data.end());
    return header;
}

// Looks for names that start with CTLX, the prefix of the temporary file the interrupt test waits
// for (CTLX0.TMP). Only the directory itself is searched, not its subdirectories, so a test must
// not give its own files such a name.
bool noTemporaryIn(const fs::path& dir)
{
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("CTLX", 0) == 0) {
            return false;
        }
    }
    return true;
}

// A part of a set, whichever, gives the whole cartridge, joined by the rules of /J; a set that the
// join would refuse makes no target.
TEST(PlainRun, APartOfASetGivesTheWholeCartridge)
{
    ScratchDir dir;
    const ImageSpec recipe = cartridge(16, true);
    ASSERT_TRUE(streamImageFile(dir / "LOCK.MGD", recipe, BlockOrder::mgdLockRom));
    ImageSpec swc = recipe;
    swc.family = CopierFamily::swc;
    ASSERT_TRUE(streamImageFile(dir / "LOCK.SWC", swc, BlockOrder::linear));
    ASSERT_EQ(runIn(dir.path(), {"/S4", "LOCK.MGD", "SFA"}).status, 0);
    ASSERT_EQ(runIn(dir.path(), {"/S4", "LOCK.SWC", "P.1"}).status, 0);
    // 16 Mbit in parts of 4 Mbit makes four parts. First, middle and last ones are named, so the
    // run has to find the start of the set from any of them. From the second pass on, OUT.SFC
    // already exists and is replaced.
    for (const std::string part : {"SFA", "SFC", "SFD", "P.1", "P.2", "P.4"}) {
        SCOPED_TRACE(part);
        const CtlxResult result = runIn(dir.path(), {"--plain", part, "OUT.SFC"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // Both sets are held against the same linear data, so the parts cut from the MGD image
        // must also have their blocks put back in order.
        EXPECT_TRUE(readFile(dir / "OUT.SFC") == makeImageData(recipe)) << "the target is not the plain data";
    }
    // Takes out the second of four parts, which leaves a gap inside the set. OUT.SFC still holds
    // the full result of the last pass, so the comparison below shows whether the refused run
    // touched it.
    fs::remove(dir / "SFB");
    const Bytes before = readFile(dir / "OUT.SFC");
    const CtlxResult refused = runIn(dir.path(), {"--plain", "SFA", "OUT.SFC"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "ctlx: SFB: not found: a part of the set is missing\n");
    EXPECT_TRUE(readFile(dir / "OUT.SFC") == before) << "the old target as it was";
    EXPECT_TRUE(noTemporaryIn(dir.path()));
}

TEST(PlainRun, EveryFormGivesTheCartridgeDataAloneInItsOwnOrder)
{
    ScratchDir dir;
    struct Case {
        const char* name;
        ImageSpec recipe;
        CopierFamily family;
        BlockOrder order;
        Bytes header;  // a copier header of another copier, put before the data
    };
    // 512 zero bytes with just bytes 4 and 5 set. BLANK.BIN goes further with a header that is
    // zero throughout; in both cases the 512 bytes must be missing from the target.
    Bytes fig(512);
    fig[4] = 0x77;
    fig[5] = 0x83;
    // clang-format off
    const std::vector<Case> cases{
        {"NORM.SWC",    cartridge(8, false),  CopierFamily::swc, BlockOrder::linear,     {}},
        {"LOCK.SWC",    cartridge(16, true),  CopierFamily::swc, BlockOrder::linear,     {}},
        {"NORM.MGD",    cartridge(8, false),  CopierFamily::mgd, BlockOrder::linear,     {}},
        {"LOCK.MGD",    cartridge(16, true),  CopierFamily::mgd, BlockOrder::mgdLockRom, {}},
        {"LOCK12.MGD",  cartridge(12, true),  CopierFamily::mgd, BlockOrder::mgdLockRom, {}},
        {"LOCK.SFC",    cartridge(16, true),  CopierFamily::mgd, BlockOrder::linear,     {}},
        {"FIG.BIN",     cartridge(8, false),  CopierFamily::mgd, BlockOrder::linear,     fig},
        {"BLANK.BIN",   cartridge(4, false),  CopierFamily::mgd, BlockOrder::linear,     Bytes(512)},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSpec recipe = c.recipe;
        recipe.family = c.family;
        // The block order applies to the stored file alone. The expected bytes come from
        // makeImageData, which is given no order, so an image in mgdLockRom order passes only if
        // its blocks are moved back.
        ASSERT_TRUE(streamImageFile(dir / c.name, recipe, c.order));
        if (!c.header.empty()) {
            writeFile(dir / c.name, withHeader(c.header, readFile(dir / c.name)));
        }
        const std::string target = std::string(c.name) + ".OUT";
        const CtlxResult result = runIn(dir.path(), {"--plain", c.name, target});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(readFile(dir / target) == makeImageData(c.recipe)) << "the target is not the plain data";
        const std::vector<Json> objects = catalogOf(dir.path(), {c.name, target});
        ASSERT_EQ(objects.size(), 2U);
        EXPECT_EQ(objects[1]["sha1"], pythonSha1(dir / target)) << "the target's own hash";
        // Equal hashes for source and target show that the catalog hashes the cartridge data of
        // the source, not the file with its header or its stored block order.
        EXPECT_EQ(objects[1]["sha1"], objects[0]["sha1"]);
        // The target has no header and its blocks already stand in the cartridge's order, so the
        // checksum of the file as stored and that of the cartridge data must agree.
        EXPECT_EQ(objects[1]["crc32"], objects[1]["stored_crc32"]);
        EXPECT_EQ(objects[1]["copier_header"], "none");
    }
    EXPECT_TRUE(noTemporaryIn(dir.path()));
}

TEST(PlainRun, BlocksPastTheWholeMbitAndImagesBelowOneMbitFollowAsTheyAre)
{
    ScratchDir dir;
    const Bytes eightMbit = makeImageData(cartridge(8, false));
    // 8 Mbit of MGD LOCK ROM order and one block past it, with an SWC header on a 32 KiB image.
    ImageSpec lockRom = cartridge(8, true);
    const Bytes lockData = makeImageData(lockRom);
    Bytes withTail = toMgdLockRomOrder(lockData);
    // Added after the reordering, so the extra block lies outside it: 32 blocks of 32 KiB are
    // shuffled and the 33rd follows untouched. The expected data below has the same block at its
    // end.
    withTail.insert(withTail.end(), eightMbit.begin(), eightMbit.begin() + image::blockBytes);
    writeFile(dir / "TAIL.MGD", withTail);
    // The file is 512 + 32768 = 33280 bytes, and its data is a quarter of one Mbit.
    Bytes small(512);
    markSwcHeader(small, false);
    small.insert(small.end(), eightMbit.begin(), eightMbit.begin() + image::blockBytes);
    writeFile(dir / "SMALL.SWC", small);
    ASSERT_EQ(runIn(dir.path(), {"--plain", "TAIL.MGD", "TAIL.SFC"}).status, 0);
    Bytes expected = lockData;
    expected.insert(expected.end(), eightMbit.begin(), eightMbit.begin() + image::blockBytes);
    EXPECT_TRUE(readFile(dir / "TAIL.SFC") == expected);
    // The option is in capitals here, so this run also covers that its case does not matter.
    const CtlxResult smallRun = runIn(dir.path(), {"--PLAIN", "SMALL.SWC", "SMALL.SFC"});
    EXPECT_EQ(smallRun.status, 0) << smallRun.err;
    EXPECT_TRUE(readFile(dir / "SMALL.SFC") == Bytes(eightMbit.begin(), eightMbit.begin() + image::blockBytes));
}

TEST(PlainRun, AnOldTargetIsReplacedWithItsModeKept)
{
    ScratchDir dir;
    ImageSpec recipe = cartridge(8, false);
    recipe.family = CopierFamily::swc;
    writeFile(dir / "GAME.SWC", makeImageFile(recipe));
    writeFile(dir / "GAME.SFC", {'o', 'l', 'd'});
    // Mode 0640 differs from the 0644 that a new file gets under the common umask 022, so a
    // replacement that forgot to carry the mode over would show.
    fs::permissions(dir / "GAME.SFC", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const CtlxResult result = runIn(dir.path(), {"--plain", "GAME.SWC", "GAME.SFC"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(readFile(dir / "GAME.SFC") == makeImageData(recipe));
    EXPECT_EQ(fs::status(dir / "GAME.SFC").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(PlainRun, RefusalsSayWhyOnStandardErrorAndLeaveEveryFileAsItWas)
{
    ScratchDir dir;
    ImageSpec part = cartridge(4, false);
    part.family = CopierFamily::swc;
    // The size code stands for 16 Mbit while the file holds 4, and the flag below announces more
    // parts, so the image reads as one piece of a larger set.
    part.romSize = 11;
    part.copierFlags = image::swcMoreParts;
    writeFile(dir / "SF16A.SWC", makeImageFile(part));
    writeFile(dir / "GAME.SMC", makeImageFile(cartridge(8, false)));
    writeFile(dir / "OLD.SFC", {'o', 'l', 'd'});
    writeFile(dir / "TINY.SMC", Bytes(1000));
    fs::create_directory(dir / "FOLDER");
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"a part of a set without the others", {"--plain", "SF16A.SWC", "OLD.SFC"}, 1,
         "ctlx: SF16A.SWD: not found: a part of the set is missing\n"},
        {"no source",         {"--plain", "NONE.SMC", "OLD.SFC"},  1, "ctlx: NONE.SMC: No such file or directory\n"},
        {"a folder",          {"--plain", "FOLDER", "OLD.SFC"},    1, "ctlx: FOLDER: Is a directory\n"},
        {"too small",         {"--plain", "TINY.SMC", "OLD.SFC"},  1,
         "ctlx: TINY.SMC: the file is smaller than 32 KiB (32768 bytes), too small for a cartridge image\n"},
        {"the source itself", {"--plain", "GAME.SMC", "game.smc"}, 1,
         "ctlx: TargetFileName is THE SAME with SourceFileName !!\n"},
        {"no directory",      {"--plain", "GAME.SMC", "NODIR/OUT.SFC"}, 1, "ctlx: NODIR/OUT.SFC: No such file or directory\n"},
    };
    // clang-format on
    const auto before = snapshotFiles(dir.path());
    // One snapshot serves all cases, since none may change, add or remove a file. The case with
    // game.smc expects the names to be compared without regard to case, even where the file system
    // keeps them apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CtlxResult result = runIn(dir.path(), c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(snapshotFiles(dir.path()), before);
    }
}

// One name and three names both give status 2 and the usage on standard output, unlike the
// refusals with status 1 and a message on standard error. The directory is empty, so the count
// must be judged before any file is looked for.
TEST(PlainRun, AnyOtherCountOfNamesIsNotUnderstood)
{
    ScratchDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--plain", "GAME.SMC"}, std::vector<std::string>{"--plain", "A", "B", "C"}}) {
        const CtlxResult result = runIn(dir.path(), args);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.out.find("<Usage>CTLX"), std::string::npos);
    }
}

TEST(PlainRun, OnAFullDiskTheOldTargetStaysAndNothingIsLeft)
{
    ScratchDir dir;
    writeFile(dir / "GAME.SMC", makeImageFile(cartridge(8, false)));
    writeFile(dir / "GAME.SFC", {'o', 'l', 'd'});
    const auto before = snapshotFiles(dir.path());
    CtlxRun run;
    run.directory = dir.path();
    run.args = {"--plain", "GAME.SMC", "GAME.SFC"};
    // 307200 bytes, against a target of 1048576: the write fails partway, after data has already
    // gone out. The limit plays the full disk, and the system's text for it is "File too large".
    run.fileSizeLimit = 300 * 1024;
    const CtlxResult result = runCtlxProgram(run);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("GAME.SFC: File too large"), std::string::npos) << result.err;
    EXPECT_EQ(snapshotFiles(dir.path()), before);
}

TEST(PlainRun, AnInterruptRemovesTheUnfinishedTarget)
{
    ScratchDir dir;
    // At 32 Mbit this is the largest image in these tests, which gives the signal the most time to
    // arrive while the target is being written.
    ASSERT_TRUE(streamImageFile(dir / "BIG.MGD", cartridge(32, true), BlockOrder::mgdLockRom));
    writeFile(dir / "BIG.SFC", {'o', 'l', 'd'});
    const auto before = snapshotFiles(dir.path());
    CtlxRun run;
    run.directory = dir.path();
    run.args = {"--plain", "BIG.MGD", "BIG.SFC"};
    run.signalWhenFileAppears = "CTLX0.TMP";
    run.signalToSend = SIGTERM;
    // The work takes milliseconds: a run that ended before its file was seen is put back and the
    // case run again, until the signal came in time.
    CtlxResult result;
    for (int attempt = 0; attempt < 20 && !result.signalSent; ++attempt) {
        result = runCtlxProgram(run);
        if (!result.signalSent) {
            // A run that got no signal must have finished properly, and it has replaced BIG.SFC,
            // so the old content is written again before the next attempt.
            ASSERT_EQ(result.status, 0) << result.err;
            writeFile(dir / "BIG.SFC", {'o', 'l', 'd'});
        }
    }
    // If all 20 attempts ended too early the test fails here, so it can't pass without an
    // interrupt having happened.
    ASSERT_TRUE(result.signalSent);
    // The shell's convention for a process ended by a signal: 128 + 15 = 143 for SIGTERM.
    EXPECT_EQ(result.status, 128 + SIGTERM) << result.err;
    EXPECT_TRUE(noTemporaryIn(dir.path()));
    const Bytes target = readFile(dir / "BIG.SFC");
    // Old, or complete when the signal came as the name was given to it.
    EXPECT_TRUE(target == Bytes({'o', 'l', 'd'}) || target == makeImageData(cartridge(32, true)));
    EXPECT_EQ(snapshotFiles(dir.path()).at("BIG.MGD"), before.at("BIG.MGD")) << "the source is only read";
}

}  // namespace
}  // namespace ctlx::testing
