// The one canonical form in which queries, aliases, keywords and history keys are compared,
// and the small Unicode character tests that matching needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/text.h"  // decode_utf8, next_char, is_white_space

namespace vemra::engine {

bool is_cjk(char32_t c);

// Unicode Alphabetic or Numeric (Nd, Nl, No).
bool is_alphanumeric(char32_t c);

// Text with full-width ASCII folded, every character in its full lower-case mapping, and white
// space trimmed and collapsed to single blanks. Idempotent.
std::string normalize_query(std::string_view text);
void normalize_query_into(std::string_view text, std::string& out);

std::size_t count_cjk_chars(std::string_view text);
std::size_t count_chars(std::string_view text);
// Non-empty and only ASCII digits.
bool is_all_digits(std::string_view text);
// 1000 minus the number of characters, never below 1.
std::int32_t length_score(std::string_view text);
// The same for a text of `chars` characters.
inline std::int32_t length_score_of(std::size_t chars) {
  constexpr std::size_t kTop = 1000;
  return chars >= kTop - 1 ? 1 : static_cast<std::int32_t>(kTop - chars);
}

// The first eight bytes as a big-endian number, zero-padded: when two prefixes differ they
// order the texts as a byte-wise comparison does.
std::uint64_t order_prefix(std::string_view text);

// Calls f(word) for each non-empty piece between white space.
template <class F>
void for_each_word(std::string_view text, F&& f) {
  std::size_t pos = 0;
  std::size_t start = std::string_view::npos;
  while (pos < text.size()) {
    std::size_t at = pos;
    char32_t c = decode_utf8(text, pos);
    if (is_white_space(c)) {
      if (start != std::string_view::npos) f(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) f(text.substr(start));
}

}  // namespace vemra::engine
