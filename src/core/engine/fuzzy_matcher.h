// Subsequence matcher that finds the best-scoring alignment of a needle in a haystack.
//
// Scoring (one matched character scores kMatch plus the bonus of its position):
//   kMatch                 16  every matched character
//   kGapStart              -3  first skipped character between two matched ones
//   kGapExtension          -1  each further skipped character
//   kBoundaryWhite         10  character after white space (and the first character of the text)
//   kBoundaryDelimiter      9  character after one of "/,:;|"
//   kBoundary               8  character after any other non-word character
//   kNonWord                8  a matched non-word character itself
//   kCamel                  7  lower-to-upper or letter-to-digit transition
//   kConsecutive            4  least bonus of a character that directly follows the previous match
//   kFirstCharMultiplier    2  the first needle character's bonus counts twice
// Consecutive characters keep their own bonus when it is higher than kConsecutive. There is no
// bonus for starting early in the text. The constants sit below every class step of the
// matcher's callers: a fuzzy answer only orders results within its own class, so any
// alignment-consistent scale works; these keep boundary hits clearly ahead of mid-word hits
// (a boundary hit outweighs a three-character gap) while a run of consecutive characters still
// beats scattered ones.
//
// Comparison ignores letter case and folds accented Latin letters to their base letters.
// Buffers and matrices are reused between calls; one instance serves one thread.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::engine {

class FuzzyMatcher {
 public:
  static constexpr int kMatch = 16;
  static constexpr int kGapStart = -3;
  static constexpr int kGapExtension = -1;
  static constexpr int kBoundaryWhite = 10;
  static constexpr int kBoundaryDelimiter = 9;
  static constexpr int kBoundary = 8;
  static constexpr int kNonWord = 8;
  static constexpr int kCamel = 7;
  static constexpr int kConsecutive = 4;
  static constexpr int kFirstCharMultiplier = 2;

  // Decodes UTF-8 into a character buffer (cleared first).
  static void fill_buffer(std::string_view utf8, std::u32string& out);
  // The character as compared: lower case, accents of Latin letters removed. ASCII is handled
  // inline because it runs for every character of every text a query is matched against.
  static char32_t fold(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    return fold_other(c);
  }
  // Whether the folded needle occurs in order in the UTF-8 haystack: exactly the texts that
  // fuzzy_match can answer, decided without filling the matcher's buffers.
  static bool is_subsequence(std::string_view haystack_utf8, std::u32string_view needle);

  // What bounds a needle's score in a text before the text is read: the characters found where a
  // matched character earns kCamel or more, and the pairs and the threes of characters found side
  // by side, each folded and hashed to one bit of 64.
  struct Shape {
    std::uint64_t bonus_chars = 0;
    std::uint64_t pairs = 0;
    std::uint64_t threes = 0;
  };
  static Shape shape_of(std::string_view utf8);
  // A needle as a Shape is read against: its characters' bits and those of each one's pair with
  // the character before it. Needles of 2 to kShapedNeedleMost characters.
  static constexpr std::size_t kShapedNeedleMost = 16;
  struct NeedleShape {
    std::size_t size = 0;
    std::array<std::uint64_t, kShapedNeedleMost> chars{};
    std::array<std::uint64_t, kShapedNeedleMost> pairs{};  // [0] unused
    std::uint64_t all_pairs = 0;
    std::uint64_t all_threes = 0;
    // What each character may score: [r][2 * (a bonus place) + (right after the one before)].
    std::array<std::array<std::int32_t, 4>, kShapedNeedleMost> steps{};
  };
  // False when the needle is shorter or longer than a NeedleShape holds.
  static bool shape_needle(std::u32string_view needle, NeedleShape& out);
  // Whether every pair and three of the needle may sit side by side in the text: false only when
  // the text cannot hold the needle whole.
  static bool may_hold_whole(const Shape& text, const NeedleShape& needle) {
    return (needle.all_pairs & ~text.pairs) == 0 && (needle.all_threes & ~text.threes) == 0;
  }
  // The most no alignment of the needle in the text scores more than; unrolled for short needles,
  // since it runs for most texts of a keystroke.
  static std::int32_t most(const Shape& text, const NeedleShape& needle) {
    switch (needle.size) {
      case 2: return most_of<2>(text, needle, 2);
      case 3: return most_of<3>(text, needle, 3);
      case 4: return most_of<4>(text, needle, 4);
      case 5: return most_of<5>(text, needle, 5);
      case 6: return most_of<6>(text, needle, 6);
      default: return most_of<0>(text, needle, needle.size);
    }
  }

