// The one canonical form in which queries, aliases, keywords and history keys are compared,
// and the small Unicode character tests that matching needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vemra::engine {

// Decodes one UTF-8 scalar at `pos` and advances it; malformed bytes read as U+FFFD, one byte each.
char32_t decode_utf8(std::string_view text, std::size_t& pos);
// The same with ASCII decoded inline: most texts are ASCII, and this runs for every character
// of every text that is normalised or matched.
inline char32_t next_char(std::string_view text, std::size_t& pos) {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) {
    ++pos;
    return b;
  }
  return decode_utf8(text, pos);
}
// Decodes the scalar that ends just before `end` (which must be > 0).
char32_t decode_utf8_before(std::string_view text, std::size_t end);
void append_utf8(std::string& out, char32_t c);

// Unicode White_Space.
inline bool is_white_space(char32_t c) {
  if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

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
