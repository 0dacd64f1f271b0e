// The words of a command line that no form reads, and what each most likely meant: the one line a
// run not understood adds under the usage screen.
#include "driver/command_words.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ctlx {
namespace {

constexpr int lowestSplitSize = 1;
constexpr int highestSplitSize = 99;
// A misspelt long option is taken for the nearest one up to this many letters off; past that, a
// word starting with "-" reads more like a file name than an option.
constexpr std::size_t nearestOptionDistance = 2;

std::string upperCased(std::string_view word)
{
    std::string upper(word);
    std::transform(upper.begin(), upper.end(), upper.begin(), upperCaseLetter);
    return upper;
}

std::string lowerCased(std::string_view word)
{
    std::string lower(word);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "-" alone is a name (some programs read standard input by it; this one takes it as a file).
bool looksLikeOption(std::string_view word)
{
    return word.size() >= 2 && word[0] == '-';
}

std::size_t endOfOptionsIn(std::span<const std::string> words)
{
    const auto found = std::find(words.begin(), words.end(), endOfOptions);
    return static_cast<std::size_t>(found - words.begin());
}

std::string joinedWords(std::span<const std::string> words)
{
    std::string line;
    for (const std::string& word : words) {
        line += (line.empty() ? "" : " ") + word;
    }
    return line;
}

std::size_t editDistance(std::string_view from, std::string_view to)
{
    std::vector<std::size_t> previous(to.size() + 1);
    std::vector<std::size_t> current(to.size() + 1);
    for (std::size_t j = 0; j <= to.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= from.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= to.size(); ++j) {
            const std::size_t replace = previous[j - 1] + (from[i - 1] == to[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
        }
        std::swap(previous, current);
    }
    return previous[to.size()];
}

// The split word of the size nearest to the one typed: the size as typed when it is in range.
std::string nearestSplitWord(std::string_view typedSize)
{
    const int size = splitSizeOf("/S" + std::string(typedSize));
    if (size >= lowestSplitSize && size <= highestSplitSize && allDigits(typedSize)) {
        return "/S" + std::string(typedSize);
    }
    const int nearest = std::clamp(size, lowestSplitSize, highestSplitSize);
    return (nearest < 10 ? "/S0" : "/S") + std::to_string(nearest);
}

// A command word as it would be typed first: one of the exact words, or /S and its size.
bool isCommandWordForm(std::string_view word)
{
    const std::string upper = upperCased(word);
    for (const CommandWord& entry : commandWords) {
        if (entry.match == WordMatch::exact && upper == entry.word) {
            return true;
        }
    }
    return upper.starts_with("/S") && allDigits(std::string_view(upper).substr(2));
}

// What a word like an option most likely meant: a command word typed with dashes (-c, --S8), one
// of the long options typed with one dash, in part or misspelt (-json, --ver, --jsno); empty when
// nothing is near.
std::string nearestFormOfOption(std::string_view word)
{
    const std::string_view bare =
        word.substr(word.find_first_not_of('-') == std::string_view::npos ? word.size() : word.find_first_not_of('-'));
    const std::string upper = upperCased(bare);
    if (isCommandWordForm("/" + upper) && !upper.starts_with("S")) {
        return "/" + upper;
    }
    if (upper.starts_with("S") && (upper.size() == 1 || allDigits(std::string_view(upper).substr(1)))) {
        return nearestSplitWord(std::string_view(upper).substr(1));
    }
    const std::string lower = lowerCased(bare);
    if (lower.empty()) {
        return {};
    }
    const LongOptionRow* prefixOf = nullptr;
    std::size_t prefixCount = 0;
    const LongOptionRow* nearest = nullptr;
    std::size_t nearestDistance = nearestOptionDistance + 1;
    for (const LongOptionRow& row : longOptions) {
        const std::string_view name = row.word.substr(2);
        if (name.starts_with(lower)) {
            prefixOf = &row;
            ++prefixCount;
        }
        const std::size_t distance = editDistance(lower, name);
        if (distance < nearestDistance) {
            nearest = &row;
            nearestDistance = distance;
        }
    }
    if (prefixCount == 1) {
        return std::string(prefixOf->word);
    }
    // One or two letters off only counts for a word long enough not to be near everything.
    if (nearest != nullptr && lower.size() > nearestDistance) {
        return std::string(nearest->word);
    }
    return {};
}

std::string explainOptionSlip(std::span<const std::string> words, std::size_t at)
{
    const std::string& word = words[at];
    const std::string nearest = nearestFormOfOption(word);
    if (!nearest.empty()) {
        return word + ": not understood; did you mean " + nearest + "?";
    }
    std::vector<std::string> corrected(words.begin(), words.end());
    corrected.insert(corrected.begin() + static_cast<std::ptrdiff_t>(at), std::string(endOfOptions));
    return word + ": not an option of ctlx; a name that starts with \"-\" goes after \"--\": did you mean ctlx " +
           joinedWords(corrected) + "?";
}

std::string explainMisplacedWord(std::span<const std::string> words, std::size_t at, std::string_view what)
{
    std::vector<std::string> corrected(words.begin(), words.end());
    std::rotate(corrected.begin(), corrected.begin() + static_cast<std::ptrdiff_t>(at),
                corrected.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    return words[at] + ": " + std::string(what) + " comes first; did you mean ctlx " + joinedWords(corrected) + "?";
}

// The form a command takes, its names as placeholders.
std::string formOf(const CommandWord& entry, std::string_view typedWord)
{
    return "ctlx " + std::string(typedWord) + (entry.names == 1 ? " SOURCE" : " SOURCE TARGET");
}

std::string explainSplitSize(std::string_view typedWord)
{
    const std::string upper = upperCased(typedWord);
    const std::string_view size = std::string_view(upper).substr(upper.find("/S") + 2);
    if (size.empty() || !(size[0] == '+' || size[0] == '-' || (size[0] >= '0' && size[0] <= '9'))) {
        return std::string(typedWord) +
               ": the part size is missing; did you mean a size from /S01 to /S99 Mbit, as /S04?";
    }
    return std::string(typedWord) + ": the part size is outside 01 to 99 Mbit; did you mean " + nearestSplitWord(size) +
           "?";
}

std::string explainNameCount(const CommandWord& entry, std::string_view typedWord, std::size_t nameCount)
{
    const std::string takes = entry.names == 1 ? "the image's name" : "a source and a target";
    if (nameCount > entry.names) {
        // Never the line cut short: the names past the last are likely a wildcard the shell expanded,
        // and the second of them another image that the command would write over.
        return std::string(typedWord) + " takes " + takes + ", not " + std::to_string(nameCount) +
               " names (a wildcard the shell expanded?): " + formOf(entry, typedWord);
    }
    return std::string(typedWord) + " takes " + takes + ": " + formOf(entry, typedWord);
}

std::string explainWithoutCommand(std::span<const std::string> names, bool optionsEnded)
{
    const std::string& first = names[0];
    if (!optionsEnded && first.starts_with("/")) {
        return first + ": not a command word; the command words are /C, /F, /J, /Sxx, /N and /M";
    }
    if (names.size() == 2) {
        return joinedWords(names) + ": two names and no command word; did you mean ctlx /C " + joinedWords(names) + "?";
    }
    return joinedWords(names) + ": " + std::to_string(names.size()) +
           " names and no command word; the report takes one name: ctlx SOURCE";
}

}  // namespace

int splitSizeOf(std::string_view word)
{
    std::size_t i = 2;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
        negative = word[i] == '-';
        ++i;
    }
    int value = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9' && value < 100000; ++i) {
        value = value * 10 + (word[i] - '0');
    }
    return negative ? -value : value;
}

std::optional<std::string> findEarlySlip(std::span<const std::string> words)
{
    const std::size_t optionsEnd = endOfOptionsIn(words);
    for (std::size_t at = 0; at < optionsEnd; ++at) {
        if (!looksLikeOption(words[at])) {
            continue;
        }
        // The first word may be one of the program's own options; any later one is out of place.
        if (findLongOption(words[at]) != nullptr || words[at] == shortHelp) {
            if (at == 0) {
                continue;
            }
            return explainMisplacedWord(words.first(optionsEnd), at, "the option");
        }
        return explainOptionSlip(words, at);
    }
    if (optionsEnd == 0 || findCommandWord(upperCased(words[0]), words.size() - 1) != nullptr ||
        upperCased(words[0]).find("/S") != std::string::npos || words[0] == "/?") {
        return std::nullopt;
    }
    for (std::size_t at = 1; at < optionsEnd; ++at) {
        if (isCommandWordForm(words[at])) {
            return explainMisplacedWord(words.first(optionsEnd), at, "the command word");
        }
    }
    return std::nullopt;
}

std::string explainNotUnderstood(std::span<const std::string> words)
{
    if (std::optional<std::string> slip = findEarlySlip(words)) {
        return *slip;
    }
    const std::size_t optionsEnd = endOfOptionsIn(words);
    std::vector<std::string> names(words.begin(), words.end());
    if (optionsEnd < names.size()) {
        names.erase(names.begin() + static_cast<std::ptrdiff_t>(optionsEnd));
    }
    if (names.empty()) {
        return "nothing to do: ctlx SOURCE, or see ctlx --help";
    }
    const bool optionsEnded = optionsEnd == 0;
    const std::string& first = names[0];
    if (!optionsEnded) {
        if (const LongOptionRow* option = findLongOption(first)) {
            return first + " takes " + std::string(option->operands) + ": see ctlx --help";
        }
    }
    const std::size_t nameCount = names.size() - 1;
    const std::string upper = upperCased(first);
    const CommandWord* entry = optionsEnded ? nullptr : findCommandWord(upper, nameCount);
    if (entry == nullptr && !optionsEnded && upper.find("/S") != std::string::npos) {
        entry = findCommandWord(upper, commandWords.back().names);  // /S given too few names
    }
    if (entry == nullptr) {
        return explainWithoutCommand(names, optionsEnded);
    }
    if (entry->command == Command::split && compareNameCount(*entry, nameCount) == NameCount::fits) {
        return explainSplitSize(first);
    }
    return explainNameCount(*entry, first, nameCount);
}

}  // namespace ctlx
