// platform/big5: Big5 text as the Chinese display system knows it, with the ETen extension: the
// box-drawing glyphs of F9D6 to F9FE (which glibc's "BIG5" holds) and the extension rows C6A1 to
// C8FE, circled numbers, kana and Cyrillic (which glibc's "BIG5" leaves to private use and its
// "BIG5-HKSCS" holds as ETen has them). Both directions through iconv.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ctlx {

// The first and last code of ETen's extension rows, as lead byte * 256 + trail byte.
constexpr unsigned etenRowsFirst = 0xC6A1;
constexpr unsigned etenRowsLast = 0xC8FE;

bool inEtenRows(std::uint8_t lead, std::uint8_t trail);

// The UTF-8 text of one Big5 pair; empty when the code holds no character.
std::string big5PairToUtf8(std::uint8_t lead, std::uint8_t trail);

// The Big5 bytes of one character given as UTF-8 (one byte for ASCII, else a pair); nothing when
// Big5 with the ETen extension lacks the character or the text is not exactly one character.
std::optional<std::string> utf8CharacterToBig5(std::string_view utf8);

}  // namespace ctlx
