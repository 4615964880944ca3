#include "core/engine/fuzzy_matcher.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/engine/query_text.h"
#include "utils/unicode.h"

namespace vemra::engine {
namespace {

// Folds of U+00C0..U+024F and U+1E00..U+1EFF, built once from the canonical decompositions.
struct LatinFolds {
  std::array<char32_t, 0x250 - 0xC0> basic{};
  std::array<char32_t, 0x100> extended{};

  LatinFolds() {
    auto base_of = [](char32_t c) -> char32_t {
      const char32_t lower = unicode::simple_lower(c);
      if (const char32_t base = unicode::ascii_decomposition_base(lower); base != 0) {
        return unicode::simple_lower(base);
      }
      // Letters with a stroke or bar have no decomposition but read as their base letter.
      switch (lower) {
        case 0xF8: return 'o';
        case 0x111: return 'd';
        case 0x127: return 'h';
        case 0x131: return 'i';
        case 0x142: return 'l';
        case 0x167: return 't';
        case 0x180: return 'b';
        case 0x1B6: return 'z';
        case 0x248: return 'j';
        case 0x24D: return 'r';
        case 0x24F: return 'y';
        default: return lower;
      }
    };
    for (char32_t c = 0xC0; c < 0x250; ++c) basic[c - 0xC0] = base_of(c);
    for (char32_t c = 0x1E00; c < 0x1F00; ++c) extended[c - 0x1E00] = base_of(c);
  }
};

const LatinFolds& latin_folds() {
  static const LatinFolds folds;
  return folds;
}

enum class CharClass : std::uint8_t { White, NonWord, Delimiter, Lower, Upper, Letter, Number };

CharClass class_of(char32_t c) {
  if (c < 0x80) {
    if (c >= 'a' && c <= 'z') return CharClass::Lower;
    if (c >= 'A' && c <= 'Z') return CharClass::Upper;
    if (c >= '0' && c <= '9') return CharClass::Number;
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return CharClass::White;
    if (c == '/' || c == ',' || c == ':' || c == ';' || c == '|') return CharClass::Delimiter;
    return CharClass::NonWord;
  }
  if (is_white_space(c)) return CharClass::White;
  if (unicode::is_lowercase_letter(c)) return CharClass::Lower;
  if (unicode::is_uppercase_letter(c)) return CharClass::Upper;
  if (unicode::is_numeric(c)) return CharClass::Number;
  if (unicode::is_alphabetic(c)) return CharClass::Letter;
  return CharClass::NonWord;
}

bool is_word(CharClass c) { return c >= CharClass::Lower; }

int bonus_for(CharClass prev, CharClass cur) {
  if (is_word(cur)) {
    switch (prev) {
      case CharClass::White: return FuzzyMatcher::kBoundaryWhite;
      case CharClass::Delimiter: return FuzzyMatcher::kBoundaryDelimiter;
      case CharClass::NonWord: return FuzzyMatcher::kBoundary;
      default: break;
    }
  }
  if ((prev == CharClass::Lower && cur == CharClass::Upper) ||
      (prev != CharClass::Number && cur == CharClass::Number)) {
    return FuzzyMatcher::kCamel;
  }
  if (cur == CharClass::White) return FuzzyMatcher::kBoundaryWhite;
  if (cur == CharClass::NonWord || cur == CharClass::Delimiter) return FuzzyMatcher::kNonWord;
  return 0;
}

constexpr std::int32_t kNone = INT32_MIN / 4;

// The most one needle character after the first adds to a score: its match and the largest
// bonus, directly after the character before (a gap only takes away).
constexpr std::int32_t kMaxStep =
    FuzzyMatcher::kMatch + std::max({FuzzyMatcher::kBoundaryWhite, FuzzyMatcher::kBoundaryDelimiter,
                                     FuzzyMatcher::kBoundary, FuzzyMatcher::kNonWord, FuzzyMatcher::kCamel,
                                     FuzzyMatcher::kConsecutive});
static_assert(FuzzyMatcher::kGapStart <= 0 && FuzzyMatcher::kGapExtension <= 0);
// The same when the character before is a matched letter or digit: directly after it only a
// camel bonus applies; a boundary bonus needs a gap.
constexpr std::int32_t kMaxStepAfterWord =
    FuzzyMatcher::kMatch + std::max({FuzzyMatcher::kCamel, FuzzyMatcher::kConsecutive,
                                     FuzzyMatcher::kGapStart + (kMaxStep - FuzzyMatcher::kMatch)});

// class_of and bonus_for of ASCII, looked up instead of branched on in the byte kernel.
struct AsciiTables {
  std::array<CharClass, 128> cls{};
  std::array<std::array<std::int8_t, 7>, 7> bonus{};
  AsciiTables() {
    for (char32_t c = 0; c < 128; ++c) cls[c] = class_of(c);
    for (int p = 0; p < 7; ++p) {
      for (int c = 0; c < 7; ++c) {
        bonus[p][c] = static_cast<std::int8_t>(bonus_for(static_cast<CharClass>(p), static_cast<CharClass>(c)));
      }
    }
  }
};
const AsciiTables kAscii;


constexpr std::size_t kNoPlace = SIZE_MAX;

#if defined(__SSE2__)
// The sixteen bytes of `hay` from `base`; past its end the bytes are zero and `valid` (one bit a
// byte) leaves them out.
inline __m128i load_sixteen(std::string_view hay, std::size_t base, std::uint32_t& valid) {
  const std::size_t n = hay.size();
  if (base + 16 <= n) {
    valid = 0xFFFF;
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay.data() + base));
  }
  alignas(16) char tail[16] = {};
  std::memcpy(tail, hay.data() + base, n - base);
  valid = (std::uint32_t{1} << (n - base)) - 1;
  return _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
}
#endif

