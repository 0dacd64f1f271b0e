/*
 * Checks the text of the catalog's output lines by filling plain structs by hand and comparing
 * what comes back. catalogLine turns a CatalogEntry into one JSON object, summaryLine does so for
 * the totals of a run, and listErrorLine for a dump list that failed. No file is opened, so a
 * changed key, order or escape shows here apart from any reading or hashing.
 */
#include <gtest/gtest.h>

#include <string>

#include "catalog/catalog.h"

namespace ctlx {
namespace {

TEST(CatalogLine, AFileThatCannotBeReadIsItsNameAndTheReason)
{
    CatalogEntry entry;
    entry.file = "GAMES/\"ODD\".SMC";
    entry.error = "No such file or directory";
    EXPECT_EQ(catalogLine(entry), R"({"file":"GAMES/\"ODD\".SMC","error":"No such file or directory"})");
}

TEST(CatalogLine, KeysInTheOrderTheManualListsThem)
{
    CatalogEntry entry;
    entry.file = "GAME.SMC";
    entry.layout.fileSize = 1048576;
    entry.cartridge.reading.position = lowHeaderOffset;
    // Without this flag the line leaves out the "dat" key, and the last search below would fail.
    entry.listsAsked = true;
    const std::string line = catalogLine(entry);
    // clang-format off
    const char* keys[] = {
        "file", "size", "header_length", "family", "multi_file", "low_reading", "high_reading", "chosen",
        "confidence", "trusted", "information_access", "file_name", "file_size", "card_name", "file_mode",
        "rom_type", "maximum_rom", "external_ram", "country", "video_system", "maker", "version",
        "checksum_use", "image_format", "checksum", "crc32", "md5", "sha1", "sha256", "stored_crc32",
        "copier_header", "dat",
    };
    // clang-format on
    std::size_t at = 0;
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        // Each search starts where the last key was found, so a key out of order is missed. The
        // quote in front and the colon behind keep "size" from matching inside "file_size", or
        // "checksum" inside "checksum_use".
        const std::size_t found = line.find(std::string("\"") + key + "\":", at);
        // Fatal, because a failed search would leave npos as the start of the next one.
        ASSERT_NE(found, std::string::npos);
        at = found;
    }
    EXPECT_EQ(line.find('\n'), std::string::npos) << "one object, one line";
}

TEST(CatalogLine, NameBytesThatAreNotUtf8BecomeReplacementCharacters)
{
    // 0xE9 opens a three-byte sequence in UTF-8, but a full stop follows it, so this one byte
    // becomes U+FFFD, the bytes EF BF BD.
    CatalogEntry entry;
    // Built as a string first: assigning the literal trips a false -Wrestrict of GCC 12 in Release.
    entry.file = std::string("CAF\xE9.SMC");
    entry.error = "x";
    EXPECT_EQ(catalogLine(entry), "{\"file\":\"CAF\xEF\xBF\xBD.SMC\",\"error\":\"x\"}");
}

TEST(CatalogLine, HashesAsLowerCaseHexAndTheMatchOfTheLists)
{
    CatalogEntry entry;
    entry.file = "GAME.SFC";
    // The top digit is zero, which shows that the hex text is padded to eight digits.
    entry.identity.crc32 = 0x0A0B0C0D;
    entry.identity.storedCrc32 = 0xFFFFFFFF;
    entry.identity.sha1[0] = 0xAB;
    entry.copierHeader = CopierHeaderKind::gd3;
    entry.listsAsked = true;
    entry.match = DumpMatch{"Game (Japan)", "Game (Japan).sfc", "snes.dat"};
    const std::string line = catalogLine(entry);
    EXPECT_NE(line.find(R"j("crc32":"0a0b0c0d")j"), std::string::npos);
    EXPECT_NE(line.find(R"j("sha1":"ab00000000000000000000000000000000000000")j"), std::string::npos);
    EXPECT_NE(line.find(R"j("md5":"00000000000000000000000000000000")j"), std::string::npos);
    EXPECT_NE(line.find(R"j("stored_crc32":"ffffffff")j"), std::string::npos);
    EXPECT_NE(line.find(R"j("copier_header":"gd3")j"), std::string::npos);
    // The j delimiter is needed here: the text holds a parenthesis followed by a quote, which
    // would end a plain raw string.
    EXPECT_NE(line.find(R"j("dat":{"match":true,"game":"Game (Japan)","rom":"Game (Japan).sfc","dat":"snes.dat"})j"),
              std::string::npos);
    // Lists were asked but none matched: the key stays and says false, unlike the case below,
    // where it is absent.
    entry.match.reset();
    EXPECT_NE(catalogLine(entry).find(R"j("dat":{"match":false})j"), std::string::npos);
    entry.listsAsked = false;
    EXPECT_EQ(catalogLine(entry).find("\"dat\""), std::string::npos) << "no lists, no match";
}

TEST(SummaryLine, CountsAndTheMissingGamesInOneObject)
{
    CatalogSummary summary{3, 1, 2, 4, {"A (USA)", "B \"Quoted\" (Japan)"}};
    EXPECT_EQ(summaryLine(summary), R"j({"summary":{"images":3,"matched":1,"unmatched":2,"games":4,)j"
                                    R"j("missing":["A (USA)","B \"Quoted\" (Japan)"]}})j");
    EXPECT_EQ(listErrorLine("x.dat", "line 1: no element found"),
              R"j({"dat":"x.dat","error":"line 1: no element found"})j");
}

}  // namespace
}  // namespace ctlx
