// The cartridge's identity through the built program: every form of one cartridge (the SWC form,
// the MGD form, the plain form) gives the same four hashes, equal to python3's hashlib and zlib over
// the plain data; images below 1 Mbit are reported; the copier header's kind is named; and dump
// lists in both forms are matched, with the summary line after the images.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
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

// Digests are held as the lower-case hex text that python prints, and compared as text. A CRC
// without its leading zeros, or one in capitals, would therefore count as different.
struct Hashes {
    std::string crc32, md5, sha1, sha256;
    friend bool operator==(const Hashes&, const Hashes&) = default;
};

// GoogleTest prints a failed comparison through this operator. It is found by argument-dependent
// lookup because it stands in the namespace of Hashes; without it a failure would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const Hashes& h)
{
    return out << h.crc32 << ' ' << h.md5 << ' ' << h.sha1 << ' ' << h.sha256;
}

// An absent key gives an empty string instead of an exception, so an object that carries an error
// and no hashes simply fails the comparison with python's digests.
Hashes hashesIn(const Json& object)
{
    return {object.value("crc32", ""), object.value("md5", ""), object.value("sha1", ""), object.value("sha256", "")};
}

// python3's digests of each whole file, but for the first `skip` bytes.
std::map<std::string, Hashes> pythonHashes(const fs::path& dir,
                                           const std::vector<std::pair<std::string, std::size_t>>& files)
{
    // The directory and the file names stand in single quotes for the shell, the script in double
    // quotes. Names must therefore hold no single quote, and the script must hold no double quote,
    // dollar sign or backquote of its own.
    std::string command =
        "cd '" + dir.string() +
        "' && python3 -c \"import sys, zlib, hashlib\n"
        "for name, skip in zip(sys.argv[1::2], sys.argv[2::2]):\n"
        "  d = open(name, 'rb').read()[int(skip):]\n"
        "  print(name, '%08x' % zlib.crc32(d), hashlib.md5(d).hexdigest(), hashlib.sha1(d).hexdigest(), "
        "hashlib.sha256(d).hexdigest())\"";
    for (const auto& [name, skip] : files) {
        // Each file adds two words, its name and its skip, which the script takes apart by
        // stepping through argv in twos. For A with 0 and B with 512 argv[1] is A, argv[2] is 0,
        // argv[3] is B and argv[4] is 512.
        command += " '" + name + "' " + std::to_string(skip);
    }
    std::map<std::string, Hashes> hashes;
    FILE* pipe = ::popen(command.c_str(), "r");
    // An empty map tells the caller that nothing was hashed: a later at() throws and fails the
    // test, and a comparison of sizes does not hold.
    if (pipe == nullptr) {
        return hashes;
    }
    // One printed line must fit. The digests take 8 + 32 + 40 + 64 = 144 characters, so with the
    // spaces and the line end about 360 are left for the name. A longer line would be read as two.
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream words(line);
        std::string name;
        Hashes h;
        // Words are split at white space, so a file name with a blank in it would push each digest
        // one field along.
        words >> name >> h.crc32 >> h.md5 >> h.sha1 >> h.sha256;
        hashes[name] = h;
    }
    ::pclose(pipe);
    return hashes;
}

// Gives the size code for the cartridge's internal header by rounding up to the next step: 1, 2
// and 4 Mbit give 9, 12 Mbit gives 11, 20 gives 12 and 32 gives 13.
std::uint8_t romSizeCodeFor(int mbit)
{
    return mbit <= 4 ? 9 : mbit <= 8 ? 10 : mbit <= 16 ? 11 : mbit <= 24 ? 12 : 13;
}

// The recipe for one test cartridge. A LOCK ROM image needs both changes together, the header's
// place and the map mode, for the two to agree. The family stays at the default of ImageSpec until
// the caller sets it.
ImageSpec cartridge(int mbit, bool lockRom)
{
    ImageSpec recipe;
    recipe.sizeMbit = mbit;
    recipe.romSize = romSizeCodeFor(mbit);
    if (lockRom) {
        recipe.headerAt = HeaderAt::high;
        recipe.mapMode = 0x21;
    }
    return recipe;
}

