// The machine-readable report through the built program: every object against the information
// report's transcript of the same image, the checksum against one computed here, the CRC32 against
// python3's zlib, and the files that cannot be read.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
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

// Assigns just the directory and the arguments, so the other members of the run keep their
// defaults and a test here need not spell them out.
CtlxRun programRun(const fs::path& dir, std::vector<std::string> args)
{
    CtlxRun run;
    run.directory = dir;
    run.args = std::move(args);
    return run;
}

// The value that the report's row shows after the label, without the frame and trailing blanks.
std::string reportValue(const std::string& transcript, const std::string& label)
{
    std::istringstream rows(transcript);
    // The first row that holds the label anywhere wins, and the value starts right behind it.
    // Labels therefore carry their own blanks, as in "Information Access " with one at its end;
    // without it the value would begin with a blank and not compare equal.
    for (std::string row; std::getline(rows, row);) {
        const std::size_t at = row.find(label);
        if (at == std::string::npos) {
            continue;
        }
        std::string value = row.substr(at + label.size());
        const std::string frame = "\u2551";
        // The frame character takes three bytes in UTF-8, so it is cut as a string and not as one
        // char. The size test comes first because value.size() - frame.size() would wrap around on
        // a shorter value.
        if (value.size() >= frame.size() && value.compare(value.size() - frame.size(), frame.size(), frame) == 0) {
            value.erase(value.size() - frame.size());
        }
        // For a value of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole value is erased and an empty string is returned. The frame has to be gone by now,
        // or the blanks in front of it would not be trailing ones.
        value.erase(value.find_last_not_of(' ') + 1);
        return value;
    }
    // A missing row comes back as a text naming the label, so the comparison in the caller fails
    // and its message says which row was not there.
    return "(no row " + label + ")";
}

// Drops blanks from the end alone; a text of nothing but blanks becomes empty, as npos + 1 is 0.
std::string trimmed(std::string text)
{
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Every field of the object against the report of the same image.
void expectMatchesReport(const fs::path& dir, const std::string& name, const Json& object)
{
    SCOPED_TRACE(name);
    // The plain report, run with the name as its sole argument, is the reference that the object
    // is held against. The labels below must match the report's rows to the blank, double blanks
    // included.
    const CtlxResult report = runCtlxProgram(programRun(dir, {name}));
    const std::string& t = report.out;
    EXPECT_EQ(object["file"], name);
    EXPECT_EQ(reportValue(t, "Information Access "), object["information_access"]["shown"]);
    EXPECT_EQ(reportValue(t, "File Name is : "), object["file_name"]["shown"]);
    EXPECT_EQ(reportValue(t, "File Size is : "), object["file_size"]["shown"]);
    // The object's shown name keeps its padding while reportValue has cut the blanks at the end of
    // the row, so the padding is taken off here too before the two are compared.
    EXPECT_EQ(reportValue(t, "Card Name is : "), trimmed(object["card_name"]["shown"]));
    EXPECT_EQ(reportValue(t, "File Mode is : "), object["file_mode"]["shown"]);
    EXPECT_EQ(reportValue(t, "Rom  Type is : "), object["rom_type"]["shown"]);
    EXPECT_EQ(reportValue(t, "Maximin  ROM : "), object["maximum_rom"]["shown"]);
    EXPECT_EQ(reportValue(t, "External RAM : "), object["external_ram"]["shown"]);
    EXPECT_EQ(reportValue(t, "Country Area : "), object["country"]["shown"]);
    EXPECT_EQ(reportValue(t, "Video System : "), object["video_system"]["shown"]);
    EXPECT_EQ(reportValue(t, "Game's Maker : "), object["maker"]["shown"]);
    EXPECT_EQ(reportValue(t, "Product  Ver : "), object["version"]["shown"]);
    EXPECT_EQ(reportValue(t, "CheckSum Use : "), object["checksum_use"]["shown"]);
    // The confidence has no worded label, so the two blanks and the parenthesis in front of it
    // serve as one. A confidence of 100 must give "100%)" here.
    EXPECT_EQ(reportValue(t, "  ("), std::to_string(object["confidence"].get<int>()) + "%)");
    // The two kinds of report differ in their rows: a trusted image has an Image Format row, a
    // doubtful one has the question in its place, so the absence of the row is checked as well.
    if (object["trusted"].get<bool>()) {
        EXPECT_EQ(reportValue(t, "Image Format : "), object["image_format"]["shown"]);
    } else {
        EXPECT_NE(t.find("Are You SURE this is the IMAGE File for SFC or SNES ??"), std::string::npos);
        EXPECT_EQ(t.find("Image Format : "), std::string::npos);
    }
    // This is the length of the whole file on disk, with the copier header counted where there is
    // one.
    EXPECT_EQ(object["size"], fs::file_size(dir / name));
}

// The console's sum, with the mirror made here byte by byte: the largest power of two, then the
// rest repeated until it fills as much again.
std::uint16_t mirroredSum(const std::vector<std::uint8_t>& data)
{
    // The data must not be empty: base starts at 1, and the copy below takes that many bytes. For
    // 12 Mbit the loop stops at 8 Mbit, as doubling once more would pass the size.
    std::size_t base = 1;
    while (base * 2 <= data.size()) {
        base *= 2;
    }
    std::vector<std::uint8_t> mirrored(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(base));
    const std::size_t rest = data.size() - base;
    // With 10 Mbit, base is 8 and rest is 2, so the rest goes in four times; with 7 Mbit, base is
    // 4 and rest is 3, so it goes in once and then its first third again. A size that is a power
    // of two has no rest, and the test on rest then keeps i % rest from dividing by zero.
    for (std::size_t i = 0; rest > 0 && i < base; ++i) {
        mirrored.push_back(data[base + i % rest]);
    }
    unsigned sum = 0;
    for (const std::uint8_t b : mirrored) {
        sum += b;
    }
    // The cast keeps the low 16 bits, which is the width of the checksum field.
    return static_cast<std::uint16_t>(sum);
}

// Gives eight lower-case hex digits, the form the catalog's crc32 is compared in. The skip leaves
// the copier header out of the sum. The path stands in single quotes on a shell line, so it must
// not contain one itself.
std::string pythonCrc32(const fs::path& file, std::size_t skip)
{
    const std::string command =
        "python3 -c \"import sys, zlib; d = open(sys.argv[1], 'rb').read()[int(sys.argv[2]):]; "
        "print('%08x' % zlib.crc32(d))\" '" +
        file.string() + "' " + std::to_string(skip);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "(no python3)";
    }
    char line[64] = {};
    // popen starts a shell, so a command that fails to print anything shows up here, as a null
    // from fgets. The pipe is closed before the result is looked at, which is fine because the
    // text is in the local buffer.
    const char* got = std::fgets(line, sizeof line, pipe);
    ::pclose(pipe);
    return got == nullptr ? "(no answer)" : trimmed(std::string(line).substr(0, std::string(line).find('\n')));
}

