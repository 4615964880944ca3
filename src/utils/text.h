// The small text rules every layer shares: Unicode white space, trimming, ASCII case.
// Texts are UTF-8; bytes that do not decode are never white space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/utf8.h"

namespace vemra {

// Unicode White_Space.
inline bool is_white_space(char32_t c) {
  if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Without leading and trailing Unicode white space.
std::string_view trim_view(std::string_view text);
// The same as an owned text, for callers that keep it.
inline std::string trim(std::string_view text) { return std::string(trim_view(text)); }
// Empty or only Unicode white space.
bool is_blank(std::string_view text);
bool contains_white_space(std::string_view text);

// Without leading and trailing ASCII white space (blank, tab, line breaks, vertical tab, form
// feed), for formats whose grammar knows no other.
std::string_view trim_ascii_space(std::string_view text);

// Every byte below 0x80.
inline bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
// The value of an ASCII hex digit (0-9, a-f, A-F), or -1 for any other byte.
inline int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Each byte as two lower-case hex digits.
std::string hex_of_bytes(std::string_view bytes);
// The low `digits` hex digits of `value` in lower case, leading zeros kept.
std::string hex_of_value(std::uint64_t value, std::size_t digits);
// Every "%" followed by two hex digits replaced by the byte they give; other bytes kept.
std::string percent_decode(std::string_view text);

// Without allocating: callers compare many texts.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);
bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix);

}  // namespace vemra
