// The byte-parallel steps of the ASCII fuzzy kernel (fuzzy_matcher.cpp), one body per
// architecture: SSE2 where the compiler targets it (every x86-64 build), the scalar twin
// elsewhere. Both give the same bits; fuzzy_matcher_test AsciiKernelAnswersLikeTheGeneralMatcher
// and its neighbours check the built one against the general matcher, and
// KernelsOfEveryArchitectureGiveTheSameBits checks the twins against each other.
//   scan_places     row r of `places` gets the places of needle[r] in the text's n bytes,
//                   capitals read as small letters
//   scan_one_word   the same for a text of at most 64 bytes, row r keeping only the places after
//                   the earliest place of the row before; false as soon as a row has none
//   word_classes    the letters and digits, capitals and digits of one 64-byte word of a text,
//                   one bit a byte
// The text is read sixteen bytes at a time up to its last sixteen: whatever follows it there is
// read too but never placed (bits at n and after mean nothing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vemra::engine::fuzzy_kernels {

// The bits of a word's first `n` places (all when n >= 64).
inline std::uint64_t first_bits(std::size_t n) { return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; }

}  // namespace vemra::engine::fuzzy_kernels

#include "core/engine/fuzzy_kernels_scalar_p.h"
#if defined(__SSE2__)
#include "core/engine/fuzzy_kernels_sse2_p.h"
#endif

namespace vemra::engine::fuzzy_kernels {
#if defined(__SSE2__)
using sse2::scan_one_word;
using sse2::scan_places;
using sse2::word_classes;
#else
using scalar::scan_one_word;
using scalar::scan_places;
using scalar::word_classes;
#endif
}  // namespace vemra::engine::fuzzy_kernels