// One way to store a cartridge. The tests depend on the order of the rows in `forms`: row 0 is
// taken as the SWC form and row 2 as the plain form whose hashes the others must give.
struct Form {
    const char* suffix;
    CopierFamily family;
    // This sets the MGD form apart from the plain one, which shares its family. It changes the
    // block order of LOCK ROM images alone, so for a normal image the two forms are stored alike.
    bool mgdOrderForLockRom;
    // Bytes before the data, which python has to skip to hash the data alone.
    std::size_t header;
};
// clang-format off
const std::vector<Form> forms{
    {"SWC", CopierFamily::swc, false, 512},
    {"MGD", CopierFamily::mgd, true,  0},
    {"SFC", CopierFamily::mgd, false, 0},   // the plain form
};
// clang-format on

// A set named by any of its parts is the whole cartridge: the hashes of the plain data, the parts
// listed; one object a name, each the whole set. A set that /J refuses gives its reason.
TEST(IdentityRun, ASetNamedByAnyOfItsPartsIsTheWholeCartridge)
{
    struct Case {
        const char* label;
        int mbit;
        bool lockRom;
        CopierFamily family;
        // The switch gives the size of a part in Mbit, and with it the number of parts: 8 Mbit
        // under /S2 makes four, 12 Mbit under /S4 makes three.
        const char* split;
        // In the order of the data. The first name is also the target given to the split, which
        // derives the others from it.
        std::vector<std::string> parts;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"SWC normal, 4 parts",    8,  false, CopierFamily::swc, "/S2", {"P.1", "P.2", "P.3", "P.4"}},
        {"SWC LOCK ROM, 3 parts",  12, true,  CopierFamily::swc, "/S4", {"P.1", "P.2", "P.3"}},
        {"MGD normal, 2 parts",    8,  false, CopierFamily::mgd, "/S4", {"SFA", "SFB"}},
        {"MGD LOCK ROM, 4 parts",  16, true,  CopierFamily::mgd, "/S4", {"SFA", "SFB", "SFC", "SFD"}},
        {"MGD LOCK ROM, 12 Mbit",  12, true,  CopierFamily::mgd, "/S4", {"SFA", "SFB", "SFC"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case has its own directory. The first two cases both use names from P.1 on, and a
        // P.4 left by the first would lie beside the three parts of the second.
        ScratchDir dir;
        ImageSpec recipe = cartridge(c.mbit, c.lockRom);
        recipe.family = c.family;
        // Of the LOCK ROM cases just those of the MGD family are stored in another block order;
        // the SWC form keeps the linear one.
        const bool mgdLockRom = c.lockRom && c.family == CopierFamily::mgd;
        ASSERT_TRUE(streamImageFile(dir / "WHOLE", recipe, mgdLockRom ? BlockOrder::mgdLockRom : BlockOrder::linear));
        // The same cartridge in linear order and without a change of family serves as the
        // reference for the hashes.
        ImageSpec plainSpec = cartridge(c.mbit, c.lockRom);
        ASSERT_TRUE(streamImageFile(dir / "PLAIN.SFC", plainSpec, BlockOrder::linear));
        CtlxRun split;
        split.directory = dir.path();
        split.args = {c.split, "WHOLE", c.parts.front()};
        ASSERT_EQ(runCtlxProgram(split).status, 0);
        // With the whole image gone, the catalog can get the complete data from the parts alone.
        fs::remove(dir / "WHOLE");
        const Hashes plain = pythonHashes(dir.path(), {{"PLAIN.SFC", 0}}).at("PLAIN.SFC");

        const CatalogResult catalog = runCatalog(dir.path(), c.parts);

        ASSERT_EQ(catalog.status, 0) << catalog.err;
        ASSERT_EQ(catalog.objects.size(), c.parts.size());
        // Naming a later part must lead back to the first: P.3 reports the same hashes and the
        // same list from P.1 on as P.1 does.
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            SCOPED_TRACE(c.parts[i]);
            EXPECT_EQ(catalog.objects[i]["file"], c.parts[i]);
            EXPECT_EQ(hashesIn(catalog.objects[i]), plain);
            EXPECT_EQ(catalog.objects[i]["parts"], Json(c.parts));
            EXPECT_EQ(catalog.objects[i]["multi_file"], true);
            // The stored CRC covers the data in the order in which it lies in the parts. This
            // checks both ways: the two values must differ for an MGD LOCK ROM set and must be
            // equal for the others.
            EXPECT_EQ(catalog.objects[i]["stored_crc32"] != catalog.objects[i]["crc32"], mgdLockRom);
        }
    }
}

