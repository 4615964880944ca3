#include "core/engine/fuzzy_matcher.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>

#include "core/engine/fuzzy_kernels_p.h"
#include "core/engine/query_text.h"
#include "utils/text.h"
#include "utils/unicode.h"

namespace vemra::engine {
namespace {

using fuzzy_kernels::scan_one_word;
using fuzzy_kernels::scan_places;
using fuzzy_kernels::word_classes;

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
// The byte kernel's answer of none (its scores are never below 0).
constexpr std::int32_t kNoScore = -1;

static_assert(FuzzyMatcher::kBoundaryWhite >= FuzzyMatcher::kBoundaryDelimiter &&
              FuzzyMatcher::kBoundaryWhite >= FuzzyMatcher::kBoundary && FuzzyMatcher::kBoundaryWhite >= FuzzyMatcher::kNonWord &&
              FuzzyMatcher::kBoundaryWhite >= FuzzyMatcher::kCamel && FuzzyMatcher::kCamel > 0);

// A folded character's bit in a Shape: letters and digits each their own, the rest hashed.
unsigned shape_bit_index(char32_t folded) {
  if (folded >= 'a' && folded <= 'z') return folded - 'a';
  if (folded >= '0' && folded <= '9') return 26 + (folded - '0');
  return 36 + (static_cast<std::uint32_t>(folded) * 0x9E3779B1u >> 16) % 28;
}
std::uint64_t shape_char(char32_t folded) { return std::uint64_t{1} << shape_bit_index(folded); }
std::uint64_t shape_pair(char32_t before, char32_t folded) {
  const std::uint64_t key = std::uint64_t{shape_bit_index(before)} << 8 | shape_bit_index(folded);
  return std::uint64_t{1} << ((key * 0x9E3779B97F4A7C15u) >> 58);
}
std::uint64_t shape_three(char32_t first, char32_t second, char32_t folded) {
  const std::uint64_t key = std::uint64_t{shape_bit_index(first)} << 16 | std::uint64_t{shape_bit_index(second)} << 8 |
                            shape_bit_index(folded);
  return std::uint64_t{1} << ((key * 0xC2B2AE3D27D4EB4Fu) >> 58);
}

// The byte kernel reads a text as one byte a character: ASCII as it is, and any other
// character as a byte of 0x80 and up that stands for its class (kClassByte + the class) and
// matches no needle character, or as the ASCII letter it folds to. The same bytes pad a text
// to whole words of 64, so that it is read sixteen bytes at a time without a test for its end.
constexpr unsigned char kClassByte = 0x80;
constexpr unsigned char kPadding = kClassByte + static_cast<unsigned char>(CharClass::NonWord);
// A character whose class is looked up only when a place follows it (the lookup is slow and
// most texts are given up before).
constexpr unsigned char kClassLater = kClassByte + 7;

// class_of and bonus_for of the kernel's bytes, looked up instead of branched on.
struct ByteTables {
  std::array<CharClass, 256> cls{};
  std::array<std::array<std::int8_t, 7>, 7> bonus{};
  ByteTables() {
    for (char32_t c = 0; c < 128; ++c) cls[c] = class_of(c);
    for (int c = 128; c < 256; ++c) cls[c] = c - kClassByte < 7 ? static_cast<CharClass>(c - kClassByte) : CharClass::NonWord;
    for (int p = 0; p < 7; ++p) {
      for (int c = 0; c < 7; ++c) {
        bonus[p][c] = static_cast<std::int8_t>(bonus_for(static_cast<CharClass>(p), static_cast<CharClass>(c)));
      }
    }
  }
};
const ByteTables kBytes;

// What a matched character can earn, for bounding a text's score before it is scored: a
// boundary bonus (after a non-word character or at the start) or a non-word character's own is
// at most kHighBonus, a camel hump's is kCamel, any other place earns none.
constexpr std::int32_t kHighBonus = std::max({FuzzyMatcher::kBoundaryWhite, FuzzyMatcher::kBoundaryDelimiter,
                                              FuzzyMatcher::kBoundary, FuzzyMatcher::kNonWord});
static_assert(FuzzyMatcher::kGapStart <= 0 && FuzzyMatcher::kGapExtension <= 0);
// The most the first needle character scores with a bonus of `bonus`, and a later one directly
// after the character before (`consecutive`) or after a gap, which takes kGapStart at least.
constexpr std::int32_t first_step(std::int32_t bonus) {
  return FuzzyMatcher::kMatch + FuzzyMatcher::kFirstCharMultiplier * bonus;
}
constexpr std::int32_t later_step(std::int32_t bonus, bool consecutive) {
  return FuzzyMatcher::kMatch +
         (consecutive ? std::max(bonus, FuzzyMatcher::kConsecutive) : bonus + FuzzyMatcher::kGapStart);
}

// Where the byte kernel works: the padded text, the rows of places (one per needle character,
// then the three class rows), the bound of what the rows after each row can add, and two rows of
// entries (a place of the row's needle character and the best score of the needle up to it
// ending there). A short text and needle take a frame on the stack, of `W` words a row; any other the
// matcher's buffers.
constexpr std::size_t kShortNeedle = 16;

template <std::size_t W>
struct StackFrame {
  alignas(16) unsigned char bytes[64 * W];
  std::uint64_t places[(kShortNeedle + 3) * W];
  std::int32_t rest[kShortNeedle];
  std::uint32_t place[2][64 * W];
  std::int32_t score[2][64 * W];
  static constexpr std::size_t words(std::size_t) { return W; }
};

struct HeapFrame {
  unsigned char* bytes;
  std::uint64_t* places;
  std::int32_t* rest;
  std::uint32_t* place[2];
  std::int32_t* score[2];
  std::size_t words_;
  std::size_t words(std::size_t) const { return words_; }
};

// The first place of a row at or after `from`; kNoPlace when there is none.
constexpr std::size_t kNoPlace = SIZE_MAX;
inline std::size_t next_place(const std::uint64_t* row, std::size_t words, std::size_t from) {
  for (std::size_t w = from / 64; w < words; ++w) {
    std::uint64_t bits = row[w];
    if (w == from / 64) bits &= ~std::uint64_t{0} << (from % 64);
    if (bits != 0) return w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
  }
  return kNoPlace;
}

// The last place of a row at or before `upto`; the caller knows there is one.
inline std::size_t previous_place(const std::uint64_t* row, std::size_t upto) {
  std::size_t w = upto / 64;
  std::uint64_t bits = row[w] & (~std::uint64_t{0} >> (63 - upto % 64));
  while (bits == 0) bits = row[--w];
  return w * 64 + 63 - static_cast<std::size_t>(std::countl_zero(bits));
}

// The class rows of the text's n bytes, one bit a byte: `high` gets the places where a matched
// character earns at most kHighBonus (after a non-word character or at the text's start, or a
// non-word character itself), `camel` those where it earns kCamel (a capital after a small
// letter, a digit after a letter; with `small`, capitals are small letters) and `after_word`
// those right after a letter or digit. Bits at n and after mean nothing.
void scan_classes(const unsigned char* text, std::size_t n, std::size_t words, bool small, std::uint64_t* high,
                  std::uint64_t* camel, std::uint64_t* after_word) {
  std::uint64_t word_before = 0;  // bit 63 of the word before, carried into bit 0
  std::uint64_t lower_before = 0;
  std::uint64_t digit_before = 0;
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t word = 0;   // letters and digits
    std::uint64_t upper = 0;  // capitals
    std::uint64_t digit = 0;
    word_classes(text + w * 64, n - w * 64, word, upper, digit);
    // The bits of a byte read after the text mean nothing, and never reach a bit of the text's
    // own: a byte's class bits read only it and the byte before.
    // A byte of 0x80 and up reads as a non-word character here, so a character after it is
    // bounded by kHighBonus: never less than it earns.
    if (small) upper = 0;
    const std::uint64_t lower = word & ~upper & ~digit;
    const std::uint64_t prev_word = (word << 1) | word_before;
    const std::uint64_t prev_lower = (lower << 1) | lower_before;
    const std::uint64_t prev_digit = (digit << 1) | digit_before;
    high[w] = ~word | ~prev_word;
    camel[w] = word & prev_word & ((upper & prev_lower) | (digit & ~prev_digit));
    after_word[w] = prev_word;
    word_before = word >> 63;
    lower_before = lower >> 63;
    digit_before = digit >> 63;
  }
}

// Each needle character can only be matched between its earliest place (the needle matched as
// early as possible) and its latest (as late as possible): an entry outside that range either
// stays empty or leads to no full match, so each of the m rows keeps only the places inside it.
// False when some character has no earliest place: the needle is not a subsequence of the text.
bool keep_possible_places(std::uint64_t* places, std::size_t words, std::size_t n, std::size_t m) {
  auto row = [&](std::size_t r) { return places + r * words; };
  std::size_t from = 0;
  for (std::size_t r = 0; r < m; ++r) {
    const std::size_t j = next_place(row(r), words, from);
    if (j == kNoPlace) return false;
    for (std::size_t w = 0; w < j / 64; ++w) row(r)[w] = 0;
    row(r)[j / 64] &= ~std::uint64_t{0} << (j % 64);
    from = j + 1;
  }
  std::size_t upto = n - 1;
  for (std::size_t r = m; r-- > 0;) {
    const std::size_t j = previous_place(row(r), upto);
    row(r)[j / 64] &= ~std::uint64_t{0} >> (63 - j % 64);
    for (std::size_t w = j / 64 + 1; w < words; ++w) row(r)[w] = 0;
    upto = j - 1;  // never below the earliest place of the character before, so never wraps
  }
  return true;
}

// The score of the needle in the frame's padded text of n bytes, as FuzzyMatcher::run scores
// the characters those bytes stand for; with a floor above 0, possibly none for a score below it.
// `code_points`: the characters of the bytes that are kClassLater. With `found`, where the text
// holds the needle whole comes first: when it does, there is no score.
template <class Frame>
std::int32_t score_bytes(Frame& f, const unsigned char* text, std::size_t n, std::string_view needle,
                                         bool small, std::int32_t floor, const char32_t* code_points,
                                         FuzzyMatcher::Found* found) {
  const std::size_t m = needle.size();
  const std::size_t words = f.words(n);
  std::uint64_t* const places = f.places;
  std::uint64_t* const high = places + m * words;
  std::uint64_t* const camel = high + words;
  std::uint64_t* const after_word = camel + words;
  auto row = [&](std::size_t r) { return places + r * words; };
  // A clamped score of 0 may still reach a floor of 0 or below, so only a floor above 0 gives
  // texts up.
  const bool bounded = floor > 0;

  // Only the places between each character's earliest and latest place (keep_possible_places),
  // found in one word with a few bit operations. Most texts are no subsequence and end here,
  // before their classes are read; a text that holds the needle whole keeps every place of it.
  if (words == 1) {
    if (!scan_one_word(text, n, needle, places)) return kNoScore;
    std::uint64_t before = ~std::uint64_t{0};
    for (std::size_t r = m; r-- > 0;) {
      const std::uint64_t bits = places[r] & before;
      before = (std::uint64_t{1} << (63 - std::countl_zero(bits))) - 1;
      places[r] = bits;
    }
  } else {
    scan_places(text, n, words, needle, places);
    if (!keep_possible_places(places, words, n, m)) return kNoScore;
  }

  bool classes_read = false;
  auto read_classes = [&] {
    if (!classes_read) scan_classes(text, n, words, small, high, camel, after_word);
    classes_read = true;
  };
  if (found != nullptr) {
    // The needle starts at j when needle[r] is at j + r for every r.
    for (std::size_t w = 0; w < words; ++w) {
      std::uint64_t starts = ~std::uint64_t{0};
      if (words == 1) {
        for (std::size_t r = 0; r < m; ++r) starts &= places[r] >> r;  // m <= n <= 64
      }
      for (std::size_t r = 0; words > 1 && r < m && starts != 0; ++r) {
        const std::size_t at = w + r / 64;
        const unsigned bit = r % 64;
        const std::uint64_t lo = at < words ? row(r)[at] : 0;
        const std::uint64_t hi = at + 1 < words ? row(r)[at + 1] : 0;
        starts &= bit == 0 ? lo : (lo >> bit) | (hi << (64 - bit));
      }
      if (starts == 0) continue;
      if (w == 0 && (starts & 1) != 0) {
        *found = FuzzyMatcher::Found::AtStart;
        return kNoScore;
      }
      read_classes();
      if ((starts & ~after_word[w]) != 0) {
        *found = FuzzyMatcher::Found::AtWordStart;
        return kNoScore;
      }
      *found = FuzzyMatcher::Found::Inside;
    }
    if (*found != FuzzyMatcher::Found::Nowhere) return kNoScore;
  }

  // With a floor, the most each row can add bounds the score before anything is scored: its
  // best place by bonus level and by whether the character before can sit right before it.
  // rest[r] is the most the rows after r can add.
  std::int32_t* const rest = f.rest;
  if (bounded) {
    read_classes();
    std::int32_t sum = 0;
    std::int32_t first = 0;
    for (std::size_t r = m; r-- > 0;) {
      std::int32_t best = 0;
      for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t bits = row(r)[w];
        if (bits == 0) continue;
        // The best bonus level among some of the row's places.
        auto most_bonus = [&](std::uint64_t set) {
          return (set & high[w]) != 0 ? kHighBonus : (set & camel[w]) != 0 ? FuzzyMatcher::kCamel : 0;
        };
        if (r == 0) {
          best = std::max(best, first_step(most_bonus(bits)));
          continue;
        }
        const std::uint64_t* up = row(r - 1);
        const std::uint64_t after = (up[w] << 1) | (w > 0 ? up[w - 1] >> 63 : 0);
        if ((bits & after) != 0) best = std::max(best, later_step(most_bonus(bits & after), true));
        if ((bits & ~after) != 0) best = std::max(best, later_step(most_bonus(bits & ~after), false));
      }
      if (r == 0) {
        first = best;
      } else {
        rest[r] = sum;
        sum += best;
      }
    }
    rest[0] = sum;
    if (first + sum < floor) return kNoScore;
  }
  // An entry that cannot reach the floor even with the most the rows after it can add leads to
  // no answer at or above it, so it is left out; an entry on the best alignment never is, so a
  // score that reaches the floor comes out exact.
  auto keep = [&](std::size_t r, std::int32_t score) {
    return score > kNone && (!bounded || score + rest[r] >= floor);
  };
  auto class_at = [&](std::size_t j) {
    const unsigned char c = text[j];
    return kBytes.cls[small && c >= 'A' && c <= 'Z' ? c + 32 : c];
  };
  auto bonus_at = [&](std::size_t j) -> std::int32_t {
    const CharClass prev = j == 0 ? CharClass::White : class_at(j - 1);
    return kBytes.bonus[static_cast<int>(prev)][static_cast<int>(class_at(j))];
  };
  auto for_each_place = [&](std::size_t r, auto&& visit) {
    for (std::size_t w = 0; w < words; ++w) {
      for (std::uint64_t bits = row(r)[w]; bits != 0; bits &= bits - 1) {
        visit(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
      }
    }
  };

  if (code_points != nullptr) {
    for (std::size_t r = 0; r < m; ++r) {
      for_each_place(r, [&](std::size_t j) {
        // Texts with late classes are always copied: `text` is the frame's bytes.
        if (j > 0 && text[j - 1] == kClassLater) {
          f.bytes[j - 1] = static_cast<unsigned char>(kClassByte + static_cast<unsigned char>(class_of(code_points[j - 1])));
        }
      });
    }
  }

  // Only the places that hold the row's needle character have entries, so each row is the
  // list of those places with their scores, and the gap from an earlier entry k to place j
  // is the best of (score(k) - k * kGapExtension) so far, shifted by j: the same scores as
  // the full matrix, in time proportional to the places instead of the text.
  std::size_t counts[2] = {0, 0};
  for_each_place(0, [&](std::size_t j) {
    const std::int32_t score = FuzzyMatcher::kMatch + FuzzyMatcher::kFirstCharMultiplier * bonus_at(j);
    if (!keep(0, score)) return;
    f.place[0][counts[0]] = static_cast<std::uint32_t>(j);
    f.score[0][counts[0]++] = score;
  });
  if (counts[0] == 0) return kNoScore;
  for (std::size_t r = 1; r < m; ++r) {
    const std::uint32_t* const up_place = f.place[(r - 1) % 2];
    const std::int32_t* const up_score = f.score[(r - 1) % 2];
    const std::size_t up_count = counts[(r - 1) % 2];
    std::uint32_t* const cur_place = f.place[r % 2];
    std::int32_t* const cur_score = f.score[r % 2];
    std::size_t& count = counts[r % 2];
    count = 0;
    std::size_t k = 0;              // the first entry of the row before not yet reachable by a gap
    std::int64_t best_gap = kNone;  // the best score(k) - k * kGapExtension over those before
    for_each_place(r, [&](std::size_t j) {
      while (k < up_count && up_place[k] + 2 <= j) {
        best_gap = std::max<std::int64_t>(best_gap,
                                          up_score[k] - std::int64_t{up_place[k]} * FuzzyMatcher::kGapExtension);
        ++k;
      }
      const std::int32_t bonus = bonus_at(j);
      const std::int32_t gapped =
          best_gap > kNone ? static_cast<std::int32_t>(best_gap + FuzzyMatcher::kGapStart +
                                                       (static_cast<std::int64_t>(j) - 2) * FuzzyMatcher::kGapExtension) +
                                 FuzzyMatcher::kMatch + bonus
                           : kNone;
      const bool diagonal = k < up_count && up_place[k] + 1 == j;
      const std::int32_t consecutive =
          diagonal ? up_score[k] + FuzzyMatcher::kMatch + std::max(bonus, FuzzyMatcher::kConsecutive) : kNone;
      const std::int32_t best = std::max(consecutive, gapped);
      if (!keep(r, best)) return;
      cur_place[count] = static_cast<std::uint32_t>(j);
      cur_score[count++] = best;
    });
    if (count == 0) return kNoScore;
  }
  std::int32_t score = kNone;
  const std::int32_t* const last = f.score[(m - 1) % 2];
  for (std::size_t i = 0; i < counts[(m - 1) % 2]; ++i) score = std::max(score, last[i]);
  return std::clamp<std::int32_t>(score, 0, 65535);
}

// Copies a text into a buffer of `size` bytes, padded.
inline void pad_into(std::string_view hay, unsigned char* out, std::size_t size) {
  std::memset(out, kPadding, size);
  std::memcpy(out, hay.data(), hay.size());
}

}  // namespace