  // Best score, or none when the needle is not a subsequence of the haystack.
  std::optional<std::uint16_t> fuzzy_match(std::u32string_view haystack, std::u32string_view needle);
  // The same, and the matched haystack positions (ascending) in `indices` (cleared first).
  std::optional<std::uint16_t> fuzzy_indices(std::u32string_view haystack, std::u32string_view needle,
                                             std::vector<std::uint32_t>& indices);
  // How the ASCII kernel reads a haystack's capitals when it tells word boundaries.
  enum class Capitals : bool {
    AsTheyAre,  // as capitals (a camel-case hump is a boundary)
    AsSmall,    // as the small letters of the text's normal form
  };
  // What may be read after a haystack: nothing, or kReadableAfter bytes that are no part of it
  // (the next text's, or padding). Those are read where they save copying the haystack, never
  // matched and never change how its own characters are read.
  static constexpr std::size_t kReadableAfter = 64;
  enum class After : bool { Nothing, Readable };
  // fuzzy_match for an ASCII haystack, read as bytes, and a needle whose folded characters are
  // `folded_needle`, all ASCII: the same answer without decoding the haystack (with
  // Capitals::AsSmall, the answer for the haystack's lowered form). With a `floor` above 0, a
  // score below it may be answered as none (the text is given up as soon as it cannot reach the
  // floor); every score answered is exact.
  std::optional<std::uint16_t> fuzzy_match_ascii(std::string_view haystack, std::string_view folded_needle,
                                                 Capitals capitals, std::int32_t floor = INT32_MIN,
                                                 After after = After::Nothing) {
    return answer_of(score_padded(haystack, folded_needle, capitals, floor, nullptr, nullptr, after));
  }
  // Where an ASCII haystack holds the needle whole (as fuzzy_match_ascii reads it): at its start,
  // at a word start (after a character that is not a letter or digit), elsewhere, or nowhere.
  enum class Found : std::uint8_t { Nowhere, AtStart, AtWordStart, Inside };
  struct AsciiAnswer {
    Found found = Found::Nowhere;
    // Only when found nowhere: fuzzy_match_ascii's score, or below 0 for none (a plain number,
    // which the caller reads without a stalled load).
    std::int32_t fuzzy = -1;
  };
  // Both from one pass over the text.
  AsciiAnswer find_ascii(std::string_view haystack, std::string_view folded_needle, Capitals capitals,
                         std::int32_t floor = INT32_MIN, After after = After::Nothing) {
    AsciiAnswer answer;
    answer.fuzzy = score_padded(haystack, folded_needle, capitals, floor, nullptr, &answer.found, after);
    return answer;
  }
  // fuzzy_match for a UTF-8 haystack, read as it is, and a needle whose folded characters are
  // `folded_needle`, all ASCII: the same answer, with a floor as fuzzy_match_ascii.
  std::optional<std::uint16_t> fuzzy_match_utf8(std::string_view haystack, std::string_view folded_needle,
                                                std::int32_t floor = INT32_MIN);

 private:
  static constexpr std::int32_t kShapeBonusMost = kBoundaryWhite;  // the largest bonus of a place
  template <std::size_t M>  // M: the needle's size, or 0 for any
  static std::int32_t most_of(const Shape& text, const NeedleShape& needle, std::size_t size) {
    std::int32_t sum = 0;
    for (std::size_t r = 0; r < (M != 0 ? M : size); ++r) {
      const std::size_t at_bonus = (needle.chars[r] & text.bonus_chars) != 0;
      const std::size_t after = (needle.pairs[r] & text.pairs) != 0;
      sum += needle.steps[r][2 * at_bonus + after];
    }
    return sum;
  }
  static char32_t fold_other(char32_t c);
  // The byte kernel's scores travel as plain numbers, below 0 for none, and become optionals
  // here, where callers inline them: an optional returned through memory stalls a load on every text.
  static std::optional<std::uint16_t> answer_of(std::int32_t score) {
    if (score < 0) return std::nullopt;
    return static_cast<std::uint16_t>(score);
  }
  std::optional<std::uint16_t> run(std::u32string_view haystack, std::u32string_view needle,
                                   std::vector<std::uint32_t>* indices);
  // The byte kernel behind fuzzy_match_ascii and fuzzy_match_utf8, on one byte a character.
  // `code_points`: the characters the bytes stand for, for those whose class is looked up late.
  // With `found`, find_ascii's answer.
  std::int32_t score_padded(std::string_view bytes, std::string_view folded_needle, Capitals capitals, std::int32_t floor,
                            const char32_t* code_points, Found* found, After after);
  template <class Frame>
  std::int32_t score_in(Frame& frame, std::string_view bytes, std::string_view folded_needle, Capitals capitals,
                        std::int32_t floor, const char32_t* code_points, Found* found, After after);

  std::vector<char32_t> folded_;
  std::vector<std::int32_t> bonus_;
  std::vector<std::int32_t> rows_;      // scores, one row per needle character (or two)
  std::vector<std::uint8_t> consec_;    // with indices: whether the best entry was consecutive
  // The byte kernel's buffers for long texts and needles (short ones work on the stack).
  std::string text_;                     // a UTF-8 text, one byte a character
  std::u32string code_points_;           // its characters, where they are looked up late
  std::vector<unsigned char> padded_;    // the text padded to whole words of 64 bytes
  std::vector<std::uint64_t> places_;    // places of each needle character, then the class rows
  std::vector<std::int32_t> rest_;       // per needle character: the most the characters after it can add
  std::vector<std::uint32_t> cell_places_[2];  // the entries of the previous and the current row
  std::vector<std::int32_t> cell_scores_[2];
  std::u32string haystack32_;  // fuzzy_match_utf8's texts for the general matcher
  std::u32string needle32_;
};

}  // namespace vemra::engine
