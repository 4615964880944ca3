// The SSE2 bodies of the fuzzy kernel's byte-parallel steps (fuzzy_kernels_p.h).
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vemra::engine::fuzzy_kernels::sse2 {

// The places of a needle character in `chunks` loaded sixteen-byte chunks, one bit a byte.
// A small letter is found in the text with its case bit set (`lowered`): only its own capital
// becomes it that way. Other needle characters are never capitals, so they are compared as
// they are.
inline std::uint64_t places_of(char ch, const __m128i* chunk, const __m128i* lowered, std::size_t chunks) {
  const __m128i* const read = ch >= 'a' && ch <= 'z' ? lowered : chunk;
  const __m128i want = _mm_set1_epi8(ch);
  std::uint64_t bits = 0;
  for (std::size_t q = 0; q < chunks; ++q) {
    bits |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(read[q], want)))} << (16 * q);
  }
  return bits;
}

inline void scan_places(const unsigned char* text, std::size_t n, std::size_t words, std::string_view needle,
                        std::uint64_t* places) {
  const std::size_t m = needle.size();
  for (std::size_t w = 0; w < words; ++w) {
    __m128i chunk[4];
    __m128i lowered[4];
    const __m128i case_bit = _mm_set1_epi8(0x20);
    const std::size_t chunks = std::min<std::size_t>(4, (n - w * 64 + 15) / 16);
    for (std::size_t q = 0; q < chunks; ++q) {
      chunk[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + w * 64 + q * 16));
      lowered[q] = _mm_or_si128(chunk[q], case_bit);
    }
    for (std::size_t r = 0; r < m; ++r) places[r * words + w] = places_of(needle[r], chunk, lowered, chunks);
  }
  const std::uint64_t last = first_bits(n - (words - 1) * 64);
  for (std::size_t r = 0; r < m; ++r) places[r * words + words - 1] &= last;
}

template <std::size_t Chunks>
bool scan_one_word_in(const unsigned char* text, std::size_t n, std::string_view needle, std::uint64_t* places) {
  __m128i chunk[Chunks];
  __m128i lowered[Chunks];
  for (std::size_t q = 0; q < Chunks; ++q) {
    chunk[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + q * 16));
    lowered[q] = _mm_or_si128(chunk[q], _mm_set1_epi8(0x20));
  }
  std::uint64_t after = first_bits(n);
  for (std::size_t r = 0; r < needle.size(); ++r) {
    const std::uint64_t bits = places_of(needle[r], chunk, lowered, Chunks) & after;
    if (bits == 0) return false;
    places[r] = bits;
    after &= (~std::uint64_t{0} << std::countr_zero(bits)) << 1;
  }
  return true;
}

// Unrolled per number of sixteen-byte loads. Kept out of line: inlined into the scorer, it makes
// the scorer's own loop slower.
[[gnu::noinline]] inline bool scan_one_word(const unsigned char* text, std::size_t n, std::string_view needle, std::uint64_t* places) {
  switch ((n + 15) / 16) {
    case 1: return scan_one_word_in<1>(text, n, needle, places);
    case 2: return scan_one_word_in<2>(text, n, needle, places);
    case 3: return scan_one_word_in<3>(text, n, needle, places);
    default: return scan_one_word_in<4>(text, n, needle, places);
  }
}

// Letters and digits, capitals and digits among `Chunks` chunks of sixteen bytes, one bit a byte.
template <std::size_t Chunks>
inline void class_masks(const unsigned char* at, std::uint64_t& word, std::uint64_t& upper, std::uint64_t& digit) {
  for (std::size_t q = 0; q < Chunks; ++q) {
    // Signed compares: the bytes of 0x80 and up are below every ASCII byte.
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + q * 16));
    const __m128i lowered = _mm_or_si128(c, _mm_set1_epi8(0x20));
    const __m128i is_letter = _mm_and_si128(_mm_cmpgt_epi8(lowered, _mm_set1_epi8('a' - 1)),
                                            _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), lowered));
    const __m128i is_digit =
        _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)), _mm_cmpgt_epi8(_mm_set1_epi8('9' + 1), c));
    const auto letters = static_cast<std::uint32_t>(_mm_movemask_epi8(is_letter));
    // A letter without its case bit (bit 5, shifted into each byte's top bit) is a capital.
    const auto small = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(c, 2)));
    const auto digits = static_cast<std::uint32_t>(_mm_movemask_epi8(is_digit));
    word |= std::uint64_t{letters | digits} << (16 * q);
    digit |= std::uint64_t{digits} << (16 * q);
    upper |= std::uint64_t{letters & ~small} << (16 * q);
  }
}

// `at` is the word's first byte, `left` the text's bytes from there on.
inline void word_classes(const unsigned char* at, std::size_t left, std::uint64_t& word, std::uint64_t& upper,
                         std::uint64_t& digit) {
  switch (std::min<std::size_t>(4, (left + 15) / 16)) {
    case 1: class_masks<1>(at, word, upper, digit); break;
    case 2: class_masks<2>(at, word, upper, digit); break;
    case 3: class_masks<3>(at, word, upper, digit); break;
    default: class_masks<4>(at, word, upper, digit); break;
  }
}

}  // namespace vemra::engine::fuzzy_kernels::sse2