ImageSpec recipe(int mbit)
{
    ImageSpec wanted;
    wanted.sizeMbit = mbit;
    return wanted;
}

// The checks after the loop pick objects by their index in the list of cases (2 is the tied image,
// 7 the name with a zero), so a case put in anywhere but at the end shifts them.
TEST(CatalogRun, OneObjectALineInTheOrderGivenEachAsTheReportShowsIt)
{
    ScratchDir dir;
    struct Case {
        const char* label;
        ImageSpec wanted;
    };
    ImageSpec tied = recipe(8);  // the same doubtful header at both places: the high reading stands
    tied.validChecksum = false;
    tied.maker = 0x00;
    ImageSpec firstPart = recipe(4);
    firstPart.family = CopierFamily::swc;
    // Size code 11 claims 2^11 KiB, which is 16 Mbit, while this file holds 4; with the flag for
    // more parts it stands for the first file of a set.
    firstPart.romSize = 11;
    firstPart.copierFlags = image::swcMoreParts;
    ImageSpec big5Name = recipe(8);
    big5Name.name = "\xA4\xA4\xA4\xE5\xB9\x43\xC0\xB8 CHINESE      ";  // 中文遊戲
    ImageSpec controlName = recipe(8);
    // clang-format off
    controlName.name = std::string("A\x01" "B\x0A" "C\x0D" "D\x1B" "E\x7F" "F\xFF" "G", 13) + "        ";
    // clang-format on
    ImageSpec noHeader = recipe(8);
    noHeader.headerAt = HeaderAt::none;
    ImageSpec lockRom = recipe(16);
    lockRom.family = CopierFamily::swc;
    lockRom.headerAt = HeaderAt::high;
    lockRom.mapMode = 0x21;
    lockRom.romSize = 11;
    ImageSpec zeroInName = recipe(8);
    // The explicit length of 10 is needed, as the string would otherwise end at its zero byte.
    // With the 11 blanks the name fills the 21 bytes of the field.
    zeroInName.name = std::string("SHORT\0NAME", 10) + "           ";
    // clang-format off
    const std::vector<Case> cases{
        {"PLAIN.SMC",   recipe(8)},
        {"NOHEAD.SMC",  noHeader},
        {"TIED.SMC",    tied},
        {"PART1.SWC",   firstPart},
        {"BIG5.SMC",    big5Name},
        {"CONTROL.SMC", controlName},
        {"LOCK.SWC",    lockRom},
        {"ZERO.SMC",    zeroInName},
    };
    // clang-format on
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<std::string> names;
    for (const Case& c : cases) {
        std::vector<std::uint8_t> file = makeImageFile(c.wanted);
        // The builder has put the header at the low place; the same bytes are copied to the high
        // one, so that both readings score alike. This must happen before the file is written and
        // its bytes are kept.
        if (std::string(c.label) == "TIED.SMC") {
            const std::vector<std::uint8_t> header = makeInternalHeader(c.wanted);
            std::copy(header.begin(), header.end(), file.begin() + image::highHeaderOffset);
        }
        writeFile(dir / c.label, file);
        // The bytes are kept so that a raw code in the catalog can be checked against the stored
        // byte at the end of the test.
        bytes.push_back(file);
        names.push_back(c.label);
    }
    const auto before = snapshotFiles(dir.path());
    const CatalogResult catalog = runCatalog(dir.path(), names);
    EXPECT_EQ(catalog.status, 0) << catalog.err;
    EXPECT_EQ(snapshotFiles(dir.path()), before) << "the catalog changed a file";
    ASSERT_EQ(catalog.objects.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        expectMatchesReport(dir.path(), names[i], catalog.objects[i]);
    }
    const Json& tiedObject = catalog.objects[2];
    EXPECT_EQ(tiedObject["chosen"], "high");
    EXPECT_EQ(tiedObject["low_reading"]["points"], tiedObject["high_reading"]["points"]);
    EXPECT_EQ(tiedObject["low_reading"]["position"], 0x7FC0);
    EXPECT_EQ(tiedObject["high_reading"]["position"], 0xFFC0);
    const Json& part = catalog.objects[3];
    EXPECT_EQ(part["family"], "SWC");
    EXPECT_EQ(part["header_length"], 512);
    EXPECT_EQ(part["multi_file"], true);
    // Positions count from the start of the file, so the 512 bytes of the copier header are added:
    // 512 + 32704 = 33216.
    EXPECT_EQ(part["low_reading"]["position"], 512 + 0x7FC0);
    EXPECT_EQ(catalog.objects[4]["card_name"]["text"], "\u4E2D\u6587\u904A\u6232 CHINESE     ");
    // Two hex digits stand for one byte, so 16 digits cover the eight Big5 bytes, which the text
    // above gives as four characters.
    EXPECT_EQ(catalog.objects[4]["card_name"]["hex"].get<std::string>().substr(0, 16), "a4a4a4e5b943c0b8");
    const Json& control = catalog.objects[5];
    // The lengths are in bytes: 11 bytes that are valid ASCII come through unchanged, the 0xFF
    // becomes U+FFFD, which is three bytes, and the G makes 15. The shown text differs: there
    // control bytes appear as symbols, so 12 bytes are three letters and three symbols of three
    // bytes.
    EXPECT_EQ(control["card_name"]["text"].get<std::string>().substr(0, 15),
              // clang-format off
              std::string("A\x01" "B\x0A" "C\x0D" "D\x1B" "E\x7F" "F", 11) + "\uFFFDG");
    // clang-format on
    EXPECT_EQ(control["card_name"]["shown"].get<std::string>().substr(0, 12), "A\u263AB\u25D9C\u266A");
    const Json& lock = catalog.objects[6];
    EXPECT_EQ(lock["chosen"], "high");
    EXPECT_EQ(lock["file_mode"]["code"], 0x21);
    // The text ends at the zero byte, while the hex goes on through it and covers the 21 bytes of
    // the field in 42 digits.
    EXPECT_EQ(catalog.objects[7]["card_name"]["text"], "SHORT");
    EXPECT_EQ(catalog.objects[7]["card_name"]["hex"], "53484f5254004e414d452020202020202020202020");
    // The raw code is the byte as stored, the shown text the clamped one's.
    EXPECT_EQ(catalog.objects[1]["maximum_rom"]["shown"], "128 Mega bit(s)");
    const Json& noHeaderObject = catalog.objects[1];
    // With no header in the image the test does not presume which reading wins, so the key is put
    // together from the chosen one. Its position is an offset into the file and can index the kept
    // bytes directly.
    const int at = noHeaderObject[noHeaderObject["chosen"].get<std::string>() + "_reading"]["position"];
    EXPECT_EQ(noHeaderObject["maximum_rom"]["code"], bytes[1][static_cast<std::size_t>(at) + image::romSizeAt]);
}