TEST(IdentityRun, ASetThatTheJoinWouldRefuseGivesItsReason)
{
    ScratchDir dir;
    ImageSpec recipe = cartridge(8, false);
    ASSERT_TRUE(streamImageFile(dir / "WHOLE", recipe, BlockOrder::linear));
    CtlxRun split;
    split.directory = dir.path();
    split.args = {"/S2", "WHOLE", "SFA"};
    ASSERT_EQ(runCtlxProgram(split).status, 0);
    // A 2 Mbit part holds 262144 bytes, so this cuts off 1000. What is left is seven blocks of
    // 32768 bytes and 31768 bytes more, no whole number of blocks.
    fs::resize_file(dir / "SFD", 261144);

    const CatalogResult catalog = runCatalog(dir.path(), {"SFA", "SFD"});

    ASSERT_EQ(catalog.objects.size(), 2U);
    EXPECT_EQ(catalog.status, 1);
    // Both objects name SFD as the cause, also the one for SFA, whose own file is whole.
    for (const Json& object : catalog.objects) {
        EXPECT_EQ(object["error"], "SFD: does not hold a whole number of 32 KiB blocks (261144 bytes)") << object;
    }
}

// Under a low limit of open files (256 is the default of some systems) every readable image is
// read: the catalog holds no more files open at once than the limit leaves room for.
TEST(IdentityRun, ALowLimitOfOpenFilesStillReadsEveryImage)
{
    ScratchDir dir;
    std::vector<std::string> names;
    ImageSpec complete = cartridge(1, false);
    complete.romSize = 7;  // 1 Mbit: a whole image, no part of a set
    const std::vector<std::uint8_t> image = makeImageFile(complete);
    // More files than either limit below allows, so a run that kept each image open would fail
    // even under 256.
    for (int i = 0; i < 300; ++i) {
        // Appended piece by piece: GCC 12 warns falsely about a string built from a literal in Release.
        std::string name = "G";
        name += std::to_string(i);
        name += ".SMC";
        names.push_back(name);
        writeFile(dir / names.back(), image);
    }
    for (const std::uint64_t limit : {std::uint64_t{256}, std::uint64_t{24}}) {
        SCOPED_TRACE(limit);
        CtlxRun run;
        run.directory = dir.path();
        // The limit is a field of CtlxRun, so the program is started directly here and --json has
        // to be given by hand.
        run.args = {"--json"};
        run.args.insert(run.args.end(), names.begin(), names.end());
        run.openFilesLimit = limit;

        const CtlxResult result = runCtlxProgram(run);

        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out.find("Too many open files"), std::string::npos);
        // One JSON object stands on each line, so 300 images make 300 line ends. No list is given,
        // hence no summary line is added.
        EXPECT_EQ(static_cast<std::size_t>(std::count(result.out.begin(), result.out.end(), '\n')), names.size());
    }
}

TEST(IdentityRun, EveryFormOfACartridgeGivesTheSameHashesAsPythonOverThePlainData)
{
    ScratchDir dir;
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::size_t>> toHash;
    // Nine sizes, two mappings and three forms make 54 files. 12, 20 and 24 Mbit are there as
    // sizes that are no power of two.
    for (const int mbit : {1, 2, 4, 8, 12, 16, 20, 24, 32}) {
        for (const bool lockRom : {false, true}) {
            for (const Form& form : forms) {
                ImageSpec recipe = cartridge(mbit, lockRom);
                recipe.family = form.family;
                // Names such as 8LOCK.MGD are unique to the size, mapping and form. The check of
                // the stored CRC below reads the mapping and form back out of them.
                const std::string name = std::to_string(mbit) + (lockRom ? "LOCK." : "NORM.") + form.suffix;
                const BlockOrder order =
                    lockRom && form.mgdOrderForLockRom ? BlockOrder::mgdLockRom : BlockOrder::linear;
                ASSERT_TRUE(streamImageFile(dir / name, recipe, order)) << name;
                names.push_back(name);
                toHash.emplace_back(name, form.header);
            }
        }
    }
    const std::map<std::string, Hashes> python = pythonHashes(dir.path(), toHash);
    // Checked before any at(): had the script stopped at one file, the files after it would be
    // missing from the map.
    ASSERT_EQ(python.size(), names.size()) << "python3 hashed every file";
    const CatalogResult catalog = runCatalog(dir.path(), names);
    // The first object is printed to help with a failure; front() of an empty vector is undefined,
    // hence the test for empty.
    ASSERT_EQ(catalog.status, 0) << catalog.err << (catalog.objects.empty() ? Json() : catalog.objects.front());
    ASSERT_EQ(catalog.objects.size(), names.size());
    // The loops above put the three forms of a cartridge side by side, so a step of three goes
    // from cartridge to cartridge. For i = 0 these are 1NORM.SWC, 1NORM.MGD and 1NORM.SFC, and
    // names[i + 2] is the plain one.
    for (std::size_t i = 0; i < names.size(); i += forms.size()) {
        const std::string& plain = names[i + 2];
        for (std::size_t f = 0; f < forms.size(); ++f) {
            const Json& object = catalog.objects[i + f];
            SCOPED_TRACE(names[i + f]);
            EXPECT_EQ(hashesIn(object), python.at(plain)) << "the plain data's hashes";
            // The stored CRC is of the file's own order: other than the identity's for an MGD LOCK ROM image only.
            const bool mgdLockRom = names[i + f].find("LOCK.MGD") != std::string::npos;
            // Here python's CRC is of this very file less its copier header, not of the plain
            // form.
            EXPECT_EQ(object["stored_crc32"], python.at(names[i + f]).crc32);
            EXPECT_EQ(object["stored_crc32"] != object["crc32"], mgdLockRom);
            EXPECT_EQ(object["copier_header"], f == 0 ? "swc" : "none");
        }
    }
}

