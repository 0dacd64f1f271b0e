// The card-name editor: a blue input bar below the command line, read one key byte at a time.
#include <cstddef>
#include <string>
#include <string_view>

#include "driver/driver.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace ctlx {
namespace {

constexpr std::size_t nameLength = 21;
constexpr int promptColour = 13;    // light magenta
constexpr int fieldText = 15;       // white
constexpr int fieldBackground = 9;  // blue
constexpr int plainBackground = 0;  // black
constexpr std::uint8_t firstPrintable = 0x20;
constexpr std::uint8_t lastPrintable = 0x7E;
// Shown as a blank cell, so 21 of them paint the field in the field's colours.
constexpr char fieldFiller = '\xFF';

constexpr std::string_view prompt = "\n\rInput The Name You Want to Modify (Max=21 Words)!!\n\r";

void showInputField()
{
    setTextColor(promptColour);
    writeText(prompt);
    setTextColor(fieldText);
    setBackgroundColor(fieldBackground);
    // The carriage return puts the cursor back on the field's first cell, where the echo starts.
    writeText(std::string(nameLength, fieldFiller) + "\r");
}

// Each key byte is judged by itself. A cursor or function key arrives as a zero byte and then its
// scan code: the zero is refused under both commands, so that a name never holds a zero and is
// always written as 21 bytes, while the scan code that follows is an ordinary byte (48h of the
// cursor-up key is "H", taken under both; a scan code of 80h or more only under /M).
bool acceptsKey(std::uint8_t key, NameKeys keys)
{
    if (key == 0) {
        return false;
    }
    if (keys == NameKeys::printable) {
        return key >= firstPrintable && key <= lastPrintable;
    }
    return true;
}

}  // namespace

std::array<std::uint8_t, 22> readNewCardName(NameKeys keys)
{
    std::array<std::uint8_t, 22> name{};
    for (std::size_t index = 0; index < nameLength; ++index) {
        name[index] = ' ';
    }
    showInputField();
    // There are no editing keys: under /M Backspace is stored and echoed like any byte, and its
    // echo moves the cursor back as text output does.
    std::size_t position = 0;
    while (position < nameLength) {
        const std::uint8_t key = readKeyNoEcho();
        if (key == enterKey) {
            break;
        }
        if (!acceptsKey(key, keys)) {
            continue;
        }
        name[position] = key;
        writeText(std::string(1, static_cast<char>(key)));
        ++position;
    }
    setBackgroundColor(plainBackground);
    return name;
}

}  // namespace ctlx
