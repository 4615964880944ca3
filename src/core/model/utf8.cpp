/*
 * Steps through text with sequence_length, which measures one sequence at a time: the check stops
 * at the first bad one, the repair puts U+FFFD in its place and goes on. Repairing in place runs
 * the check first and rewrites only text that fails it.
 */
#include "core/model/utf8.h"

#include <cstddef>
#include <cstdint>

namespace vemra {
namespace {

// Length of the well-formed sequence at `i`, or 0 when it is ill-formed; `bad` then receives
// the length of the maximal ill-formed subpart (at least 1).
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need;
  // The narrowed range holds for the second byte only. ED A0 80, a surrogate, fails at k = 1 with
  // bad = 1, and its last two bytes then fail alone, which makes three U+FFFD.
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      bad = k;
      return 0;
    }
    const std::uint8_t b = byte(i + k);
    const std::uint8_t l = k == 1 ? lo : 0x80;
    const std::uint8_t h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) {
      bad = k;
      return 0;
    }
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  std::size_t bad = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = sequence_length(text, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string sanitize_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  std::size_t bad = 0;
  while (i < text.size()) {
    const std::size_t n = sequence_length(text, i, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // bad is at least 1, so the loop moves on. For E2 82 41 it is 2: one U+FFFD stands for E2
      // 82, and 41 is read next.
      i += bad;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

void sanitize_utf8_in_place(std::string& text) {
  if (!is_valid_utf8(text)) text = sanitize_utf8(text);
}

}  // namespace vemra
