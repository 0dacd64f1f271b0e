// The text form of the dump lists: its tokens and its nested blocks, read in one pass over the
// text. Apart from the XML form, with which it shares only the fields of a rom and the names of a
// game's block (dump_lists.cpp).
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "catalog/catalog.h"
#include "catalog/catalog_internal.h"

namespace ctlx {
namespace {

// clrmamepro text: blocks of `word ( key value ... )`, values bare or in double quotes, a rom a
// block of its own inside a game.
struct TextToken {
    enum class Kind { open, close, word, end } kind = Kind::end;
    std::string_view text;
    int line = 1;
};

class TextTokens {
public:
    explicit TextTokens(std::string_view text) : text_(text) {}

    // The next token, or an error for a quote that does not close.
    std::optional<TextToken> next()
    {
        skipBlanks();
        TextToken token;
        token.line = line_;
        if (at_ >= text_.size()) {
            return token;
        }
        const char c = text_[at_];
        if (c == '(' || c == ')') {
            token.kind = c == '(' ? TextToken::Kind::open : TextToken::Kind::close;
            token.text = text_.substr(at_++, 1);
            return token;
        }
        token.kind = TextToken::Kind::word;
        if (c == '"') {
            const std::size_t close = text_.find('"', at_ + 1);
            const std::size_t lineEnd = text_.find('\n', at_ + 1);
            if (close == std::string_view::npos || close > lineEnd) {
                return std::nullopt;
            }
            token.text = text_.substr(at_ + 1, close - at_ - 1);
            at_ = close + 1;
            return token;
        }
        const std::size_t start = at_;
        while (at_ < text_.size() && !isBlank(text_[at_]) && text_[at_] != '(' && text_[at_] != ')') {
            ++at_;
        }
        token.text = text_.substr(start, at_ - start);
        return token;
    }
    int line() const { return line_; }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
    void skipBlanks()
    {
        for (; at_ < text_.size() && isBlank(text_[at_]); ++at_) {
            line_ += text_[at_] == '\n' ? 1 : 0;
        }
    }
    std::string_view text_;
    std::size_t at_ = 0;
    int line_ = 1;
};

Status textFailure(int line, const std::string& what)
{
    return refusal({}, "line " + std::to_string(line) + ": " + what);
}

using Pair = std::pair<std::string_view, std::string_view>;

// The inside of a block, up to its closing parenthesis: each key's value (a word), or a nested
// block handed to onBlock with its key (a block no one takes is passed over).
template <typename OnPair, typename OnBlock>
Status readBlock(TextTokens& tokens, OnPair&& onPair, OnBlock&& onBlock)
{
    for (;;) {
        const std::optional<TextToken> key = tokens.next();
        if (!key) {
            return textFailure(tokens.line(), "a quoted value does not end on its line");
        }
        if (key->kind == TextToken::Kind::close) {
            return {};
        }
        if (key->kind != TextToken::Kind::word) {
            return textFailure(key->line, key->kind == TextToken::Kind::end ? "the list ends inside a block"
                                                                            : "a block without a key");
        }
        const std::optional<TextToken> value = tokens.next();
        if (!value) {
            return textFailure(tokens.line(), "a quoted value does not end on its line");
        }
        if (value->kind == TextToken::Kind::open) {
            if (Status status = onBlock(key->text); !status) {
                return status;
            }
            continue;
        }
        if (value->kind != TextToken::Kind::word) {
            return textFailure(value->line, "the key " + std::string(key->text) + " has no value");
        }
        onPair(Pair{key->text, value->text});
    }
}

Status skipBlock(TextTokens& tokens)
{
    return readBlock(
        tokens, [](const Pair&) {}, [&tokens](std::string_view) { return skipBlock(tokens); });
}

Status readGameBlock(TextTokens& tokens, DumpGame& game)
{
    return readBlock(
        tokens,
        [&game](const Pair& pair) {
            if (pair.first == "name") {
                game.name = pair.second;
            }
        },
        [&tokens, &game](std::string_view key) {
            if (key != "rom") {
                return skipBlock(tokens);
            }
            DumpRom& rom = game.roms.emplace_back();
            return readBlock(
                tokens, [&rom](const Pair& pair) { setRomField(rom, pair.first, pair.second); },
                [&tokens](std::string_view) { return skipBlock(tokens); });
        });
}

}  // namespace

Status parseTextList(std::string_view text, DumpList& list)
{
    TextTokens tokens(text);
    for (;;) {
        const std::optional<TextToken> word = tokens.next();
        if (!word) {
            return textFailure(tokens.line(), "a quoted value does not end on its line");
        }
        if (word->kind == TextToken::Kind::end) {
            return {};
        }
        const std::optional<TextToken> open = tokens.next();
        if (word->kind != TextToken::Kind::word || !open || open->kind != TextToken::Kind::open) {
            return textFailure(word->line, "not a dump list in Logiqx XML or clrmamepro text");
        }
        const Status status =
            isGameElement(word->text) ? readGameBlock(tokens, list.games.emplace_back()) : skipBlock(tokens);
        if (!status) {
            return status;
        }
    }
}

}  // namespace ctlx