// The places of each folded needle character in an ASCII text: bit j of row r (`words` words a
// row, cleared by the caller) is set when the text's byte j, its capitals read as small
// letters, is needle[r].
void find_places(std::string_view hay, std::string_view needle, std::size_t words, std::uint64_t* places) {
  const std::size_t n = hay.size();
  const std::size_t m = needle.size();
#if defined(__SSE2__)
  // Sixteen bytes at a time. A small letter is found in the text with its case bit set: only
  // its own capital becomes it that way. Other needle characters are never capitals, so they
  // are compared as they are.
  const __m128i case_bit = _mm_set1_epi8(0x20);
  for (std::size_t base = 0; base < n; base += 16) {
    std::uint32_t valid = 0;
    const __m128i chunk = load_sixteen(hay, base, valid);
    const __m128i lowered = _mm_or_si128(chunk, case_bit);
    for (std::size_t r = 0; r < m; ++r) {
      const char c = needle[r];
      const bool letter = c >= 'a' && c <= 'z';
      const __m128i same = _mm_cmpeq_epi8(letter ? lowered : chunk, _mm_set1_epi8(c));
      const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(same)) & valid;
      places[r * words + base / 64] |= std::uint64_t{bits} << (base % 64);
    }
  }
#else
  for (std::size_t j = 0; j < n; ++j) {
    const auto b = static_cast<unsigned char>(hay[j]);
    const char c = b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : static_cast<char>(b);
    for (std::size_t r = 0; r < m; ++r) {
      if (needle[r] == c) places[r * words + j / 64] |= std::uint64_t{1} << (j % 64);
    }
  }
#endif
}

// The first byte at or after `from` that is `c` (a folded character), its capitals read as small
// letters; kNoPlace when there is none.
std::size_t find_folded_byte(std::string_view hay, std::size_t from, char c) {
  const std::size_t n = hay.size();
  const bool letter = c >= 'a' && c <= 'z';
#if defined(__SSE2__)
  const __m128i want = _mm_set1_epi8(c);
  const __m128i case_bit = _mm_set1_epi8(letter ? 0x20 : 0);
  for (std::size_t base = from; base < n; base += 16) {
    std::uint32_t valid = 0;
    const __m128i chunk = load_sixteen(hay, base, valid);
    const auto bits =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(chunk, case_bit), want))) & valid;
    if (bits != 0) return base + static_cast<std::size_t>(std::countr_zero(bits));
  }