// A separate program writes the sample, then /C makes an SWC file of it, so the catalog meets the
// same data twice, the second time behind a copier header.
TEST(CatalogRun, SampleImagesAsTheReportShowsThem)
{
    ScratchDir dir;
    ASSERT_EQ(
        std::system(("'" + fs::path(CTLX_SAMPLE_MAKER).string() + "' '" + (dir / "GAME.SMC").string() + "' >/dev/null")
                        .c_str()),
        0);
    ASSERT_EQ(runCtlxProgram(programRun(dir.path(), {"/C", "GAME.SMC", "GAME.SWC"})).status, 0);
    const CatalogResult catalog = runCatalog(dir.path(), {"GAME.SMC", "GAME.SWC"});
    ASSERT_EQ(catalog.status, 0);
    ASSERT_EQ(catalog.objects.size(), 2U);
    expectMatchesReport(dir.path(), "GAME.SMC", catalog.objects[0]);
    expectMatchesReport(dir.path(), "GAME.SWC", catalog.objects[1]);
    // The sample stores 0x1234, which its data do not sum to; both families hold the same data.
    EXPECT_EQ(catalog.objects[0]["checksum"]["stored"], 0x1234);
    EXPECT_EQ(catalog.objects[0]["checksum"]["matches"], false);
    EXPECT_EQ(catalog.objects[1]["family"], "SWC");
    EXPECT_EQ(catalog.objects[1]["header_length"], 512);
    // Equal values here show that neither the CRC32 nor the checksum takes in the copier header.
    EXPECT_EQ(catalog.objects[1]["crc32"], catalog.objects[0]["crc32"]);
    EXPECT_EQ(catalog.objects[1]["checksum"], catalog.objects[0]["checksum"]);
}

