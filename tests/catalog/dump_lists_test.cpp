/*
 * Follows dump lists from text to match. parseDumpList reads the XML or the text form into a
 * DumpList, loadDumpList does the same from a path, and indexDumpLists builds the index in which
 * matchIdentity looks up an image's hashes. The index remembers which games were matched, so
 * unmatchedGames gives a meaningful answer only after the lookups. The same two sample lists serve
 * several tests. The later tests cover the command words and a list long enough to be read in
 * stretches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "support/image_builder.h"

namespace ctlx {
namespace {

// Mixed case on purpose, since both cases of hex digit must be read. It has to stay above the two
// lists, which are built from it: objects at this level are initialised in the order they are
// written.
const std::string sha1Text = "0123456789abcdef0123456789ABCDEF01234567";

// A parse failure is reported but does not stop the caller, which gets whatever was read. gtest's
// fatal assertions cannot be used in a function that returns a value.
DumpList parsed(const std::string& text)
{
    DumpList list;
    const Status status = parseDumpList(text, list);
    EXPECT_EQ(status.message(), "");
    return list;
}

// Both forms of one list, with the quirks of the published ones: a byte order mark, CRLF line
// ends, a game of several roms, a rom without size, one without SHA-1, names with spaces,
// parentheses, an ampersand and UTF-8.
const std::string xmlList =
    "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n"
    "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
    "\"http://www.logiqx.com/Dats/datafile.dtd\">\r\n"
    "<datafile>\r\n"
    "\t<header><name>Nintendo - Super Nintendo Entertainment System</name></header>\r\n"
    "\t<game name=\"Alpha &amp; Omega (Japan) (Rev 1)\">\r\n"
    "\t\t<description>Alpha</description>\r\n"
    "\t\t<rom name=\"Alpha &amp; Omega (Japan) (Rev 1).sfc\" size=\"1048576\" crc=\"1A2B3C4D\" "
    "md5=\"00112233445566778899aabbccddeeff\" sha1=\"" +
    sha1Text +
    "\"/>\r\n"
    "\t\t<rom name=\"Alpha (Disk 2).sfc\" crc=\"deadbeef\"/>\r\n"
    "\t</game>\r\n"
    "\t<game name=\"\xE3\x82\xBC\xE3\x83\xAB\xE3\x83\x80 (Japan)\">\r\n"
    "\t\t<rom name=\"\xE3\x82\xBC\xE3\x83\xAB\xE3\x83\x80 (Japan).sfc\" size=\"32768\" crc=\"00000001\"/>\r\n"
    "\t</game>\r\n"
    "</datafile>\r\n";

// The byte order mark is a literal of its own because the next letter, c, is a hex digit and would
// be drawn into the \xBF escape. The flags key and the sample block are extras that the reader has
// to get past without losing the game around them.
const std::string textList =
    // clang-format off
    "\xEF\xBB\xBF" "clrmamepro (\r\n"
    // clang-format on
    "\tname \"Nintendo - Super Nintendo Entertainment System\"\r\n"
    "\tversion 20240101\r\n"
    ")\r\n\r\n"
    "game (\r\n"
    "\tname \"Alpha & Omega (Japan) (Rev 1)\"\r\n"
    "\tdescription \"Alpha\"\r\n"
    "\trom ( name \"Alpha & Omega (Japan) (Rev 1).sfc\" size 1048576 crc 1A2B3C4D "
    "md5 00112233445566778899aabbccddeeff sha1 " +
    sha1Text +
    " )\r\n"
    "\trom ( name \"Alpha (Disk 2).sfc\" crc deadbeef )\r\n"
    ")\r\n\r\n"
    "game (\r\n"
    "\tname \"\xE3\x82\xBC\xE3\x83\xAB\xE3\x83\x80 (Japan)\"\r\n"
    "\trom ( name \"\xE3\x82\xBC\xE3\x83\xAB\xE3\x83\x80 (Japan).sfc\" size 32768 crc 00000001 flags verified )\r\n"
    "\tsample ( name x )\r\n"
    ")\r\n";

TEST(ParseDumpList, ReadsBothFormsAsPublished)
{
    for (const std::string* text : {&xmlList, &textList}) {
        SCOPED_TRACE(text == &xmlList ? "XML" : "text");
        const DumpList list = parsed(*text);
        // Fatal, as the lines below index into the games.
        ASSERT_EQ(list.games.size(), 2U);
        const DumpGame& alpha = list.games[0];
        EXPECT_EQ(alpha.name, "Alpha & Omega (Japan) (Rev 1)");
        ASSERT_EQ(alpha.roms.size(), 2U);
        EXPECT_EQ(alpha.roms[0].name, "Alpha & Omega (Japan) (Rev 1).sfc");
        EXPECT_EQ(alpha.roms[0].size, 1048576);
        EXPECT_EQ(alpha.roms[0].crc32, 0x1A2B3C4DU);
        ASSERT_TRUE(alpha.roms[0].sha1.has_value());
        // The first and last of the 20 bytes show that the 40 digits were read in pairs from the
        // left: "01" goes to index 0 and "67" to index 19.
        EXPECT_EQ((*alpha.roms[0].sha1)[0], 0x01);
        EXPECT_EQ((*alpha.roms[0].sha1)[19], 0x67);
        // A rom listed without a size gets -1, which the match later takes as any size.
        EXPECT_EQ(alpha.roms[1].size, -1);
        EXPECT_EQ(alpha.roms[1].crc32, 0xDEADBEEFU);
        EXPECT_FALSE(alpha.roms[1].sha1.has_value());
        // The escapes name the same characters that the lists spell as UTF-8 bytes: U+30BC is E3
        // 82 BC.
        EXPECT_EQ(list.games[1].name, "\u30BC\u30EB\u30C0 (Japan)");
        EXPECT_EQ(list.games[1].roms.at(0).size, 32768);
    }
}

TEST(ParseDumpList, ListsThatCannotBeReadSayWhere)
{
    struct Case {
        const char* label;
        std::string text;
        std::string failure;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"XML cut short",      "<datafile>\n<game name=\"a\">\n", "line 3: no element found"},
        {"XML badly formed",   "<datafile><game name=\"a></datafile>", "line 1: not well-formed (invalid token)"},
        {"text, open quote",   "game (\n name \"a\n)\n",         "line 2: a quoted value does not end on its line"},
        {"text, no end",       "game (\n name a\n",               "line 3: the list ends inside a block"},
        {"text, no value",     "game ( name )",                   "line 1: the key name has no value"},
        {"neither form",       "just some words\n",               "line 1: not a dump list in Logiqx XML or clrmamepro text"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DumpList list;
        EXPECT_EQ(parseDumpList(c.text, list).message(), c.failure);
    }
}

TEST(ParseDumpList, AnEntityIsNeverFetched)
{
    // A list is data: an external entity is not read from the disk.
    const std::string text =
        "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x SYSTEM \"/etc/passwd\">]>"
        "<datafile><game name=\"&x;\"><rom name=\"r\" crc=\"00000000\"/></game></datafile>";
    DumpList list;
    static_cast<void>(parseDumpList(text, list));  // read or not, the entity is never fetched
    // /etc/passwd names the root account on Unix systems, so that word in a game's name would show
    // that the file had been pulled in.
    for (const DumpGame& game : list.games) {
        EXPECT_EQ(game.name.find("root"), std::string::npos);
    }
}

// Only the first SHA-1 byte is set, which is enough for an identity that should match no listed
// SHA-1. A test that wants a SHA-1 match has to put in the whole digest.
CartridgeIdentity identityOf(std::uint32_t crc, std::int64_t size, std::uint8_t sha1First)
{
    CartridgeIdentity identity;
    identity.crc32 = crc;
    identity.size = size;
    identity.sha1[0] = sha1First;
    return identity;
}

TEST(MatchIdentity, BySha1ElseByCrcAndSizeAmongTheRomsWithoutSha1)
{
    std::vector<DumpList> lists{parsed(xmlList), parsed(textList)};
    // parseDumpList is given text and no path, so the names are set by hand, and before indexing,
    // as a match reports the name of its list.
    lists[0].file = "first.dat";
    lists[1].file = "second.dat";
    // matchIdentity marks the game it finds, so this index carries state from one case to the next
    // and the check after the loop depends on the whole table having run.
    DumpIndexHandle index = indexDumpLists(lists);
    CartridgeIdentity bySha1 = identityOf(0, 5, 0x01);
    // The full digest replaces the one set above. CRC 0 and size 5 fit no rom in the lists, so
    // only the SHA-1 can lead to this match.
    bySha1.sha1 = *lists[0].games[0].roms[0].sha1;
    struct Case {
        const char* label;
        CartridgeIdentity identity;
        std::optional<std::string> rom;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"SHA-1 listed, CRC and size not",   bySha1,                               "Alpha & Omega (Japan) (Rev 1).sfc"},
        {"CRC and size of a rom with SHA-1", identityOf(0x1A2B3C4D, 1048576, 0), std::nullopt},
        {"CRC of a rom without size",        identityOf(0xDEADBEEF, 4096, 0),    "Alpha (Disk 2).sfc"},
        {"CRC and size",                     identityOf(0x00000001, 32768, 0),   "\u30BC\u30EB\u30C0 (Japan).sfc"},
        {"CRC, another size",                identityOf(0x00000001, 65536, 0),   std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<DumpMatch> match = matchIdentity(*index, c.identity);
        // Fatal on a mismatch, so that the expected name is known to be there when it is
        // dereferenced below.
        ASSERT_EQ(match.has_value(), c.rom.has_value());
        if (match) {
            EXPECT_EQ(match->rom, *c.rom);
            EXPECT_EQ(match->list, "first.dat") << "the first list given answers";
        }
    }
    // Both games of the first list were matched; the second list's copies of them were not.
    EXPECT_EQ(unmatchedGames(*index),
              (std::vector<std::string>{"Alpha & Omega (Japan) (Rev 1)", "\u30BC\u30EB\u30C0 (Japan)"}));
}

TEST(LoadDumpList, AFileThatIsNotThereIsTheSystemsText)
{
    testing::ScratchDir dir;
    DumpList list;
    EXPECT_EQ(loadDumpList((dir / "NONE.DAT").string(), list).message(), "No such file or directory");
    testing::writeFile(dir / "SNES.DAT", std::vector<std::uint8_t>(textList.begin(), textList.end()));
    EXPECT_EQ(loadDumpList((dir / "SNES.DAT").string(), list).message(), "");
    // The same object was handed to the failed load above, so a count of two also shows that
    // nothing of that attempt was left in it.
    EXPECT_EQ(list.games.size(), 2U);
    EXPECT_EQ(list.file, (dir / "SNES.DAT").string());
}

// The file layer's failure keeps its kind, the list's own reasons are refusals, and neither names
// the list, which its error line gives apart.
TEST(LoadDumpList, FailuresKeepTheirKindWithoutTheListsName)
{
    testing::ScratchDir dir;
    DumpList list;
    // Kinds are compared apart from messages: a file that cannot be opened is a system failure,
    // while one that opens but holds no list is refused.
    const Status missing = loadDumpList((dir / "NONE.DAT").string(), list);
    EXPECT_EQ(missing.kind(), FailureKind::system);
    EXPECT_EQ(missing.failure().name, "");
    testing::writeFile(dir / "WORDS.DAT", std::vector<std::uint8_t>{'w', 'o', 'r', 'd', 's'});
    const Status unread = loadDumpList((dir / "WORDS.DAT").string(), list);
    EXPECT_EQ(unread.kind(), FailureKind::refused);
    EXPECT_EQ(unread.failure().name, "");
}

TEST(ParseCatalogWords, ListsAfterTheirWordInAnyCaseAndImagesElsewhere)
{
    // The list word takes the word after it, wherever the pair stands, and the remaining words are
    // images. Both results keep the order given, which matters because the first list is the one
    // that answers a match.
    const std::optional<CatalogRequest> request =
        parseCatalogWords({"A.SMC", "--dat", "one.dat", "B.SWC", "--DAT", "two.xml"});
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->files, (std::vector<std::string>{"A.SMC", "B.SWC"}));
    EXPECT_EQ(request->lists, (std::vector<std::string>{"one.dat", "two.xml"}));
    // Both refusals come back as an empty optional, with no reason attached.
    EXPECT_FALSE(parseCatalogWords({"A.SMC", "--dat"}).has_value()) << "a list word without its file";
    EXPECT_FALSE(parseCatalogWords({"--dat", "one.dat"}).has_value()) << "no image named";
}

}  // namespace
}  // namespace ctlx

namespace ctlx {
namespace {

// A long list of games, each with one rom, numbered: in XML, with `insert` after game `at`.
std::string longXmlList(int games, int at = -1, const std::string& insert = {})
{
    // The layout is fixed at three lines of heading and four lines a game, which the error case
    // below relies on for its line number. With the default of -1 nothing is inserted, as no game
    // has that number.
    std::string text = "<?xml version=\"1.0\"?>\n<datafile>\n\t<header><name>long</name></header>\n";
    for (int i = 0; i < games; ++i) {
        // Starting from 10000000 keeps the CRC at eight digits for every game, with no padding to
        // write. The games share one SHA-1, so this list suits tests of reading and not of
        // matching.
        text += "\t<game name=\"Game " + std::to_string(i) + " (USA)\">\n\t\t<description>Game " + std::to_string(i) +
                "</description>\n\t\t<rom name=\"Game " + std::to_string(i) + ".sfc\" size=\"1048576\" crc=\"" +
                std::to_string(10000000 + i) + "\" sha1=\"" + sha1Text + "\"/>\n\t</game>\n";
        if (i == at) {
            text += insert;
        }
    }
    return text + "</datafile>\n";
}

std::vector<std::string> gameNames(const DumpList& list)
{
    std::vector<std::string> names;
    for (const DumpGame& game : list.games) {
        names.push_back(game.name);
    }
    return names;
}

// A long list is read in stretches at once; it gives the games the whole list gives, in order,
// also where a stretch would not stand alone, and a real error is still found at its line.
TEST(ParseDumpList, ALongListGivesEveryGameInOrder)
{
    const int games = 4000;
    // Built from the numbers alone and not from a parse, so a game lost, doubled or swapped where
    // two stretches meet shows as a difference.
    std::vector<std::string> expected;
    for (int i = 0; i < games; ++i) {
        expected.push_back("Game " + std::to_string(i) + " (USA)");
    }
    struct Case {
        const char* label;
        std::string text;
    };
    // A comment that holds a game's element, across the middle of the list.
    const std::string comment = "<!-- a note\n" + std::string(40000, ' ') + "<game name=\"not one\">\n-->\n";
    // The comment goes in after game 2000 and is over 40000 characters long. Its game element
    // looks like a place to start a stretch, yet "not one" must not turn up among the names.
    const std::vector<Case> cases{
        {"plain", longXmlList(games)},
        {"a comment with a game's element in it", longXmlList(games, games / 2, comment)},
        {"CRLF line ends",
         [&] {
             std::string text;
             for (const char c : longXmlList(games)) {
                 // Both branches have to be std::string for the conditional to have one type.
                 text += c == '\n' ? std::string("\r\n") : std::string(1, c);
             }
             return text;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Guards the test itself: if the generated games became shorter, the list could drop below
        // this length and the reading in stretches would no longer be tried.
        ASSERT_GT(c.text.size(), 256U * 1024U) << "long enough to be read in stretches";
        const DumpList list = parsed(c.text);
        EXPECT_EQ(gameNames(list), expected);
        ASSERT_EQ(list.games.size(), expected.size());
        EXPECT_EQ(list.games.back().roms.at(0).name, "Game 3999.sfc");
    }
    // The wrong end tag stands well inside the list, so the line number has to count from the
    // start of the whole text and not from that of a stretch.
    const std::string broken = longXmlList(games, 3000, "\t<game name=\"broken\">\n\t</gam>\n");
    DumpList list;
    const std::size_t line =
        static_cast<std::size_t>(
            std::count(broken.begin(), broken.begin() + static_cast<std::ptrdiff_t>(broken.find("</gam>")), '\n')) +
        1;
    EXPECT_EQ(parseDumpList(broken, list).message(), "line " + std::to_string(line) + ": mismatched tag");
}

}  // namespace
}  // namespace ctlx