char32_t FuzzyMatcher::fold_other(char32_t c) {
  if (c < 0x250) {
    if (c >= 0xC0) return latin_folds().basic[c - 0xC0];
  } else if (c >= 0x1E00 && c < 0x1F00) {
    return latin_folds().extended[c - 0x1E00];
  } else if ((c >= 0x2E80 && c < 0xA4D0) || (c >= 0xAC00 && c < 0xD800)) {
    // CJK radicals and symbols, kana, bopomofo, ideographs, Yi; Hangul: scripts without case,
    // met in most non-Latin titles, so the lookup is spared.
    return c;
  }
  return unicode::simple_lower(c);
}

// The places and classes as run() reads them: a place's bonus is bonus_for the class before it
// (white space before the first) and its own, and only 0 or kCamel and more.
FuzzyMatcher::Shape FuzzyMatcher::shape_of(std::string_view utf8) {
  Shape s;
  CharClass prev = CharClass::White;
  char32_t before[2] = {0, 0};  // the two characters before, folded, the nearest first
  std::size_t pos = 0;
  for (std::size_t j = 0; pos < utf8.size(); ++j) {
    const char32_t c = next_char(utf8, pos);
    const CharClass cls = class_of(c);
    const char32_t folded = fold(c);
    if (bonus_for(prev, cls) != 0) s.bonus_chars |= shape_char(folded);
    if (j >= 1) s.pairs |= shape_pair(before[0], folded);
    if (j >= 2) s.threes |= shape_three(before[1], before[0], folded);
    prev = cls;
    before[1] = before[0];
    before[0] = folded;
  }
  return s;
}