TEST(CatalogRun, ChecksumOverTheMirroredDataAndCrc32OfTheDataAlone)
{
    ScratchDir dir;
    struct Size {
        int mbit;
        CopierFamily family;
        bool storeTrueSum;
    };
    // clang-format off
    const std::vector<Size> sizes{
        {1, CopierFamily::mgd, true},  {8, CopierFamily::swc, true},  {10, CopierFamily::mgd, true},
        {12, CopierFamily::swc, true}, {20, CopierFamily::mgd, true}, {24, CopierFamily::mgd, false},
        {3, CopierFamily::mgd, true},  {7, CopierFamily::swc, false},
    };
    // clang-format on
    std::vector<std::string> names;
    std::vector<std::uint16_t> sums;
    std::vector<std::size_t> headers;
    for (const Size& size : sizes) {
        ImageSpec wanted = recipe(size.mbit);
        wanted.family = size.family;
        // Size code 12 claims 32 Mbit, more than the largest size in the list, so the computed sum
        // has to follow the real length of the data and not the claim.
        wanted.romSize = 12;
        std::vector<std::uint8_t> file = makeImageFile(wanted);
        const std::size_t header = size.family == CopierFamily::swc ? image::copierHeaderBytes : 0;
        std::vector<std::uint8_t> data(file.begin() + static_cast<std::ptrdiff_t>(header), file.end());
        // A checksum and its complement always add up to the same bytes, so the sum is that of any pair.
        const std::uint16_t sum = mirroredSum(data);
        // A checksum byte and its counterpart in the complement add up to 255, so the four bytes
        // come to 510 whatever is stored, and the sum taken beforehand still holds. Both go in low
        // byte first: 0x1234 is stored as 34 12 and its complement 0xEDCB as CB ED.
        if (size.storeTrueSum) {
            const std::size_t at = header + image::lowHeaderOffset;
            file[at + image::checksumAt] = static_cast<std::uint8_t>(sum);
            file[at + image::checksumAt + 1] = static_cast<std::uint8_t>(sum >> 8);
            file[at + image::complementAt] = static_cast<std::uint8_t>(~sum);
            file[at + image::complementAt + 1] = static_cast<std::uint8_t>(~sum >> 8);
        }
        const std::string name = std::to_string(size.mbit).append("MBIT.BIN");
        writeFile(dir / name, file);
        names.push_back(name);
        sums.push_back(sum);
        headers.push_back(header);
    }
    const CatalogResult catalog = runCatalog(dir.path(), names);
    ASSERT_EQ(catalog.status, 0) << catalog.err;
    ASSERT_EQ(catalog.objects.size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const Json& object = catalog.objects[i];
        EXPECT_EQ(object["checksum"]["computed"], sums[i]);
        EXPECT_EQ(object["checksum"]["matches"], sizes[i].storeTrueSum);
        if (sizes[i].storeTrueSum) {
            EXPECT_EQ(object["checksum"]["stored"], sums[i]);
            // The operator ~ widens to int and would give a negative number; the cast brings it
            // back to the 16 bits of the field.
            EXPECT_EQ(object["checksum"]["complement"], static_cast<std::uint16_t>(~sums[i]));
        }
        EXPECT_EQ(object["crc32"], pythonCrc32(dir / names[i], headers[i]));
    }
}