// A cartridge below 1 Mbit is reported as any other, its header read where it can lie.
TEST(IdentityRun, ImagesBelowOneMbitAreReported)
{
    ScratchDir dir;
    ImageSpec recipe = cartridge(1, false);
    const std::vector<std::uint8_t> data = makeImageData(recipe);
    struct Case {
        const char* name;
        // Blocks of 32 KiB taken from the start of a 1 Mbit image.
        std::size_t blocks;
        // Bytes put before the data. In 127K.SFC 3 * 32768 + 32767 gives 131071 bytes, one short
        // of 1 Mbit, and the header is what remains over the whole blocks.
        std::size_t header;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"32K.SFC", 1, 0}, {"64K.SFC", 2, 0}, {"96K.SFC", 3, 0}, {"32K.SWC", 1, 512}, {"127K.SFC", 3, 32767},
    };
    // clang-format on
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::size_t>> toHash;
    for (const Case& c : cases) {
        std::vector<std::uint8_t> file(c.header);
        // The 512-byte header gets the SWC marks. The one of 32767 bytes stays all zero, which is
        // why it is expected to be called blank.
        if (c.header == 512) {
            markSwcHeader(file, false);
        }
        file.insert(file.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(c.blocks * image::blockBytes));
        writeFile(dir / c.name, file);
        names.push_back(c.name);
        toHash.emplace_back(c.name, c.header);
    }
    const std::map<std::string, Hashes> python = pythonHashes(dir.path(), toHash);
    const CatalogResult catalog = runCatalog(dir.path(), names);
    EXPECT_EQ(catalog.status, 0) << catalog.err;
    ASSERT_EQ(catalog.objects.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Json& object = catalog.objects[i];
        // The object is const, and operator[] on a const JSON object with an absent key is
        // undefined. An error object therefore has to end the test before the keys are read.
        ASSERT_FALSE(object.contains("error")) << object.dump();
        EXPECT_EQ(hashesIn(object), python.at(cases[i].name));
        EXPECT_EQ(object["chosen"], "low");
        EXPECT_EQ(object["confidence"], 100);
        EXPECT_EQ(object["multi_file"], false);
        // The size is given in whole Mbit, and none of these images reaches one.
        EXPECT_EQ(object["file_size"]["mbit"], 0);
    }
    // Indexes 3 and 4 are the rows 32K.SWC and 127K.SFC of the table, so a new row belongs after
    // them.
    EXPECT_EQ(catalog.objects[3]["copier_header"], "swc");
    EXPECT_EQ(catalog.objects[4]["copier_header"], "blank");
}