#else
  for (std::size_t j = from; j < n; ++j) {
    const char b = hay[j];
    if (b == c || (letter && b == c - 32)) return j;
  }
#endif
  return kNoPlace;
}

// The last place of a row at or before `upto`; the caller knows there is one.
std::size_t previous_place(const std::uint64_t* row, std::size_t upto) {
  std::size_t w = upto / 64;
  std::uint64_t bits = row[w] & (~std::uint64_t{0} >> (63 - upto % 64));
  while (bits == 0) bits = row[--w];
  return w * 64 + 63 - static_cast<std::size_t>(std::countl_zero(bits));
}

// Calls f(j) for every place j of a row in [lo, hi], in order.
template <class F>
void for_each_place(const std::uint64_t* row, std::size_t lo, std::size_t hi, F&& f) {
  for (std::size_t w = lo / 64; w <= hi / 64; ++w) {
    std::uint64_t bits = row[w];
    if (w == lo / 64) bits &= ~std::uint64_t{0} << (lo % 64);
    if (w == hi / 64) bits &= ~std::uint64_t{0} >> (63 - hi % 64);
    while (bits != 0) {
      f(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
      bits &= bits - 1;
    }
  }
}

}  // namespace

char32_t FuzzyMatcher::fold_other(char32_t c) {
  if (c < 0x250) {
    if (c >= 0xC0) return latin_folds().basic[c - 0xC0];
  } else if (c >= 0x1E00 && c < 0x1F00) {
    return latin_folds().extended[c - 0x1E00];
  }
  return unicode::simple_lower(c);
}

void FuzzyMatcher::fill_buffer(std::string_view utf8, std::u32string& out) {
  out.clear();
  std::size_t pos = 0;
  while (pos < utf8.size()) out.push_back(next_char(utf8, pos));
}

bool FuzzyMatcher::is_subsequence(std::string_view hay, std::u32string_view needle) {
  std::size_t i = 0;
  std::size_t pos = 0;
  char32_t want = needle.empty() ? 0 : fold(needle[0]);
  while (i < needle.size() && pos < hay.size()) {
    const char32_t c = next_char(hay, pos);
    if (fold(c) == want && ++i < needle.size()) want = fold(needle[i]);
  }
  return i == needle.size();
}

std::optional<std::uint16_t> FuzzyMatcher::fuzzy_match(std::u32string_view haystack,
                                                       std::u32string_view needle) {
  return run(haystack, needle, nullptr);
}

std::optional<std::uint16_t> FuzzyMatcher::fuzzy_indices(std::u32string_view haystack,
                                                         std::u32string_view needle,
                                                         std::vector<std::uint32_t>& indices) {
  indices.clear();
  return run(haystack, needle, &indices);
}