TEST(CatalogRun, FilesThatCannotBeReadAreErrorObjectsAndTheStatusSaysSo)
{
    ScratchDir dir;
    writeFile(dir / "GOOD.SMC", makeImageFile(recipe(8)));
    writeFile(dir / "EMPTY.SMC", {});
    // One byte short of the 32768 that the message names as the smallest size.
    writeFile(dir / "SMALL.SMC", std::vector<std::uint8_t>(32767));
    fs::create_directory(dir / "FOLDER");
    ASSERT_EQ(::mkfifo((dir / "PIPE.SMC").c_str(), 0600), 0);
    // A socket cannot even be opened; it is refused in the words the commands use for it.
    const int socketFile = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "SOCK.SMC").string();
    // The path must be shorter than the fixed array of the address, since the copy below takes its
    // closing zero too. bind then creates the socket file in the directory.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(socketFile, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // clang-format off
    const std::vector<std::pair<std::string, std::string>> expected{
        {"EMPTY.SMC",   "the file is smaller than 32 KiB (32768 bytes), too small for a cartridge image"},
        {"GOOD.SMC",    ""},
        {"MISSING.SMC", "No such file or directory"},
        {"FOLDER",      "Is a directory"},
        {"PIPE.SMC",    "a FIFO, not a regular file"},  // refused, not waited on
        {"SOCK.SMC",    "a socket, not a regular file"},
        {"GOOD.SMC/IN.SMC", "Not a directory"},
        {"SMALL.SMC",   "the file is smaller than 32 KiB (32768 bytes), too small for a cartridge image"},
    };
    // clang-format on
    std::vector<std::string> names;
    // An empty error text marks the file that must be read well. It stands between failing ones,
    // so the run has to go on after an error and keep the order given.
    for (const auto& [name, error] : expected) {
        names.push_back(name);
    }
    const auto before = snapshotFiles(dir.path());
    const CatalogResult catalog = runCatalog(dir.path(), names);
    EXPECT_EQ(catalog.status, 1);
    EXPECT_EQ(snapshotFiles(dir.path()), before);
    ASSERT_EQ(catalog.objects.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        const Json& object = catalog.objects[i];
        EXPECT_EQ(object["file"], expected[i].first);
        if (expected[i].second.empty()) {
            EXPECT_FALSE(object.contains("error"));
            EXPECT_EQ(object["confidence"], 100);
        } else {
            // An error object holds the file and the error and nothing else, so no half-read
            // fields can slip in.
            EXPECT_EQ(object.size(), 2U) << object.dump();
            EXPECT_EQ(object["error"], expected[i].second);
        }
    }
    // The good file alone, even named twice, ends with 0, so the status of 1 above comes from the
    // files that could not be read.
    EXPECT_EQ(runCatalog(dir.path(), {"GOOD.SMC", "GOOD.SMC"}).status, 0);
    ::close(socketFile);
}

// Status 2 sets a command line that is not understood apart from the 1 given for unreadable files,
// and the usage text goes to standard output.
TEST(CatalogRun, WithoutANameTheCommandLineIsNotUnderstood)
{
    ScratchDir dir;
    const CtlxResult result = runCtlxProgram(programRun(dir.path(), {"--json"}));
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.out.find("<Usage>CTLX"), std::string::npos);
}

TEST(CatalogRun, AFileNameThatIsNotUtf8StillMakesValidJson)
{
    ScratchDir dir;
    // In UTF-8 the byte 0xE9 opens a sequence of three, but a full stop follows, so it is not
    // valid there. The file must still be found by its raw bytes, while the JSON shows U+FFFD in
    // place of that byte; left as it is, it would make the parser in runCatalog throw.
    const std::string name = "CAF\xE9.SMC";
    writeFile(dir / name, makeImageFile(recipe(8)));
    const CatalogResult catalog = runCatalog(dir.path(), {name});
    ASSERT_EQ(catalog.objects.size(), 1U);
    EXPECT_EQ(catalog.objects[0]["file"], "CAF\uFFFD.SMC");
    EXPECT_EQ(catalog.status, 0);
}

}  // namespace
}  // namespace ctlx::testing