// Five headers of 512 bytes go before the same 8 Mbit of data. The kind must be told from the
// header's bytes, while the family, the header's length and the SHA-1 stay the same for all five.
TEST(IdentityRun, TheCopierHeadersKindLeavesTheFamilyAsItWas)
{
    ScratchDir dir;
    const std::vector<std::uint8_t> data = makeImageData(cartridge(8, false));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> header;
        const char* kind;
    };
    // Bytes 1, 4 and 5 are all that tells this header from the blank one; the rest is zero.
    std::vector<std::uint8_t> fig(512);
    fig[0] = 0x00;
    fig[1] = 0x01;
    fig[4] = 0x77;
    fig[5] = 0x83;
    std::vector<std::uint8_t> ufo(512);
    // The text is copied without its terminating zero, here to offset 8 and for the next header to
    // offset 0.
    std::copy_n("SUPERUFO", 8, ufo.begin() + 8);
    std::vector<std::uint8_t> gd3(512);
    std::copy_n("GAME DOCTOR SF 3", 16, gd3.begin());
    // A filler that is neither zero nor any of the texts above, for a header of no known kind.
    std::vector<std::uint8_t> other(512, 0x5A);
    // clang-format off
    const std::vector<Case> cases{
        {"FIG.BIN", fig, "fig"}, {"UFO.BIN", ufo, "ufo"}, {"GD3.BIN", gd3, "gd3"},
        {"BLANK.BIN", std::vector<std::uint8_t>(512), "blank"}, {"OTHER.BIN", other, "other"},
    };
    // clang-format on
    std::vector<std::string> names;
    for (const Case& c : cases) {
        // A copy, so that the table's header stays 512 bytes long when the data is put behind it.
        std::vector<std::uint8_t> file = c.header;
        file.insert(file.end(), data.begin(), data.end());
        writeFile(dir / c.name, file);
        names.push_back(c.name);
    }
    const CatalogResult catalog = runCatalog(dir.path(), names);
    ASSERT_EQ(catalog.objects.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(catalog.objects[i]["copier_header"], cases[i].kind) << catalog.objects[i];
        EXPECT_EQ(catalog.objects[i]["family"], "MGD");
        EXPECT_EQ(catalog.objects[i]["header_length"], 512);
        EXPECT_EQ(catalog.objects[i]["sha1"], catalog.objects[0]["sha1"]) << "the header is no part of the data";
    }
}

// Writes a dump list in the XML form, one game with one rom each, all of the same size. Names go
// in unescaped, so the caller must pass none with an ampersand, an angle bracket or a double
// quote.
std::string xmlListOf(const std::vector<std::pair<std::string, Hashes>>& games, std::int64_t size)
{
    // The UTF-8 byte order mark, the tabs and the CR LF line ends make the reader cope with more
    // than bare XML.
    std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<datafile>\r\n";
    for (const auto& [name, h] : games) {
        text += "\t<game name=\"" + name + "\">\r\n\t\t<rom name=\"" + name + ".sfc\" size=\"" + std::to_string(size) +
                "\" crc=\"" + h.crc32 + "\" md5=\"" + h.md5 + "\" sha1=\"" + h.sha1 + "\"/>\r\n\t</game>\r\n";
    }
    return text + "</datafile>\r\n";
}

// Writes the same kind of list in the clrmamepro text form. Names stand in double quotes, so an
// ampersand is fine here but a double quote would end the name early.
std::string textListOf(const std::vector<std::pair<std::string, Hashes>>& games, std::int64_t size)
{
    std::string text = "clrmamepro (\r\n\tname \"test\"\r\n)\r\n\r\n";
    for (const auto& [name, h] : games) {
        // Without SHA-1: matched by CRC32 and size.
        text += "game (\r\n\tname \"" + name + "\"\r\n\trom ( name \"" + name + ".sfc\" size " + std::to_string(size) +
                " crc " + h.crc32 + " )\r\n)\r\n";
    }
    return text;
}