std::optional<std::uint16_t> FuzzyMatcher::fuzzy_match_ascii(std::string_view hay, std::string_view needle,
                                                             Capitals capitals, std::int32_t floor) {
  const bool lower = capitals == Capitals::AsSmall;
  const std::size_t m = needle.size();
  const std::size_t n = hay.size();
  if (m == 0) return std::uint16_t{0};
  if (m > n) return std::nullopt;
  auto folded = [&](std::size_t j) {
    const auto b = static_cast<unsigned char>(hay[j]);
    return b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : static_cast<char>(b);
  };

  // Each needle character can only be matched between its earliest place (the needle matched
  // as early as possible) and its latest (as late as possible): an entry outside that range
  // either stays empty or leads to no full match, so the matrix is filled only inside it.
  // Most texts do not hold the needle in order: the earliest places tell, and are found first.
  earliest_.resize(m);
  latest_.resize(m);
  std::size_t from = 0;
  for (std::size_t r = 0; r < m; ++r) {
    const std::size_t j = find_folded_byte(hay, from, needle[r]);
    if (j == kNoPlace) return std::nullopt;
    earliest_[r] = static_cast<std::uint32_t>(j);
    from = j + 1;
  }

  // One pass over the text finds the places of every needle character, one bit a place, so
  // that the steps below visit places instead of bytes.
  const std::size_t words = (n + 63) / 64;
  places_.assign(m * words, 0);
  find_places(hay, needle, words, places_.data());
  auto row_places = [&](std::size_t r) { return places_.data() + r * words; };
  std::size_t upto = n - 1;
  for (std::size_t r = m; r-- > 0;) {
    const std::size_t j = previous_place(row_places(r), upto);
    latest_[r] = static_cast<std::uint32_t>(j);
    upto = j - 1;  // never below the earliest place of the character before, so never wraps
  }
  const std::size_t first = earliest_[0];
  auto class_at = [&](std::size_t j) {
    const char c = lower ? folded(j) : hay[j];
    return kAscii.cls[static_cast<unsigned char>(c)];
  };
  auto bonus_at = [&](std::size_t j) -> std::int32_t {
    const CharClass prev = j == 0 ? CharClass::White : class_at(j - 1);
    return kAscii.bonus[static_cast<int>(prev)][static_cast<int>(class_at(j))];
  };

  // Only the places that hold the row's needle character have entries, so each row is the
  // list of those places with their scores, and the gap from an earlier entry k to place j
  // is the best of (score(k) - k * kGapExtension) so far, shifted by j: the same scores as
  // the full matrix, in time proportional to the places instead of the text.
  // A row's best entry plus the most that each further character can add bounds the score:
  // once that is below `floor`, the text is given up.
  std::int32_t row_best = kNone;
  const bool word_needle = std::all_of(needle.begin(), needle.end(), [](char c) {
    return is_word(kAscii.cls[static_cast<unsigned char>(c)]);
  });
  const std::int32_t max_step = word_needle ? kMaxStepAfterWord : kMaxStep;
  auto below_floor = [&](std::size_t r) {
    return row_best <= kNone ||
           static_cast<std::int64_t>(row_best) + static_cast<std::int64_t>(m - 1 - r) * max_step < floor;
  };
  cells_[0].clear();
  for_each_place(row_places(0), earliest_[0], latest_[0], [&](std::size_t j) {
    const std::int32_t score = kMatch + kFirstCharMultiplier * bonus_at(j);
    row_best = std::max(row_best, score);
    cells_[0].push_back({static_cast<std::uint32_t>(j), score});
  });
  if (below_floor(0)) return std::nullopt;
  for (std::size_t r = 1; r < m; ++r) {
    const std::vector<Cell>& up = cells_[(r - 1) % 2];
    std::vector<Cell>& cur = cells_[r % 2];
    cur.clear();
    row_best = kNone;
    std::size_t k = 0;            // the first entry of `up` not yet reachable by a gap
    std::int64_t best_gap = kNone;  // the best score(k) - k * kGapExtension over those before
    for_each_place(row_places(r), earliest_[r], latest_[r], [&](std::size_t j) {
      while (k < up.size() && up[k].place + 2 <= j) {
        if (up[k].score > kNone) {
          best_gap = std::max<std::int64_t>(best_gap, up[k].score - std::int64_t{up[k].place} * kGapExtension);
        }
        ++k;
      }
      std::int32_t best = kNone;
      if (j - first >= r) {
        const std::int32_t bonus = bonus_at(j);
        const std::int32_t gapped =
            best_gap > kNone
                ? static_cast<std::int32_t>(best_gap + kGapStart + (static_cast<std::int64_t>(j) - 2) * kGapExtension) +
                      kMatch + bonus
                : kNone;
        const bool diagonal = k < up.size() && up[k].place + 1 == j && up[k].score > kNone;
        const std::int32_t consecutive = diagonal ? up[k].score + kMatch + std::max(bonus, kConsecutive) : kNone;
        best = consecutive >= gapped && consecutive > kNone ? consecutive : gapped;
      }
      row_best = std::max(row_best, best);
      cur.push_back({static_cast<std::uint32_t>(j), best});
    });
    if (below_floor(r)) return std::nullopt;
  }

  std::int32_t score = kNone;
  for (const Cell& cell : cells_[(m - 1) % 2]) score = std::max(score, cell.score);
  if (score <= kNone) return std::nullopt;
  return static_cast<std::uint16_t>(std::clamp<std::int32_t>(score, 0, 65535));
}

