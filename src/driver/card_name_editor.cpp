// The card-name editor: a blue input bar below the command line, read one key at a time.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "driver/driver.h"
#include "platform/big5.h"
#include "platform/keyboard.h"
#include "platform/locale.h"
#include "platform/screen.h"
#include "platform/screen_text.h"

namespace ctlx {
namespace {

constexpr std::size_t nameLength = cardNameLength;
constexpr int promptColour = colour::lightMagenta;
constexpr int fieldText = windowTextColour;
constexpr int fieldBackground = windowBackgroundColour;
constexpr int plainBackground = colour::black;
constexpr std::uint8_t firstPrintable = 0x20;
constexpr std::uint8_t lastPrintable = 0x7E;
constexpr std::uint8_t extendedKeyPrefix = 0x00;
constexpr std::uint8_t backspaceKey = 0x08;
constexpr std::uint8_t deleteKey = 0x7F;  // what most terminals send for Backspace
constexpr std::uint8_t firstNonAscii = 0x80;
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

// The name as typed so far, and where its field stands: byte p of the name is in column first + p.
struct NameField {
    std::array<std::uint8_t, 22> name{};
    std::size_t length = 0;
    int firstColumn = 1;
    int row = 1;
};

void store(NameField& field, std::string_view bytes)
{
    for (const char byte : bytes) {
        field.name[field.length++] = static_cast<std::uint8_t>(byte);
    }
    // Every byte a glyph, one cell each, so that the echo stays inside the field whatever it holds.
    writeGlyphs(bytes);
}

// How many bytes the last character of the name has: a Big5 pair is one glyph of the Chinese
// display, so it goes as a whole; everywhere else each byte is a cell of its own.
std::size_t lastCharacterLength(const NameField& field)
{
    if (!chineseDisplayPresent()) {
        return 1;
    }
    std::size_t start = 0;
    std::size_t last = 1;
    while (start < field.length) {
        const bool pair =
            start + 1 < field.length && isBig5LeadByte(field.name[start]) && isBig5TrailByte(field.name[start + 1]);
        last = pair ? 2 : 1;
        start += last;
    }
    return last;
}

// Backspace takes the last character back: its bytes become spaces again and its cells blank blue.
void eraseLast(NameField& field)
{
    if (field.length == 0) {
        return;
    }
    const std::size_t count = lastCharacterLength(field);
    field.length -= count;
    for (std::size_t i = 0; i < count; ++i) {
        field.name[field.length + i] = ' ';
    }
    const int column = field.firstColumn + static_cast<int>(field.length);
    moveCursor(column, field.row);
    writeGlyphs(std::string(count, fieldFiller));
    moveCursor(column, field.row);
}

// Under /M on a terminal that types UTF-8, a character is taken as its Big5 bytes; one that Big5
// lacks, or that would not fit whole into the 21 bytes, is left out.
std::optional<std::string> typedBytes(std::uint8_t key, NameKeys keys, std::size_t room)
{
    if (keys == NameKeys::printable) {
        if (key < firstPrintable || key > lastPrintable) {
            return std::nullopt;
        }
        return std::string(1, static_cast<char>(key));
    }
    if (key < firstNonAscii || !keyboardTypesUtf8()) {
        return std::string(1, static_cast<char>(key));
    }
    const std::optional<std::string> character = readUtf8Character(key);
    if (!character) {
        return std::nullopt;
    }
    std::optional<std::string> bytes = utf8CharacterToBig5(*character);
    if (!bytes || bytes->size() > room) {
        return std::nullopt;
    }
    return bytes;
}

// Standard input ended or failed before the name was complete: a blank or half-typed name is not
// what anyone asked to have written.
bool inputHasEnded()
{
    return keyboardState().input != InputState::open;
}

std::string inputEndMessage()
{
    const KeyboardState& keyboard = keyboardState();
    const std::string why = keyboard.input == InputState::failed ? "standard input: " + keyboard.inputError
                                                                 : "standard input ended before the name was complete";
    return "No new card name: " + why + "; nothing written";
}

}  // namespace

CardNameInput readNewCardName(NameKeys keys)
{
    CardNameInput input;
    NameField field;
    for (std::size_t index = 0; index < nameLength; ++index) {
        field.name[index] = ' ';
    }
    showInputField();
    field.firstColumn = cursorColumn();
    field.row = cursorRow();
    while (field.length < nameLength && !inputHasEnded()) {
        const std::uint8_t key = readKeyNoEcho();
        if (inputHasEnded()) {
            break;
        }
        if (key == enterKey) {
            break;
        }
        // A cursor or function key comes as a zero and its scan code: neither byte is a character.
        if (key == extendedKeyPrefix) {
            readKeyNoEcho();
            continue;
        }
        if (key == backspaceKey || key == deleteKey) {
            eraseLast(field);
            continue;
        }
        if (const std::optional<std::string> bytes = typedBytes(key, keys, nameLength - field.length)) {
            store(field, *bytes);
        }
    }
    setBackgroundColor(plainBackground);
    if (inputHasEnded()) {
        // Whatever is said next goes below the field rather than into it.
        moveCursor(1, field.row + 1);
        input.status = refusal({}, inputEndMessage());
        return input;
    }
    dropRestOfLine();
    input.name = field.name;
    return input;
}

}  // namespace ctlx
