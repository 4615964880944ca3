// The scalar bodies of the fuzzy kernel's byte-parallel steps (fuzzy_kernels_p.h), for targets
// without SSE2: one byte at a time, the same bits.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "utils/text.h"

namespace vemra::engine::fuzzy_kernels::scalar {

// Row r starts at places[r * words], so `places` needs needle.size() * words entries. Only the
// text is lowered here: a capital in the needle matches nothing.
inline void scan_places(const unsigned char* text, std::size_t n, std::size_t words, std::string_view needle,
                        std::uint64_t* places) {
  const std::size_t m = needle.size();
  for (std::size_t w = 0; w < words; ++w) {
    for (std::size_t r = 0; r < m; ++r) places[r * words + w] = 0;
    for (std::size_t j = w * 64; j < std::min(n, w * 64 + 64); ++j) {
      const char lowered = ascii_lower(static_cast<char>(text[j]));
      for (std::size_t r = 0; r < m; ++r) {
        if (needle[r] == lowered) places[r * words + w] |= std::uint64_t{1} << (j % 64);
      }
    }
  }
  // With n = 70 and words = 2, the last word keeps 70 - 64 = 6 bits, mask 0x3F. `words` must be at
  // least 1.
  const std::uint64_t last = first_bits(n - (words - 1) * 64);
  for (std::size_t r = 0; r < m; ++r) places[r * words + words - 1] &= last;
}

inline bool scan_one_word(const unsigned char* text, std::size_t n, std::string_view needle, std::uint64_t* places) {
  scan_places(text, n, 1, needle, places);
  std::uint64_t after = ~std::uint64_t{0};
  for (std::size_t r = 0; r < needle.size(); ++r) {
    const std::uint64_t bits = places[r] & after;
    // Rows from r on still hold unnarrowed places here, so they are no use after false.
    if (bits == 0) return false;
    places[r] = bits;
    // Earliest place 5 clears bits 0 to 5. Shifting twice keeps place 63 defined, where one shift
    // by 64 would not be.
    after &= (~std::uint64_t{0} << std::countr_zero(bits)) << 1;
  }
  return true;
}

// `at` is the word's first byte, `left` the text's bytes from there on.
inline void word_classes(const unsigned char* at, std::size_t left, std::uint64_t& word, std::uint64_t& upper,
                         std::uint64_t& digit) {
  // Bits are only ORed in, so the caller passes zeroed masks.
  for (std::size_t j = 0; j < std::min<std::size_t>(left, 64); ++j) {
    const std::uint64_t bit = std::uint64_t{1} << j;
    const char c = static_cast<char>(at[j]);
    const char lowered = ascii_lower(c);
    // Digits and capitals set `word` too, letting scan_classes get small letters by subtraction.
    if ((c >= '0' && c <= '9') || (lowered >= 'a' && lowered <= 'z')) word |= bit;
    if (c >= '0' && c <= '9') digit |= bit;
    if (c >= 'A' && c <= 'Z') upper |= bit;
  }
}

}  // namespace vemra::engine::fuzzy_kernels::scalar