std::optional<std::uint16_t> FuzzyMatcher::run(std::u32string_view hay, std::u32string_view needle,
                                               std::vector<std::uint32_t>* indices) {
  const std::size_t m = needle.size();
  const std::size_t n = hay.size();
  if (m == 0) return std::uint16_t{0};
  if (m > n) return std::nullopt;

  // The needle must be a subsequence; the first and last possible positions bound the matrix.
  std::size_t first = n;
  std::size_t i = 0;
  for (std::size_t j = 0; j < n && i < m; ++j) {
    if (fold(hay[j]) == fold(needle[i])) {
      if (i == 0) first = j;
      ++i;
    }
  }
  if (i < m) return std::nullopt;
  std::size_t last = n - 1;
  const char32_t tail = fold(needle[m - 1]);
  while (fold(hay[last]) != tail) --last;

  const std::size_t w = last - first + 1;
  folded_.resize(w);
  bonus_.resize(w);
  CharClass prev = first == 0 ? CharClass::White : class_of(hay[first - 1]);
  for (std::size_t j = 0; j < w; ++j) {
    char32_t c = hay[first + j];
    CharClass cls = class_of(c);
    folded_[j] = fold(c);
    bonus_[j] = bonus_for(prev, cls);
    prev = cls;
  }

  const bool keep_all = indices != nullptr;
  rows_.assign(keep_all ? m * w : 2 * w, kNone);
  if (keep_all) consec_.assign(m * w, 0);
  auto row = [&](std::size_t r) { return rows_.data() + (keep_all ? r : r % 2) * w; };

  {
    std::int32_t* cur = row(0);
    const char32_t c = fold(needle[0]);
    for (std::size_t j = 0; j < w; ++j) {
      cur[j] = folded_[j] == c ? kMatch + kFirstCharMultiplier * bonus_[j] : kNone;
    }
  }
  for (std::size_t r = 1; r < m; ++r) {
    const std::int32_t* up = row(r - 1);
    std::int32_t* cur = row(r);
    const char32_t c = fold(needle[r]);
    std::int32_t open = kNone;  // best gapped predecessor for column j (gap of one or more)
    for (std::size_t j = 0; j < w; ++j) {
      if (j >= 2 && up[j - 2] > kNone) open = std::max(open + kGapExtension, up[j - 2] + kGapStart);
      else if (open > kNone) open += kGapExtension;
      std::int32_t best = kNone;
      if (folded_[j] == c && j >= r) {
        std::int32_t gapped = open > kNone ? open + kMatch + bonus_[j] : kNone;
        std::int32_t consecutive =
            (j >= 1 && up[j - 1] > kNone) ? up[j - 1] + kMatch + std::max(bonus_[j], kConsecutive)
                                          : kNone;
        if (consecutive >= gapped && consecutive > kNone) {
          best = consecutive;
          if (keep_all) consec_[r * w + j] = 1;
        } else {
          best = gapped;
        }
      }
      cur[j] = best;
    }
  }

  const std::int32_t* final_row = row(m - 1);
  std::size_t end = 0;
  std::int32_t score = kNone;
  for (std::size_t j = 0; j < w; ++j) {
    if (final_row[j] > score) {
      score = final_row[j];
      end = j;
    }
  }
  if (score <= kNone) return std::nullopt;

  if (keep_all) {
    indices->resize(m);
    std::size_t j = end;
    for (std::size_t r = m; r-- > 0;) {
      (*indices)[r] = static_cast<std::uint32_t>(first + j);
      if (r == 0) break;
      if (consec_[r * w + j]) {
        --j;
        continue;
      }
      // Find the predecessor that produced this gapped entry.
      const std::int32_t* up = row(r - 1);
      const std::int32_t want = row(r)[j] - kMatch - bonus_[j];
      std::size_t k = j - 2;
      for (;; --k) {
        if (up[k] > kNone &&
            up[k] + kGapStart + static_cast<std::int32_t>(j - k - 2) * kGapExtension == want) {
          break;
        }
        if (k == 0) break;
      }
      j = k;
    }
  }
  return static_cast<std::uint16_t>(std::clamp<std::int32_t>(score, 0, 65535));
}

}  // namespace vemra::engine
