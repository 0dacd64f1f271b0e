// console: the window and its drawing primitives (frames, the opening slide, separator and side
// rows, progress bars), the bilingual message scheme with the Chinese display query, and the
// window the operations tell what they did (window.h: the progress policy of the bars, the texts,
// rows and pauses of the conversion, the join and the split). Draws on the virtual screen of
// platform/screen.h; reads and writes no file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "console/window_layout.h"
#include "platform/clock.h"
#include "platform/screen.h"

namespace ctlx {

enum class Language : std::uint8_t { english, chinese };

// One message in both languages: the English text in code page 437, the Big5 text, and the pause
// that follows the Big5 text (English text has none). Texts may be printf formats.
struct MessagePair {
    const char* english;
    const char* chinese;
    int pauseMs;
};

// printf-style formatting into a string (the texts are the system's own, with %s, %d, %02X ...).
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the message at the cursor as text output: the Big5 text and its pause in Chinese, else the
// English text. Arguments are formatted into whichever text is chosen.
template <typename... Args>
void showMessage(Language language, const MessagePair& message, Args... args)
{
    const char* text = language == Language::chinese ? message.chinese : message.english;
    if constexpr (sizeof...(Args) == 0) {
        writeText(text);
    } else {
        const int length = std::snprintf(nullptr, 0, text, args...);
        std::string formatted(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
        std::snprintf(formatted.data(), formatted.size() + 1, text, args...);
        writeText(formatted);
    }
    if (language == Language::chinese && message.pauseMs > 0) {
        pauseMs(message.pauseMs);
    }
}

// Text taken from the image or the command line (card name, file names) is written as glyphs, every
// byte one cell, so that no byte of it can move the cursor. These write a text whose string
// directives (%s, %-16s, %21s) each stand for the next of `names`: the text as text output, each
// name as glyphs, padded with spaces to the directive's width; "%%" is a percent sign. No other
// directive may appear.
// File names are kept as such on the screen, so that a UTF-8 name shows as its characters; a card
// name stays one glyph a byte (code page 437 or Big5).
enum class NameKind { fileName, cardName };
void writeNamedText(std::string_view format, std::initializer_list<std::string_view> names,
                    NameKind kind = NameKind::fileName);
// A file name shortened in the middle to `cells` cells of its row (a byte a cell on the screen),
// its extension kept, so that the row keeps its frame: "A_LONG_NA...OF_A_GAME.SMC". A name that
// is valid UTF-8 is cut between characters, so that it still shows as its characters; any other
// between Big5 pairs, never through one. A name that fits is returned as it is.
std::string fitFileName(std::string_view name, std::size_t cells);

// The same for a message pair, in the chosen language and with its pause, as showMessage.
void showNamedMessage(Language language, const MessagePair& message, std::initializer_list<std::string_view> names,
                      NameKind kind = NameKind::fileName);

// The screen model's video buffer is the virtual screen; this follows the adapter's BIOS byte.
void selectVideoMemory();
// The segment that selectVideoMemory chose: B000h for a monochrome adapter, else B800h; kept with
// the virtual screen, so a fresh screen (resetPlatformState) forgets it.
std::uint16_t videoMemorySegment();

// Video BIOS 09h: count copies of the character with the attribute from the cursor; no cursor move.
void writeCharAttr(std::uint8_t character, std::uint8_t attribute, int count);

void drawFrame(int left, int top, int right, int bottom, std::uint8_t frameAttribute, std::uint8_t fillAttribute);
// Corners that no screen holds draw nothing but the text colour: the caller ends the run with
// "Format Error!!".
enum class FrameDrawn { drawn, impossible };
[[nodiscard]] FrameDrawn drawWideFrame(int left, int top, int right, int bottom, int background);
void slideScreenRight(int stepBytes, int pause);
void clearScreenMemory();
void drawSeparator(Language language);
void drawSideRow(int row, Language language);
// The empty bar between its edges, as text output, and the column it starts on.
std::string barFrameText(Language language);
int barFrameColumn(Language language);
void drawBarFrame(int row, Language language);
void drawBarEnd(int row);
void drawProgressCell(int index, Language language);

// The display query, with the letter it is put with: at start-up without the presence call (its
// answer is not used), and for the run with the presence call first. True when a Chinese display
// system answers.
enum class PresenceCall { skipped, first };
bool queryChineseDisplay(char letter, PresenceCall presence);

}  // namespace ctlx
