/*
 * Runs the cartridge information report against a virtual screen and reads the result back cell by
 * cell. Each test resets the screen and clock through a shared setup, builds a known request,
 * layout and header reading, overrides just the values it is about, and calls
 * printInformationReport. The checks then compare characters, colours, recorded pauses and the
 * returned outcome. Screen, heap and clock are shared global state, so the setup has to run again
 * before each call whose output is inspected. Expected positions are absolute: the thirteen report
 * lines fill rows 4 to 16, the format or warning line is row 17, and the separator, status line
 * and bar follow on rows 18 to 20.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "platform/clock.h"
#include "platform/heap.h"
#include "platform/screen.h"
#include "support/manual_clock.h"

namespace ctlx {
namespace {

// The high digit of an attribute is the background and the low digit the text colour: 0x1F is
// background 1 with text 15.
constexpr std::uint8_t windowAttribute = 0x1F;     // white on blue
constexpr std::uint8_t highlightAttribute = 0x1E;  // yellow on blue
// Some tests count rows from here and others write 17 to 20 directly, so changing this value means
// changing those numbers too.
constexpr int firstRow = 4;

// The window as the driver leaves it: white on blue, the cursor at the end of the separator row.
void prepareWindow()
{
    // Tests call this several times in one body, so everything a previous report left behind has
    // to go: screen cells, colours, cursor and recorded pauses.
    resetHeap();
    resetScreen();
    setTextColor(15);
    // The attribute expected later is 0x1F, whose background digit is 1; only the low three bits
    // of 9 show in it (9 & 7 = 1).
    setBackgroundColor(9);
    // The first report line is expected on this same row but at column 3, so the starting column
    // 66 must not influence where the text lands.
    moveCursor(66, firstRow);
    useManualClock();
    // The pause tests compare the whole list, so pauses left from an earlier report would make
    // them fail.
    clockState().pausesMs.clear();
}

// Reads raw bytes from a row, with columns counted from 1. A count of zero or less gives an empty
// string, which the callers rely on at the edges of a row.
std::string cells(int column, int row, int count)
{
    std::string bytes;
    for (int c = column; c < column + count; ++c) {
        bytes += static_cast<char>(cellCharacter(c, row));
    }
    return bytes;
}

// The row's text from the given column to the last non-blank cell.
std::string rowFrom(int column, int row)
{
    // The + 1 includes the last column: from column 1 this reads exactly screenColumns cells.
    std::string text = cells(column, row, screenColumns - column + 1);
    // On an all-blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the result is
    // the empty string rather than an error.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Column must be at least 1, since column - 1 becomes an unsigned length. For column 1 both sides
// are empty and the answer is true.
bool blankBefore(int column, int row)
{
    return cells(1, row, column - 1) == std::string(static_cast<std::size_t>(column - 1), ' ');
}

// Checks a whole row, not just the text: blanks to the left, the exact bytes, nothing but blanks
// to the right, and one attribute under all of the text. Stray output from another line therefore
// fails here too. Lengths are in bytes, which equals cells, because a two-byte Chinese character
// takes two cells. Trailing blanks in the text are compared as part of it.
void expectLine(int row, int column, const std::string& text, std::uint8_t attribute = windowAttribute)
{
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_TRUE(blankBefore(column, row)) << cells(1, row, column - 1);
    EXPECT_EQ(cells(column, row, static_cast<int>(text.size())), text);
    EXPECT_EQ(rowFrom(column + static_cast<int>(text.size()), row), "");
    // Only the cells under the text have their colour checked; the blanks around it may have
    // another attribute.
    for (int c = column; c < column + static_cast<int>(text.size()); ++c) {
        EXPECT_EQ(cellAttribute(c, row), attribute) << "column " << c;
    }
}

// Gives a reading whose values lead to the expected lines below, for example romSize 12 to 24 Mega
// bits and country 7 to Holland and PAL. Confidence is the one input because it decides the branch
// the report takes.
CartridgeInfo sampleInfo(std::int16_t confidence)
{
    CartridgeInfo info;
    HeaderCandidate& reading = info.reading;
    // Exactly 21 characters, blanks included, because the copy below writes as many bytes into the
    // name field as this string holds.
    const std::string name = "SAMPLE CARTRIDGE     ";
    std::copy(name.begin(), name.end(), reading.name.begin());
    reading.modeText = "Normal ROM";
    reading.mapMode = 0x20;
    reading.romType = 2;
    reading.romSize = 12;
    reading.sramSize = 3;
    reading.country = 7;
    reading.maker = 0x1C;
    reading.version = 0x0A;
    // Each complement and checksum pair adds up to 0xFF: 0xCB + 0x34 and 0xED + 0x12. The sample
    // therefore passes the checksum line.
    reading.complementLow = 0xCB;
    reading.checksumLow = 0x34;
    reading.complementHigh = 0xED;
    reading.checksumHigh = 0x12;
    info.scoreLow = confidence;
    info.confidence = confidence;
    return info;
}

// Describes a single-file image of 8 Mega bits with a 512-byte header, which is where those two
// numbers in the File Size line come from.
ImageLayout sampleLayout(bool swc = false, bool multiFile = false)
{
    ImageLayout layout;
    // One megabit is 131,072 bytes, so this is 1,048,576 bytes of data plus 512. The flags are set
    // after measuring so that the caller's choice is what remains.
    measureImage(8 * 131'072 + 512, layout);
    layout.isSwcFamily = swc;
    layout.multiFile = multiFile;
    return layout;
}

// Sets no operation flag. Tests that expect the status display depend on that, because a requested
// operation with enough confidence ends the report before it.
ReportRequest sampleRequest(Language language = Language::english)
{
    ReportRequest request;
    request.language = language;
    request.sourceName = "GAME";
    request.sourceExt = ".SMC";
    return request;
}

// clang-format off
const std::vector<std::string> englishLines = {
    "Information Access 85 % !!",
    "File Name is : GAME.SMC",
    "File Size is : 8 Mega bit(s) & 512 Byte(s) of Header",
    "Card Name is : SAMPLE CARTRIDGE     ",
    "File Mode is : Normal ROM",
    "Rom  Type is : ROM+BackupRAM",
    "Maximin  ROM : 24 Mega bit(s)",
    "External RAM : 64 K bit(s)",
    "Country Area : Holland",
    "Video System : PAL",
    "Game's Maker : TECMO",
    "Product  Ver : 0x0A",
    "CheckSum Use : Passed !!",
};

// The lines are in the same order as the English ones, since the tests use the index as the row
// offset. The bytes are Big5, two per Chinese character. Some literals are split, as in "\xA5"
// "d", because a hex escape takes every hex digit that follows: joined, the d would become part of
// the escape.
const std::vector<std::string> chineseLines = {
    // 取得檔案資訊百分率 85 % !!
    "\xA8\xFA\xB1o\xC0\xC9\xAE\xD7\xB8\xEA\xB0T\xA6\xCA\xA4\xC0\xB2v 85 % !!",
    // 來源檔名為   : GAME.SMC
    "\xA8\xD3\xB7\xBD\xC0\xC9\xA6W\xAC\xB0   : GAME.SMC",
    // 檔案大小為   : 8 Mega bit(s) & 512 Byte(s) 的 檔頭
    "\xC0\xC9\xAE\xD7\xA4j\xA4p\xAC\xB0   : 8 Mega bit(s) & 512 Byte(s) \xAA\xBA \xC0\xC9\xC0Y",
    // 卡帶名稱為   : SAMPLE CARTRIDGE
    "\xA5" "d\xB1" "a\xA6W\xBA\xD9\xAC\xB0   : SAMPLE CARTRIDGE     ",
    // 檔案模式為   : Normal ROM
    "\xC0\xC9\xAE\xD7\xBC\xD2\xA6\xA1\xAC\xB0   : Normal ROM",
    // 卡帶型態為   : ROM+BackupRAM
    "\xA5" "d\xB1" "a\xAB\xAC\xBA" "A\xAC\xB0   : ROM+BackupRAM",
    // 最大容量為   : 24 Mega bit(s)
    "\xB3\xCC\xA4j\xAE" "e\xB6q\xAC\xB0   : 24 Mega bit(s)",
    // 卡帶附加 RAM : 64 K bit(s)
    "\xA5" "d\xB1" "a\xAA\xFE\xA5[ RAM : 64 K bit(s)",
    // 使用國家地區 : Holland
    "\xA8\xCF\xA5\xCE\xB0\xEA\xAE" "a\xA6" "a\xB0\xCF : Holland",
    // 電視系統為   : PAL
    "\xB9q\xB5\xF8\xA8t\xB2\xCE\xAC\xB0   : PAL",
    // 遊戲製造廠商 : TECMO
    "\xB9" "C\xC0\xB8\xBBs\xB3y\xBCt\xB0\xD3 : TECMO",
    // 產品製造版本 : 0x0A
    "\xB2\xA3\xAB~\xBBs\xB3y\xAA\xA9\xA5\xBB : 0x0A",
    // 檢查碼測試為 : Passed !!
    "\xC0\xCB\xAC" "d\xBDX\xB4\xFA\xB8\xD5\xAC\xB0 : Passed !!",
};

// 你  確  定  這  是  SFC  或  SNES  的  檔  案  嗎  ??
const std::string chineseWarning =
    "\xA7" "A  \xBDT  \xA9w  \xB3o  \xACO  SFC  \xA9\xCE  SNES  \xAA\xBA  \xC0\xC9  \xAE\xD7  \xB6\xDC  ??";
//          檔案狀態為 : 資訊正確百分率 !!
const std::string chineseStatus =
    "         \xC0\xC9\xAE\xD7\xAA\xAC\xBA" "A\xAC\xB0 : \xB8\xEA\xB0T\xA5\xBF\xBDT\xA6\xCA\xA4\xC0\xB2v !!";
// 檔案格式為   : "遊戲博士的系列 (單 檔)"
const std::string chineseMgdSingle =
    "\xC0\xC9\xAE\xD7\xAE\xE6\xA6\xA1\xAC\xB0   : \"\xB9" "C\xC0\xB8\xB3\xD5\xA4h\xAA\xBA\xA8t\xA6" "C (\xB3\xE6 \xC0\xC9)\"";
// 檔案格式為   : "超魔寶的系列 (多 檔)"
const std::string chineseSwcMulti =
    "\xC0\xC9\xAE\xD7\xAE\xE6\xA6\xA1\xAC\xB0   : \"\xB6W\xC5]\xC4_\xAA\xBA\xA8t\xA6" "C (\xA6h \xC0\xC9)\"";
// clang-format on

const std::string englishWarning = "Are You SURE this is the IMAGE File for SFC or SNES ??";
// Expected from column 5. The Chinese counterpart starts at the same column but carries nine
// leading blanks in its own text.
const std::string englishStatus = "Image File Status : Information Correct Percent !!";

// Both languages must use the same rows and the same left column, so one loop checks them, with
// line i on row 4 + i.
TEST(PrintInformationReport, PrintsTheThirteenLinesAtColumnThree)
{
    for (const Language language : {Language::english, Language::chinese}) {
        SCOPED_TRACE(language == Language::chinese ? "Chinese" : "English");
        prepareWindow();
        printInformationReport(sampleRequest(language), sampleLayout(), sampleInfo(85));
        const auto& lines = language == Language::chinese ? chineseLines : englishLines;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            expectLine(firstRow + static_cast<int>(i), 3, lines[i]);
        }
    }
}

// Compares the complete list of pauses, so an extra, missing or reordered pause fails as well as a
// wrong length. English output must not pause at all.
TEST(PrintInformationReport, PausesAfterEachChineseLineOnly)
{
    prepareWindow();
    printInformationReport(sampleRequest(Language::english), sampleLayout(), sampleInfo(85));
    EXPECT_TRUE(clockState().pausesMs.empty());

    prepareWindow();
    printInformationReport(sampleRequest(Language::chinese), sampleLayout(), sampleInfo(85));
    // Thirteen lines, the Image Format line, the separator, the status line and the bar's fill.
    const std::vector<int> expected = {50, 50, 50, 50, 50, 80, 80, 80, 80, 80, 80, 80, 90, 90, 60, 50, 35};
    EXPECT_EQ(clockState().pausesMs, expected);

    prepareWindow();
    printInformationReport(sampleRequest(Language::chinese), sampleLayout(), sampleInfo(40));
    // Confidence 40 prints the warning instead of the format line, and its pause is 99 instead of
    // 90. The rest stays the same, including the single 35 for the bar, although it now fills 20
    // cells instead of 42.
    const std::vector<int> doubtful = {50, 50, 50, 50, 50, 80, 80, 80, 80, 80, 80, 80, 90, 99, 60, 50, 35};
    EXPECT_EQ(clockState().pausesMs, doubtful);
}

// The number is padded on the right to three places, so the percent sign stays in one column: "5
// %", "85 %" and "100%".
TEST(PrintInformationReport, ShowsConfidenceLeftJustifiedInThreeColumns)
{
    const std::pair<std::int16_t, const char*> cases[] = {
        {5, "Information Access 5  % !!"},
        {85, "Information Access 85 % !!"},
        {100, "Information Access 100% !!"},
        {0, "Information Access 0  % !!"},
    };
    // Confidence 0 and 5 lead to the warning further down, but the first line is printed before
    // that choice and must look the same in form.
    for (const auto& [confidence, text] : cases) {
        SCOPED_TRACE(confidence);
        prepareWindow();
        printInformationReport(sampleRequest(), sampleLayout(), sampleInfo(confidence));
        expectLine(firstRow, 3, text);
    }
}

// Two digits is a minimum, filled with zeros: 0 shows as 00 and 5 as 05, while 512 and 7232 appear
// in full.
TEST(PrintInformationReport, ShowsHeaderLengthWithAtLeastTwoDigits)
{
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "File Size is : 8 Mega bit(s) & 00 Byte(s) of Header"},
        {5, "File Size is : 8 Mega bit(s) & 05 Byte(s) of Header"},
        {512, "File Size is : 8 Mega bit(s) & 512 Byte(s) of Header"},
        {7232, "File Size is : 8 Mega bit(s) & 7232 Byte(s) of Header"},
    };
    for (const auto& [headerLength, text] : cases) {
        SCOPED_TRACE(headerLength);
        prepareWindow();
        ImageLayout layout = sampleLayout();
        // Replaced after measuring, so the size stays at 8 Mega bits and only the header figure
        // changes.
        layout.headerLength = headerLength;
        printInformationReport(sampleRequest(), layout, sampleInfo(85));
        expectLine(firstRow + 2, 3, text);
    }
}

// The verdict is Passed when the low complement and low checksum add up to 255. 0xCB + 0x34 is 255
// and passes even beside a high pair of 0xEC + 0x12 = 254. 0xCA + 0x34 is 254 and fails although
// the high pair is right, and 0xFF + 0xFF is 510 and fails too.
TEST(PrintInformationReport, JudgesTheChecksumByTheLowPairOnly)
{
    struct ChecksumCase {
        const char* label;
        std::uint8_t complementLow, checksumLow, complementHigh, checksumHigh;
        const char* verdict;
    };
    // clang-format off
    const ChecksumCase cases[] = {
        {"both pairs complement",       0xCB, 0x34, 0xED, 0x12, "Passed !!"},
        {"only the low pair",           0xCB, 0x34, 0xEC, 0x12, "Passed !!"},
        {"only the high pair",          0xCA, 0x34, 0xED, 0x12, "Failed !!"},
        {"low sum 510 does not wrap",   0xFF, 0xFF, 0xED, 0x12, "Failed !!"},
    };
    // clang-format on
    for (const ChecksumCase& c : cases) {
        SCOPED_TRACE(c.label);
        prepareWindow();
        CartridgeInfo info = sampleInfo(85);
        info.reading.complementLow = c.complementLow;
        info.reading.checksumLow = c.checksumLow;
        info.reading.complementHigh = c.complementHigh;
        info.reading.checksumHigh = c.checksumHigh;
        printInformationReport(sampleRequest(), sampleLayout(), info);
        // The checksum verdict is the last of the thirteen lines, hence offset 12.
        expectLine(firstRow + 12, 3, std::string("CheckSum Use : ") + c.verdict);
    }
}

// Uses the codes that stand for unknown or extreme values and pins the text for each. Country 14
// gives Unknown on two lines, Country Area and Video System, as both follow from the country. The
// mode text and the version are shown as given, not looked up.
TEST(PrintInformationReport, NamesClampedCodesFromTheTables)
{
    prepareWindow();
    CartridgeInfo info = sampleInfo(85);
    info.reading.romType = 6;
    info.reading.romSize = 15;
    info.reading.sramSize = 9;
    info.reading.country = 14;
    info.reading.maker = 0x00;
    info.reading.version = 0xE7;
    info.reading.modeText = "illegal mode !!";
    printInformationReport(sampleRequest(), sampleLayout(), info);
    expectLine(firstRow + 4, 3, "File Mode is : illegal mode !!");
    expectLine(firstRow + 5, 3, "Rom  Type is : ???");
    expectLine(firstRow + 6, 3, "Maximin  ROM : 128 Mega bit(s)");
    expectLine(firstRow + 7, 3, "External RAM : 0 K bit(s)");
    expectLine(firstRow + 8, 3, "Country Area : Unknown");
    expectLine(firstRow + 9, 3, "Video System : Unknown");
    expectLine(firstRow + 10, 3, "Game's Maker : Unknown");
    expectLine(firstRow + 11, 3, "Product  Ver : 0xE7");
}

// A zero byte ends the name. With one at index 6 only SAMPLE may show, and the CARTRIDGE bytes
// still stored behind it must not appear.
TEST(PrintInformationReport, PadsANameCutShortByAZeroByte)
{
    prepareWindow();
    CartridgeInfo info = sampleInfo(85);
    info.reading.name[6] = '\0';
    printInformationReport(sampleRequest(), sampleLayout(), info);
    // 36 cells are the 15 of the label plus the 21 of the name field.
    EXPECT_EQ(cells(3, firstRow + 3, 36), "Card Name is : SAMPLE               ");
}

// A card name or file name holding control bytes shows them as glyphs, one cell each: no byte of
// them moves the cursor, so every line stays on its row and in its columns.
TEST(PrintInformationReport, ControlBytesOfNamesAreGlyphsAndKeepTheLines)
{
    // Collects bytes 0x01 to 0x1F and 0x7F. Zero is left out because it ends a name instead of
    // being shown.
    std::string controls;
    for (int byte = 1; byte < 0x20; ++byte) {
        controls += static_cast<char>(byte);
    }
    controls += '\x7F';
    // 32 bytes: the first 21 in one name, the rest in another, each padded.
    const std::string names[] = {controls.substr(0, 21), controls.substr(21) + std::string(10, ' ')};
    for (const std::string& name : names) {
        SCOPED_TRACE(::testing::PrintToString(name));
        prepareWindow();
        CartridgeInfo info = sampleInfo(85);
        std::copy(name.begin(), name.end(), info.reading.name.begin());
        ReportRequest request = sampleRequest();
        // Carriage return, line feed, backspace and bell would each disturb the row if acted on.
        // As glyphs the six characters fill columns 18 to 23, and the extension starts at column
        // 24.
        request.sourceName = "\r\nG\bA\a";
        printInformationReport(request, sampleLayout(), info);
        // All thirteen lines are checked, not just the two with names, because a line feed acted
        // on would push the later lines down.
        for (std::size_t line = 0; line < englishLines.size(); ++line) {
            if (line == 1) {
                expectLine(firstRow + 1, 3, "File Name is : \r\nG\bA\a.SMC");
            } else if (line == 3) {
                // The padding is cut from the expected text; expectLine already requires the rest
                // of the row to be blank.
                expectLine(firstRow + 3, 3, "Card Name is : " + name.substr(0, name.find_last_not_of(' ') + 1));
            } else {
                expectLine(firstRow + static_cast<int>(line), 3, englishLines[line]);
            }
        }
    }
}

// The format line combines two independent choices, the family and single or multiple files.
// English covers all four combinations, Chinese one of each family.
TEST(PrintInformationReport, NamesTheFamilyAndTheParts)
{
    struct FormatCase {
        const char* label;
        Language language;
        bool swc;
        bool multiFile;
        std::string text;
    };
    const FormatCase cases[] = {
        {"MGD single", Language::english, false, false,
         "Image Format : \"Multi Game Doctor II's Family (Single File)\""},
        {"MGD multi", Language::english, false, true, "Image Format : \"Multi Game Doctor II's Family (Multi Files)\""},
        {"SWC single", Language::english, true, false, "Image Format : \"Super Wild Card's Family (Single File)\""},
        {"SWC multi", Language::english, true, true, "Image Format : \"Super Wild Card's Family (Multi Files)\""},
        {"MGD single Chinese", Language::chinese, false, false, chineseMgdSingle},
        {"SWC multi Chinese", Language::chinese, true, true, chineseSwcMulti},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.label);
        prepareWindow();
        ReportRequest request = sampleRequest(c.language);
        // With confidence 100 a requested conversion must return proceed, and the format line must
        // still be printed before that.
        request.convertRequested = true;
        EXPECT_EQ(printInformationReport(request, sampleLayout(c.swc, c.multiFile), sampleInfo(100)),
                  ReportOutcome::proceed);
        expectLine(firstRow + 13, 3, c.text);
    }
}

// The three ways the report can end. handOver prints the format line and returns proceed; the
// other two return cancelled after the status display and differ in whether row 17 holds the
// format line or the warning.
enum class Branch { handOver, formatThenStatus, warningThenStatus };

// Row 17 shows the format line when confidence is above 60 or the force flag is set, and the
// warning otherwise. The report proceeds only if the format line was shown and convert, join or
// split was requested. So a split at 61 proceeds and at 60 is cancelled, while a forced convert
// proceeds even at 0. Force without an operation gets the format line but is still cancelled.
TEST(PrintInformationReport, HandsOverOnlyTrustedRequestedOperations)
{
    struct BranchCase {
        const char* label;
        std::int16_t confidence;
        bool force, convert, join, split;
        Branch branch;
    };
    // clang-format off
    const BranchCase cases[] = {
        {"no operation, confidence 100",  100, false, false, false, false, Branch::formatThenStatus},
        {"convert, confidence 100",       100, false, true,  false, false, Branch::handOver},
        {"convert, confidence 60",         60, false, true,  false, false, Branch::warningThenStatus},
        {"forced convert, confidence 60",  60, true,  true,  false, false, Branch::handOver},
        {"forced, confidence 0",            0, true,  true,  false, false, Branch::handOver},
        {"forced, no operation",           60, true,  false, false, false, Branch::formatThenStatus},
        {"join, confidence 61",            61, false, false, true,  false, Branch::handOver},
        {"split, confidence 61",           61, false, false, false, true,  Branch::handOver},
        {"split, confidence 60",           60, false, false, false, true,  Branch::warningThenStatus},
        {"no operation, confidence 0",      0, false, false, false, false, Branch::warningThenStatus},
    };
    // clang-format on
    for (const BranchCase& c : cases) {
        SCOPED_TRACE(c.label);
        prepareWindow();
        ReportRequest request = sampleRequest();
        request.forceConvert = c.force;
        request.convertRequested = c.convert;
        request.joinRequested = c.join;
        request.splitRequested = c.split;
        const ReportOutcome outcome = printInformationReport(request, sampleLayout(), sampleInfo(c.confidence));
        EXPECT_EQ(outcome, c.branch == Branch::handOver ? ReportOutcome::proceed : ReportOutcome::cancelled);
        if (c.branch == Branch::warningThenStatus) {
            expectLine(firstRow + 13, 6, englishWarning, highlightAttribute);
        } else {
            expectLine(firstRow + 13, 3, "Image Format : \"Multi Game Doctor II's Family (Single File)\"");
        }
        if (c.branch == Branch::handOver) {
            // Handing over must leave the separator, status and bar rows untouched.
            EXPECT_EQ(rowFrom(1, 18), "");
            EXPECT_EQ(rowFrom(1, 19), "");
            EXPECT_EQ(rowFrom(1, 20), "");
        } else {
            expectLine(19, 5, englishStatus);
        }
    }
}

// Confidence 60 is the highest value that still gets the warning. Only that line is yellow.
TEST(PrintInformationReport, WarnsInYellowAtColumnSix)
{
    for (const Language language : {Language::english, Language::chinese}) {
        SCOPED_TRACE(language == Language::chinese ? "Chinese" : "English");
        prepareWindow();
        printInformationReport(sampleRequest(language), sampleLayout(), sampleInfo(60));
        expectLine(17, 6, language == Language::chinese ? chineseWarning : englishWarning, highlightAttribute);
        // The colour goes back to white for the status display.
        expectLine(19, 5, language == Language::chinese ? chineseStatus : englishStatus);
    }
}

// The status display's bar row: frame, the number behind it, and the yellow fill from column 5.
void expectBar(Language language, int confidence)
{
    const int row = 20;
    // The bar has 50 cells, one for every full 2 percent: 85 gives 42 cells, in columns 5 to 46.
    const int filled = confidence / 2;
    const std::string number = "(" + std::to_string(confidence) + "%)";
    if (language == Language::english) {
        // The English frame is one cell wide on each side, at columns 4 and 55, leaving columns 5
        // to 54 for the bar.
        EXPECT_TRUE(blankBefore(4, row));
        EXPECT_EQ(cells(4, row, 1), "\xBA");
        EXPECT_EQ(cells(55, row, 1), "\xBA");
        EXPECT_EQ(cells(56, row, 2), "  ");
        EXPECT_EQ(cells(5, row, 50), std::string(static_cast<std::size_t>(filled), '\xDB') +
                                         std::string(static_cast<std::size_t>(50 - filled), '\xB0'));
    } else {
        // The Chinese frame characters are two cells wide, at columns 3 and 55. The bar itself
        // keeps columns 5 to 54, as 25 two-byte blocks.
        EXPECT_TRUE(blankBefore(3, row));
        EXPECT_EQ(cells(3, row, 2), "\xA1\x5D");
        EXPECT_EQ(cells(55, row, 2), "\xA1\x5E");
        EXPECT_EQ(cells(57, row, 1), " ");
        std::string blocks;
        for (int i = 0; i < 25; ++i) {
            blocks += "\xA2\x69";
        }
        // The fill writes the same bytes as the empty blocks; only its colour shows it.
        EXPECT_EQ(cells(5, row, 50), blocks);
    }
    EXPECT_EQ(rowFrom(58, row), number);
    // The colour check is the same for both languages, and for Chinese it is the only one that
    // shows how far the fill reaches.
    for (int column = 5; column < 55; ++column) {
        EXPECT_EQ(cellAttribute(column, row), column < 5 + filled ? highlightAttribute : windowAttribute)
            << "column " << column;
    }
    EXPECT_EQ(cellAttribute(58, row), windowAttribute);
    // The current colour must be white again after the yellow fill, or whatever is printed next
    // would come out yellow.
    EXPECT_EQ(virtualScreen().attribute, windowAttribute);
}

// The confidences include an empty bar, a full one and an odd cell count (62 gives 31). Values up
// to 60 arrive by way of the warning and higher ones by way of the format line; the display must
// be the same after either.
TEST(PrintInformationReport, StatusDisplayDrawsSeparatorStatusLineAndBar)
{
    struct BarCase {
        Language language;
        std::int16_t confidence;
    };
    const BarCase cases[] = {
        {Language::english, 100}, {Language::english, 60}, {Language::english, 0},  {Language::english, 85},
        {Language::chinese, 100}, {Language::chinese, 60}, {Language::chinese, 62}, {Language::chinese, 0},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(std::string(c.language == Language::chinese ? "Chinese " : "English ") +
                     std::to_string(c.confidence));
        prepareWindow();
        printInformationReport(sampleRequest(c.language), sampleLayout(), sampleInfo(c.confidence));
        // The separator itself is the console's; it stands on row 18 from column 1.
        EXPECT_EQ(cells(1, 18, 1), c.language == Language::chinese ? "\xF9" : "\xCC");
        expectLine(19, 5, c.language == Language::chinese ? chineseStatus : englishStatus);
        expectBar(c.language, c.confidence);
    }
}

// The fill counts cells, not characters. Blocks start at columns 5, 7 and so on, so 31 cells
// colour fifteen whole blocks and the first half of the sixteenth.
TEST(PrintInformationReport, OddChineseFillEndsWithALoneLeadByte)
{
    prepareWindow();
    printInformationReport(sampleRequest(Language::chinese), sampleLayout(), sampleInfo(62));
    // 31 cells: the last yellow cell is the lead byte A2 at column 35, its 69 stays white.
    EXPECT_EQ(cells(35, 20, 2), "\xA2\x69");
    EXPECT_EQ(cellAttribute(35, 20), highlightAttribute);
    EXPECT_EQ(cellAttribute(36, 20), windowAttribute);
}

// Cell 30 is column 34 and must be solid, while column 35 keeps the shade. Rounding 30.5 up would
// make column 35 solid as well.
TEST(PrintInformationReport, EnglishFillOverwritesTheShade)
{
    prepareWindow();
    printInformationReport(sampleRequest(), sampleLayout(), sampleInfo(61));
    // 30 cells of 61: integer division.
    EXPECT_EQ(cells(34, 20, 2), "\xDB\xB0");
}

}  // namespace
}  // namespace ctlx