void writeText(const fs::path& path, const std::string& text)
{
    writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(IdentityRun, DumpListsInBothFormsMatchEveryFormAndTheSummaryNamesWhatIsMissing)
{
    ScratchDir dir;
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::size_t>> toHash;
    for (const Form& form : forms) {
        ImageSpec recipe = cartridge(8, true);
        recipe.family = form.family;
        const std::string name = std::string("LOCK.") + form.suffix;
        ASSERT_TRUE(
            streamImageFile(dir / name, recipe, form.mgdOrderForLockRom ? BlockOrder::mgdLockRom : BlockOrder::linear));
        names.push_back(name);
    }
    ImageSpec other = cartridge(4, false);
    // Padded with blanks to 21 characters, the length of the title in the internal header.
    other.name = "ANOTHER CARTRIDGE    ";
    writeFile(dir / "OTHER.SFC", makeImageFile(other));
    writeFile(dir / "UNLISTED.SFC", makeImageFile(cartridge(2, false)));
    // Python hashes just the plain LOCK file. The SWC and MGD forms must find the same list entry
    // through the hashes of their plain data.
    toHash = {{"LOCK.SFC", 0}, {"OTHER.SFC", 0}};
    const std::map<std::string, Hashes> python = pythonHashes(dir.path(), toHash);
    // The accented letter checks that text beyond ASCII comes out of the list and into the JSON
    // unchanged.
    const std::string lockGame = "Lock (Japan) (Rev 1) \u00C9dition";
    // The second game has a CRC that no image here gives and no other hash, so it must end up
    // among the missing ones. The size is 8 Mbit, 1048576 bytes.
    writeText(dir / "lock.xml",
              xmlListOf({{lockGame, python.at("LOCK.SFC")}, {"Never Dumped (USA)", Hashes{"00000000", "", "", ""}}},
                        8 * 131072));
    writeText(dir / "other.dat", textListOf({{"Other & Co (Europe)", python.at("OTHER.SFC")}}, 4 * 131072));
    std::vector<std::string> words = names;
    for (const char* more : {"OTHER.SFC", "UNLISTED.SFC", "MISSING.SFC", "--dat", "lock.xml", "--dat", "other.dat"}) {
        words.push_back(more);
    }
    const CatalogResult catalog = runCatalog(dir.path(), words);
    EXPECT_EQ(catalog.status, 1) << "MISSING.SFC is not there";
    // Six images, the missing file among them, and the summary after them.
    ASSERT_EQ(catalog.objects.size(), 7U);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(catalog.objects[i]["dat"],
                  (Json{{"match", true}, {"game", lockGame}, {"rom", lockGame + ".sfc"}, {"dat", "lock.xml"}}));
    }
    EXPECT_EQ(catalog.objects[3]["dat"]["game"], "Other & Co (Europe)");
    EXPECT_EQ(catalog.objects[3]["dat"]["dat"], "other.dat");
    EXPECT_EQ(catalog.objects[4]["dat"], (Json{{"match", false}}));
    EXPECT_EQ(catalog.objects[5], (Json{{"file", "MISSING.SFC"}, {"error", "No such file or directory"}}));
    // The missing file counts as an image and as unmatched. The three LOCK forms and OTHER make
    // four matched, UNLISTED and MISSING two unmatched, and two games in lock.xml with one in
    // other.dat make three.
    EXPECT_EQ(
        catalog.objects[6],
        (Json{{"summary",
               {{"images", 6}, {"matched", 4}, {"unmatched", 2}, {"games", 3}, {"missing", {"Never Dumped (USA)"}}}}}));
}

TEST(IdentityRun, AListThatCannotBeReadIsAnErrorLineAndTheStatusSaysSo)
{
    ScratchDir dir;
    writeFile(dir / "GAME.SFC", makeImageFile(cartridge(4, false)));
    // Neither element is closed, so the text ends in the middle of the list.
    writeText(dir / "broken.xml", "<datafile><game name=\"a\">");
    const CatalogResult catalog = runCatalog(dir.path(), {"GAME.SFC", "--dat", "broken.xml", "--dat", "none.dat"});
    EXPECT_EQ(catalog.status, 1);
    // Two error lines for the lists come first, in the order of the command line, then the image
    // and the summary. Lists that fail do not keep the image from being reported.
    ASSERT_EQ(catalog.objects.size(), 4U);
    EXPECT_EQ(catalog.objects[0], (Json{{"dat", "broken.xml"}, {"error", "line 1: no element found"}}));
    EXPECT_EQ(catalog.objects[1], (Json{{"dat", "none.dat"}, {"error", "No such file or directory"}}));
    EXPECT_EQ(catalog.objects[2]["dat"], (Json{{"match", false}}));
    // The game that broken.xml had begun is not counted: a list that fails adds nothing.
    EXPECT_EQ(catalog.objects[3]["summary"]["games"], 0);
}

TEST(IdentityRun, WithoutTheListsFileTheCommandLineIsNotUnderstood)
{
    ScratchDir dir;
    writeFile(dir / "GAME.SFC", makeImageFile(cartridge(4, false)));
    CtlxRun run;
    run.directory = dir.path();
    // The last word asks for a list and no file name follows. This is a mistake in the command
    // line, so the status is 2 and the usage is shown, unlike the 1 for a list that cannot be
    // read.
    run.args = {"--json", "GAME.SFC", "--dat"};
    const CtlxResult result = runCtlxProgram(run);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.out.find("<Usage>CTLX"), std::string::npos);
}

}  // namespace
}  // namespace ctlx::testing
