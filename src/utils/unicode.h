// The Unicode character data that matching and keys need, behind one interface: ICU answers on
// Linux; on Windows, where there is no ICU, tables generated from ICU's data answer the same.
// tools/unicode_tables writes the tables; a test proves them equal to ICU for every code point.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vemra {

// Full Unicode lower-casing of a text in the root locale: full mappings (U+0130 becomes "i" +
// U+0307) and the final-sigma rule (a capital sigma that ends a word becomes U+03C2); invalid
// bytes become U+FFFD. The one lower-casing of keys, sort keys and cache keys.
std::string unicode_lower(std::string_view text);

}  // namespace vemra

namespace vemra::unicode {

// Longest full lower-case mapping of one character, in code points.
inline constexpr std::size_t kMaxLowerLength = 3;

struct Lowered {
  char32_t chars[kMaxLowerLength] = {};
  std::size_t length = 0;
};

// Full lower-case mapping of one character in isolation (root locale, no context rules).
Lowered full_lower(char32_t c);
// Simple (one character) lower-case mapping.
char32_t simple_lower(char32_t c);
// Property Alphabetic.
bool is_alphabetic(char32_t c);
// General category N (Nd, Nl, No).
bool is_numeric(char32_t c);
// General category Ll.
bool is_lowercase_letter(char32_t c);
// General category Lu.
bool is_uppercase_letter(char32_t c);
// The first character of the canonical decomposition when it is ASCII, else 0.
char32_t ascii_decomposition_base(char32_t c);

// The same answers from the generated tables, on every platform (so Linux can check them).
namespace table {
Lowered full_lower(char32_t c);
char32_t simple_lower(char32_t c);
bool is_alphabetic(char32_t c);
bool is_numeric(char32_t c);
bool is_lowercase_letter(char32_t c);
bool is_uppercase_letter(char32_t c);
char32_t ascii_decomposition_base(char32_t c);
// The Unicode version of the data the tables were generated from.
const char* unicode_version();
}  // namespace table

}  // namespace vemra::unicode