bool FuzzyMatcher::shape_needle(std::u32string_view needle, NeedleShape& out) {
  if (needle.size() < 2 || needle.size() > kShapedNeedleMost) return false;
  out = NeedleShape{};
  out.size = needle.size();
  for (std::size_t r = 0; r < needle.size(); ++r) {
    out.chars[r] = shape_char(fold(needle[r]));
    for (std::size_t at_bonus = 0; at_bonus < 2; ++at_bonus) {
      const std::int32_t bonus = at_bonus != 0 ? kShapeBonusMost : 0;
      for (std::size_t after = 0; after < 2; ++after) {
        out.steps[r][2 * at_bonus + after] = r == 0       ? kMatch + kFirstCharMultiplier * bonus
                                             : after != 0 ? kMatch + std::max(bonus, kConsecutive)
                                                          : kMatch + bonus + kGapStart;
      }
    }
    if (r == 0) continue;
    out.pairs[r] = shape_pair(fold(needle[r - 1]), fold(needle[r]));
    out.all_pairs |= out.pairs[r];
    if (r >= 2) out.all_threes |= shape_three(fold(needle[r - 2]), fold(needle[r - 1]), fold(needle[r]));
  }
  return true;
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


template <class Frame>
std::int32_t FuzzyMatcher::score_in(Frame& f, std::string_view bytes, std::string_view needle,
                                                    Capitals capitals, std::int32_t floor,
                                                    const char32_t* code_points, Found* found, After after) {
  const unsigned char* text = reinterpret_cast<const unsigned char*>(bytes.data());
  if (after == After::Nothing) {
    pad_into(bytes, f.bytes, f.words(bytes.size()) * 64);
    text = f.bytes;
  }
  return score_bytes(f, text, bytes.size(), needle, capitals == Capitals::AsSmall, floor, code_points, found);
}

std::int32_t FuzzyMatcher::score_padded(std::string_view bytes, std::string_view needle,
                                                        Capitals capitals, std::int32_t floor,
                                                        const char32_t* code_points, Found* found, After after) {
  const std::size_t m = needle.size();
  const std::size_t n = bytes.size();
  if (found != nullptr) *found = Found::Nowhere;
  if (m == 0) return 0;
  if (m > n) return kNoScore;
  if (m <= kShortNeedle && n <= 64) {
    StackFrame<1> f;
    return score_in(f, bytes, needle, capitals, floor, code_points, found, after);
  }
  if (m <= kShortNeedle && n <= 128) {
    StackFrame<2> f;
    return score_in(f, bytes, needle, capitals, floor, code_points, found, after);
  }
  const std::size_t words = (n + 63) / 64;
  if (after == After::Nothing) padded_.resize(words * 64);
  places_.resize((m + 3) * words);
  rest_.resize(m);
  for (int i = 0; i < 2; ++i) {
    cell_places_[i].resize(n);
    cell_scores_[i].resize(n);
  }
  HeapFrame f{padded_.data(),
              places_.data(),
              rest_.data(),
              {cell_places_[0].data(), cell_places_[1].data()},
              {cell_scores_[0].data(), cell_scores_[1].data()},
              words};
  return score_in(f, bytes, needle, capitals, floor, code_points, found, after);
}

std::optional<std::uint16_t> FuzzyMatcher::fuzzy_match_utf8(std::string_view hay, std::string_view needle,
                                                            std::int32_t floor) {
  // One byte a character (see kClassByte): an ASCII byte as it is; another character as the
  // ASCII letter it folds to, written in its own case, or as kClassLater, its character kept at
  // the same place in code_points_. Neither buffer is ever shrunk, so neither is cleared.
  if (text_.size() < hay.size()) {
    text_.resize(hay.size());
    code_points_.resize(hay.size());
  }
  std::size_t chars = 0;
  for (std::size_t pos = 0; pos < hay.size(); ++chars) {
    const auto b = static_cast<unsigned char>(hay[pos]);
    if (b < 0x80) {
      text_[chars] = static_cast<char>(b);
      ++pos;
      continue;
    }
    const char32_t c = decode_utf8(hay, pos);
    const char32_t folded = fold(c);
    if (folded >= 0x80) {
      text_[chars] = static_cast<char>(kClassLater);
      code_points_[chars] = c;
      continue;
    }
    const CharClass cls = class_of(c);
    auto ascii = static_cast<unsigned char>(folded);
    if (cls == CharClass::Upper && ascii >= 'a' && ascii <= 'z') ascii -= 32;
    if (kBytes.cls[ascii] != cls) {
      // No byte stands for this character: the general matcher answers.
      FuzzyMatcher::fill_buffer(hay, haystack32_);
      FuzzyMatcher::fill_buffer(needle, needle32_);
      return run(haystack32_, needle32_, nullptr);
    }
    text_[chars] = static_cast<char>(ascii);
  }
  return answer_of(score_padded(std::string_view(text_).substr(0, chars), needle, Capitals::AsTheyAre, floor,
                                code_points_.data(), nullptr, After::Nothing));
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
