/*
 * Text rules for settings: white space is recognised per decoded UTF-8 character, while letter
 * case is folded for ASCII letters only, leaving other bytes untouched.
 */
#include "core/config/text.h"

#include <cstddef>

#include "core/engine/query_text.h"

namespace vemra::config_text {

std::string trim(std::string_view text) {
  std::size_t begin = std::string_view::npos;
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    if (engine::is_white_space(engine::decode_utf8(text, pos))) continue;
    if (begin == std::string_view::npos) begin = at;
    // decode_utf8 has moved `pos` past the character, so `end` lies just behind the last non-blank
    // one: "  ab " gives begin 2, end 4.
    end = pos;
  }
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, end - begin));
}

bool contains_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (engine::is_white_space(engine::decode_utf8(text, pos))) return true;
  }
  return false;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

}  // namespace vemra::config_text
