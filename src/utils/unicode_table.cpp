// The generated Unicode tables, and the interface answering from them where there is no ICU.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "utils/unicode.h"

namespace vemra::unicode {
namespace {

struct LowerRun {
  std::uint32_t first;
  std::uint16_t count;
  std::uint8_t stride;
  std::int32_t delta;
};

struct FullLower {
  std::uint32_t c;
  std::uint8_t length;
  std::uint32_t chars[kMaxLowerLength];
};

#include "utils/unicode_data.inc"

constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

unsigned flags_of(char32_t c) {
  if (c > kMaxCodePoint) return 0;
  // The last run that starts at or before c; the first run starts at 0.
  const std::uint32_t key = static_cast<std::uint32_t>(c) << 3 | 7u;
  const auto* it = std::upper_bound(std::begin(kPropertyRuns), std::end(kPropertyRuns), key);
  return *(it - 1) & 7u;
}

unsigned category_of(char32_t c) { return flags_of(c) >> 1; }

}  // namespace

namespace table {

const char* unicode_version() { return kUnicodeVersion; }

bool is_alphabetic(char32_t c) { return (flags_of(c) & 1u) != 0; }
bool is_lowercase_letter(char32_t c) { return category_of(c) == 1; }
bool is_uppercase_letter(char32_t c) { return category_of(c) == 2; }
bool is_numeric(char32_t c) { return category_of(c) == 3; }

char32_t simple_lower(char32_t c) {
  const auto* it = std::upper_bound(std::begin(kLowerRuns), std::end(kLowerRuns), static_cast<std::uint32_t>(c),
                                    [](std::uint32_t v, const LowerRun& run) { return v < run.first; });
  if (it == std::begin(kLowerRuns)) return c;
  const LowerRun& run = *(it - 1);
  const std::uint32_t offset = static_cast<std::uint32_t>(c) - run.first;
  if (offset % run.stride != 0 || offset / run.stride >= run.count) return c;
  return static_cast<char32_t>(static_cast<std::int64_t>(c) + run.delta);
}

Lowered full_lower(char32_t c) {
  Lowered out;
  const auto* it = std::lower_bound(std::begin(kFullLower), std::end(kFullLower), static_cast<std::uint32_t>(c),
                                    [](const FullLower& f, std::uint32_t v) { return f.c < v; });
  if (it != std::end(kFullLower) && it->c == c) {
    out.length = it->length;
    std::copy_n(it->chars, it->length, out.chars);
    return out;
  }
  out.chars[0] = simple_lower(c);
  out.length = 1;
  return out;
}

char32_t ascii_decomposition_base(char32_t c) {
  if (c > kMaxCodePoint) return 0;
  const std::uint32_t key = static_cast<std::uint32_t>(c) << 7;
  const auto* it = std::lower_bound(std::begin(kAsciiBases), std::end(kAsciiBases), key);
  if (it == std::end(kAsciiBases) || (*it >> 7) != c) return 0;
  return static_cast<char32_t>(*it & 0x7Fu);
}

}  // namespace table

#if defined(_WIN32)
Lowered full_lower(char32_t c) { return table::full_lower(c); }
char32_t simple_lower(char32_t c) { return table::simple_lower(c); }
bool is_alphabetic(char32_t c) { return table::is_alphabetic(c); }
bool is_numeric(char32_t c) { return table::is_numeric(c); }
bool is_lowercase_letter(char32_t c) { return table::is_lowercase_letter(c); }
bool is_uppercase_letter(char32_t c) { return table::is_uppercase_letter(c); }
char32_t ascii_decomposition_base(char32_t c) { return table::ascii_decomposition_base(c); }
#endif

}  // namespace vemra::unicode
