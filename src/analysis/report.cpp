/*
 * Turns an analysed image into the information report, in two forms. printInformationReport writes
 * it to the screen line by line, in English or Chinese, and returns whether a requested operation
 * may go on. describeReport builds the same values as English strings and touches no screen. Both
 * take their wording from the message pairs below and their data from the layout and the chosen
 * header reading, so a change to an English text changes both forms. On screen the order of calls
 * is the layout: each line starts on the row where the previous one left the cursor.
 */
#include <algorithm>
#include <string>
#include <string_view>

#include "analysis/analysis.h"

namespace ctlx {
namespace {

constexpr int reportColumn = textColumn;
constexpr int warningColumn = 6;
constexpr int statusColumn = 5;
constexpr int windowTextColor = windowTextColour;
constexpr int highlightColor = colour::yellow;
constexpr int barFillPauseMs = 35;
// A byte and its bitwise complement add up to this: 0x3C and 0xC3 give 0xFF, while 0x3C and 0xC4
// give 0x100 and fail.
constexpr int complementSum = 0xFF;

// clang-format off
// 取得檔案資訊百分率
constexpr MessagePair accessLine{"Information Access %-3d%% !!\n",
    "\xA8\xFA\xB1o\xC0\xC9\xAE\xD7\xB8\xEA\xB0T\xA6\xCA\xA4\xC0\xB2v %-3d%% !!\n", 50};
// 來源檔名為
constexpr MessagePair fileNameLine{"File Name is : %s%s\n\r",
    "\xA8\xD3\xB7\xBD\xC0\xC9\xA6W\xAC\xB0   : %s%s\n\r", 50};
// 檔案大小為 ... 的 檔頭
constexpr MessagePair fileSizeLine{"File Size is : %d Mega bit(s) & %02d Byte(s) of Header\n",
    "\xC0\xC9\xAE\xD7\xA4j\xA4p\xAC\xB0   : %d Mega bit(s) & %02d Byte(s) \xAA\xBA \xC0\xC9\xC0Y\n", 50};
// 卡帶名稱為
constexpr MessagePair cardNameLine{"Card Name is : %-21s\n",
    "\xA5" "d\xB1" "a\xA6W\xBA\xD9\xAC\xB0   : %-21s\n", 50};
// 檔案模式為
constexpr MessagePair fileModeLine{"File Mode is : %s\n",
    "\xC0\xC9\xAE\xD7\xBC\xD2\xA6\xA1\xAC\xB0   : %s\n", 50};
// 卡帶型態為
constexpr MessagePair romTypeLine{"Rom  Type is : %s\n",
    "\xA5" "d\xB1" "a\xAB\xAC\xBA" "A\xAC\xB0   : %s\n", 80};
// 最大容量為
constexpr MessagePair romSizeLine{"Maximin  ROM : %s Mega bit(s)\n\r",
    "\xB3\xCC\xA4j\xAE" "e\xB6q\xAC\xB0   : %s Mega bit(s)\n\r", 80};
// 卡帶附加 RAM
constexpr MessagePair sramLine{"External RAM : %d K bit(s)\n\r",
    "\xA5" "d\xB1" "a\xAA\xFE\xA5[ RAM : %d K bit(s)\n\r", 80};
// 使用國家地區
constexpr MessagePair countryLine{"Country Area : %s\n\r",
    "\xA8\xCF\xA5\xCE\xB0\xEA\xAE" "a\xA6" "a\xB0\xCF : %s\n\r", 80};
// 電視系統為
constexpr MessagePair videoLine{"Video System : %s\n\r",
    "\xB9q\xB5\xF8\xA8t\xB2\xCE\xAC\xB0   : %s\n\r", 80};
// 遊戲製造廠商
constexpr MessagePair makerLine{"Game's Maker : %s\n\r",
    "\xB9" "C\xC0\xB8\xBBs\xB3y\xBCt\xB0\xD3 : %s\n\r", 80};
// 產品製造版本
constexpr MessagePair versionLine{"Product  Ver : 0x%02X\n\r",
    "\xB2\xA3\xAB~\xBBs\xB3y\xAA\xA9\xA5\xBB : 0x%02X\n\r", 80};
// 檢查碼測試為
constexpr MessagePair checksumLine{"CheckSum Use : %s\n\r",
    "\xC0\xCB\xAC" "d\xBDX\xB4\xFA\xB8\xD5\xAC\xB0 : %s\n\r", 90};
// 你  確  定  這  是  SFC  或  SNES  的  檔  案  嗎  ??
constexpr MessagePair doubtWarning{"Are You SURE this is the IMAGE File for SFC or SNES ??\n",
    "\xA7" "A  \xBDT  \xA9w  \xB3o  \xACO  SFC  \xA9\xCE  SNES  \xAA\xBA  \xC0\xC9  \xAE\xD7  \xB6\xDC  ??\n", 99};
// 檔案格式為
constexpr MessagePair imageFormatLine{"Image Format : %s %s\n",
    "\xC0\xC9\xAE\xD7\xAE\xE6\xA6\xA1\xAC\xB0   : %s %s\n", 90};
// 檔案狀態為 : 資訊正確百分率 !!
constexpr MessagePair statusLine{"Image File Status : Information Correct Percent !!\n",
    "         \xC0\xC9\xAE\xD7\xAA\xAC\xBA" "A\xAC\xB0 : \xB8\xEA\xB0T\xA5\xBF\xBDT\xA6\xCA\xA4\xC0\xB2v !!\n", 50};

// The texts of the Image Format line; the pause belongs to the line, so these carry none.
// 超魔寶的系列
constexpr MessagePair swcFamilyText{"\"Super Wild Card's Family", "\"\xB6W\xC5]\xC4_\xAA\xBA\xA8t\xA6" "C", 0};
// 遊戲博士的系列
constexpr MessagePair mgdFamilyText{"\"Multi Game Doctor II's Family",
    "\"\xB9" "C\xC0\xB8\xB3\xD5\xA4h\xAA\xBA\xA8t\xA6" "C", 0};
// (多 檔)
constexpr MessagePair multiFilesText{"(Multi Files)\"", "(\xA6h \xC0\xC9)\"", 0};
// (單 檔)
constexpr MessagePair singleFileText{"(Single File)\"", "(\xB3\xE6 \xC0\xC9)\"", 0};
// clang-format on

const char* textOf(const MessagePair& pair, Language language)
{
    return language == Language::chinese ? pair.chinese : pair.english;
}

template <typename... Args>
void showLineAt(int column, Language language, const MessagePair& message, Args... args)
{
    // Only the column is set; the row comes from the line breaks that end the messages, so a
    // message without one would put the next line on top of it.
    moveCursor(column, cursorRow());
    showMessage(language, message, args...);
}

// The name field as a text: its bytes up to the first zero, which ends it.
std::string_view cardName(const HeaderCandidate& reading)
{
    const std::string_view field(reading.name.data(), reading.name.size());
    // Without a zero, find returns npos and substr then keeps the whole field. The result is a
    // view into the reading, so the reading must outlive it.
    return field.substr(0, field.find('\0'));
}

const char* checksumVerdict(const HeaderCandidate& reading)
{
    // Only the low pair is looked at here; the scoring tests both.
    return reading.complementLow + reading.checksumLow == complementSum ? "Passed !!" : "Failed !!";
}

void printHeaderLines(const ReportRequest& request, const ImageLayout& layout, const CartridgeInfo& info)
{
    const Language language = request.language;
    const HeaderCandidate& reading = info.reading;
    showLineAt(reportColumn, language, accessLine, static_cast<int>(info.confidence));
    moveCursor(reportColumn, cursorRow());
    // A long name would run over the frame onto the next row and move every row below it.
    const std::size_t nameColumn = reportColumn + std::string_view(textOf(fileNameLine, language)).find('%');
    // The width counts the last text column itself, hence the + 1: a name starting at column 8
    // with 10 as the last column has 10 + 1 - 8 = 3 places. Name and extension are joined first so
    // that the limit covers both.
    const std::string shownName =
        fitFileName(request.sourceName + request.sourceExt, static_cast<std::size_t>(lastTextColumn) + 1 - nameColumn);
    // The line has two %s; the joined name fills the first, so the second gets an empty text.
    showNamedMessage(language, fileNameLine, {shownName, ""});
    showLineAt(reportColumn, language, fileSizeLine, static_cast<int>(layout.sizeMbit),
               static_cast<int>(layout.headerLength));
    moveCursor(reportColumn, cursorRow());
    showNamedMessage(language, cardNameLine, {cardName(reading)}, NameKind::cardName);
    showLineAt(reportColumn, language, fileModeLine, reading.modeText.c_str());
    showLineAt(reportColumn, language, romTypeLine, romTypeName(reading.romType));
    showLineAt(reportColumn, language, romSizeLine, romSizeText(reading.romSize));
    showLineAt(reportColumn, language, sramLine, sramKbit(reading.sramSize));
    showLineAt(reportColumn, language, countryLine, countryName(reading.country));
    // The video system has no field of its own in the reading: it is derived from the same country
    // code as the line above.
    showLineAt(reportColumn, language, videoLine, videoSystemName(reading.country));
    showLineAt(reportColumn, language, makerLine, makerName(reading.maker));
    showLineAt(reportColumn, language, versionLine, static_cast<unsigned>(reading.version));
    showLineAt(reportColumn, language, checksumLine, checksumVerdict(reading));
}

void printDoubtWarning(Language language)
{
    setTextColor(highlightColor);
    showLineAt(warningColumn, language, doubtWarning);
    // The colour stays set until changed, so it is put back here; otherwise the status display
    // that follows would start in the highlight colour.
    setTextColor(windowTextColor);
}

void printImageFormat(Language language, const ImageLayout& layout)
{
    const MessagePair& family = layout.isSwcFamily ? swcFamilyText : mgdFamilyText;
    const MessagePair& parts = layout.multiFile ? multiFilesText : singleFileText;
    // The opening quote is in the family text and the closing one in the parts text, so the two
    // must be printed together and in this order.
    showLineAt(reportColumn, language, imageFormatLine, textOf(family, language), textOf(parts, language));
}

// The bar as the window draws it, without its pause, and the percentage after it: both frames end
// where the percentage starts on column 58, the Chinese one a column later.
void printBarFrame(Language language, int confidence)
{
    moveCursor(barFrameColumn(language), cursorRow());
    const std::string gap = language == Language::chinese ? " " : "  ";
    writeText(barFrameText(language) + gap + formatText("(%d%%)", confidence));
}

// Draws over the frame that printBarFrame has already put on this row. The row is passed in
// because the cursor has moved on by then.
void fillBar(Language language, int confidence, int row)
{
    moveCursor(barFirstColumn, row);
    setTextColor(highlightColor);
    // Two points of confidence to a cell; in Chinese an odd count leaves half a block.
    const int cells = confidence / 2;
    // Integer division drops the odd point: a confidence of 75 draws 37 cells, and 0 or 1 draws
    // none.
    for (int cell = 0; cell < cells; ++cell) {
        drawProgressCell(cell, language);
    }
    // One pause for the whole bar, after the last cell, and made even when no cell was drawn.
    if (language == Language::chinese) {
        pauseMs(barFillPauseMs);
    }
    setTextColor(windowTextColor);
}

void printStatusDisplay(Language language, int confidence)
{
    drawSeparator(language);
    showLineAt(statusColumn, language, statusLine);
    // Taken after the status line, whose line break moves the cursor down, and before the frame is
    // written, so that frame and fill share one row.
    const int barRow = cursorRow();
    printBarFrame(language, confidence);
    fillBar(language, confidence, barRow);
}

// The text after the line's label, as the English report prints it.
template <typename... Args>
std::string shownValue(const MessagePair& line, std::string_view label, Args... args)
{
    // Formats the whole line, then cuts everything through the first occurrence of the label and
    // the line breaks at the end: "External RAM : 64 K bit(s)\n\r" becomes "64 K bit(s)". The
    // label must occur in the English text: otherwise npos plus its length wraps to a small number
    // and the wrong characters are cut. When a new line is added, check that its label matches,
    // spaces included.
    std::string text = formatText(line.english, args...);
    text.erase(0, text.find(label) + label.size());
    // If nothing but line breaks is left, npos + 1 wraps to 0 and the text becomes empty.
    text.erase(text.find_last_not_of("\r\n") + 1);
    return text;
}

constexpr std::string_view valueLabel = " : ";

bool operationRequested(const ReportRequest& request)
{
    return request.convertRequested || request.joinRequested || request.splitRequested;
}

}  // namespace

ReportValues describeReport(const ReportRequest& request, const ImageLayout& layout, const CartridgeInfo& info)
{
    const HeaderCandidate& reading = info.reading;
    ReportValues values;
    // This line has no " : ", so it needs a label of its own. The number is padded to three places
    // before the percent sign: 87 gives "87 % !!", 100 gives "100% !!".
    values.access = shownValue(accessLine, "Information Access ", static_cast<int>(info.confidence));
    // The full name, not shortened to the frame as on the screen.
    values.fileName = request.sourceName + request.sourceExt;
    values.fileSize =
        shownValue(fileSizeLine, valueLabel, static_cast<int>(layout.sizeMbit), static_cast<int>(layout.headerLength));
    values.cardName = std::string(cardName(reading));
    // Pads with spaces up to the fixed length; the max keeps resize from cutting a name that is
    // already longer.
    values.cardName.resize(std::max(values.cardName.size(), cardNameLength), ' ');
    values.fileMode = reading.modeText;
    values.romType = shownValue(romTypeLine, valueLabel, romTypeName(reading.romType));
    values.maximumRom = shownValue(romSizeLine, valueLabel, romSizeText(reading.romSize));
    values.externalRam = shownValue(sramLine, valueLabel, sramKbit(reading.sramSize));
    values.country = shownValue(countryLine, valueLabel, countryName(reading.country));
    values.videoSystem = shownValue(videoLine, valueLabel, videoSystemName(reading.country));
    values.maker = shownValue(makerLine, valueLabel, makerName(reading.maker));
    values.version = shownValue(versionLine, valueLabel, static_cast<unsigned>(reading.version));
    values.checksumUse = shownValue(checksumLine, valueLabel, checksumVerdict(reading));
    const MessagePair& family = layout.isSwcFamily ? swcFamilyText : mgdFamilyText;
    const MessagePair& parts = layout.multiFile ? multiFilesText : singleFileText;
    // Gives both halves inside one pair of quotes, such as "Super Wild Card's Family (Single
    // File)".
    values.imageFormat = shownValue(imageFormatLine, valueLabel, family.english, parts.english);
    // Strictly greater, matching the <= in printInformationReport: a confidence equal to the
    // threshold is not trusted. forceConvert has no effect on this value.
    values.trusted = info.confidence > trustedConfidence;
    return values;
}

// Returns proceed only if the reading is trusted or forced and a convert, join or split was
// requested. Cancelled therefore covers two cases: a doubtful image, and a plain report with
// nothing further to do.
ReportOutcome printInformationReport(const ReportRequest& request, const ImageLayout& layout, const CartridgeInfo& info)
{
    printHeaderLines(request, layout, info);
    // forceConvert skips the warning but leaves the confidence as it is, so the access line still
    // shows the low figure.
    if (info.confidence <= trustedConfidence && !request.forceConvert) {
        printDoubtWarning(request.language);
    } else {
        printImageFormat(request.language, layout);
        if (operationRequested(request)) {
            // Leaves before the status display, so the bar is not drawn when an operation follows.
            return ReportOutcome::proceed;
        }
    }
    printStatusDisplay(request.language, info.confidence);
    return ReportOutcome::cancelled;
}

}  // namespace ctlx
