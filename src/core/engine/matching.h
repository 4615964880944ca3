// Whether, and how well, a normalised query matches one text and one result.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/engine/fuzzy_matcher.h"
#include "core/engine/query_text.h"

namespace vemra::engine {

enum class MatchRole : std::uint8_t { Name, Auxiliary };

// How the query was found; a higher class ranks first.
enum class MatchClass : std::uint8_t {
  EmptyQuery = 0,       // an empty query finds every text alike
  FuzzyOrMetadata = 1,  // the query's characters in order, or a hit in keywords, technical texts or context
  Substring = 2,
  WordStart = 3,        // at a word start, or two CJK characters or more anywhere
  Prefix = 4,
  Exact = 5,
};

// Qualities that are not a length score (1000 minus the text's characters, at least 1).
inline constexpr std::int32_t kExactQuality = 1000;  // the length score's top: nothing left over
// Added to the title's own answer: the title outranks the same answer in an alias.
inline constexpr std::int32_t kTitleBonus = 16;
// A keyword hit ranks below every name answer of its class.
inline constexpr std::int32_t kKeywordHitQuality = -1000;
// A technical name (a file name, a command) equal to the query tells less than a keyword.
inline constexpr std::int32_t kTechnicalHitQuality = -1500;
// A word found only as a word of the context: as little as a technical hit.
inline constexpr std::int32_t kContextWordQuality = -1500;
// A query found word by word ranks below the same words found together.
inline constexpr std::int32_t kWordByWordPenalty = -200;
// The best a word-by-word answer can score: every word an exact title match.
inline constexpr std::int32_t kBestWordByWordQuality = kExactQuality + kWordByWordPenalty + kTitleBonus;

struct MatchScore {
  MatchClass match_class = MatchClass::EmptyQuery;
  MatchRole role = MatchRole::Name;
  std::int32_t quality = 0;
  bool strong = false;
  bool operator==(const MatchScore&) const = default;
};

// The answer a demoted engine entry ranks with, whatever it matched.
inline constexpr MatchScore kDemotedMatch{MatchClass::EmptyQuery, MatchRole::Auxiliary, 0, false};

std::string debug_text(const MatchScore& score);

// What a match may do beyond comparing the texts.
struct MatchOptions {
  bool fuzzy = false;           // the fuzzy step may run
  bool want_positions = false;  // a fuzzy answer may be strong (the matcher reports its positions)
};

// Whether the caller already knows that no keyword of a record can hold the query.
enum class KeywordHint : bool { MayHold, HoldsNone };

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using KeywordSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

// Whether a keyword token that `count` of the `with_tokens` candidates holding any token share is
// too common to tell them apart: more than two of them, and at least a tenth.
inline bool is_common_keyword(std::size_t count, std::size_t with_tokens) {
  return count > 2 && count * 10 >= with_tokens;
}

// Caller-owned buffers reused for every candidate of one query run.
struct MatchScratch {
  FuzzyMatcher matcher;
  std::u32string haystack;
  std::u32string needle;
  std::string folded_needle;  // the needle's folded characters, for ASCII texts
  std::string text;
  std::vector<std::uint32_t> positions;
  // A fuzzy answer whose quality, with the title's bonus, stays below this cannot be among the
  // caller's best, so it may be answered as no match (the matcher gives such texts up early).
  std::int32_t fuzzy_floor = INT32_MIN;
};

// 64-bit set of folded characters (lower case, Latin accents removed): a text can only contain a
// query, exactly or as a subsequence, when its set holds every bit of the query's set. ASCII
// letters, digits and the blank have bits of their own, so that queries in other scripts never
// pass a Latin text's set by collision; every other character shares the remaining 27 bits.
std::uint64_t char_mask(std::string_view normalized);
// Every bit of char_mask(normalize_query(raw)), and at most the blank's besides, read from the
// raw text: for rejecting raw texts without normalising each of them.
std::uint64_t raw_char_mask(std::string_view raw);

// A normalised query with what every candidate needs of it, computed once per query run.
struct PreparedQuery {
  std::string text;
  std::size_t chars = 0;
  std::size_t cjk = 0;
  bool all_digits = false;
  bool ascii = true;
  std::uint64_t mask = 0;
  struct Word {
    std::string text;
    std::size_t chars = 0;
    std::size_t cjk = 0;
    bool ascii = true;
    bool all_digits = false;
    bool specific = false;  // neither all digits nor a common keyword
    std::uint64_t mask = 0;
    std::u32string needle;
  };
  std::vector<Word> words;
  bool has_specific_word = false;
  std::u32string needle;  // the matcher's form of `text`
  std::string folded_needle;  // its folded characters, when they are all ASCII
  bool needle_folds_to_ascii = false;
};

// `query` must already be normalised.
PreparedQuery prepare_query(std::string_view normalized_query, const KeywordSet& common_keywords);

// One normalised text in a TextArena, with its character set and its length in characters.
struct PackedText {
  std::uint64_t mask = 0;
  std::size_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t chars = 0;
};

// Where one record's texts sit in an arena: title, aliases, keywords, technical texts, context,
// in that order from `begin`.
struct PackedRange {
  std::uint64_t name_mask = 0;     // title and aliases
  std::uint64_t keyword_mask = 0;  // keywords and technical texts
  std::uint64_t context_mask = 0;
  std::size_t begin = 0;
  std::uint32_t aliases = 0;
  std::uint32_t keywords = 0;
  std::uint32_t technical = 0;
  std::uint32_t context = 0;
};

// The normalised texts of many records, one record after another in two flat arrays, so that a
// keystroke reads them in order instead of following a string and a vector per text.
struct TextArena {
  // A published index's arena has this many bytes after its last text, so that a text is read
  // in whole words of 64 bytes straight from here.
  static constexpr std::size_t kReadableAfter = 64;
  std::string bytes;
  std::vector<PackedText> texts;
  static_assert(kReadableAfter >= FuzzyMatcher::kReadableAfter);
  // Bytes after the last text that may be read and are no text's: none while texts are added;
  // kReadableAfter in a published index, so the matcher reads its texts in place.
  std::size_t readable_after = 0;

  std::string_view text(const PackedText& t) const { return {bytes.data() + t.offset, t.size}; }
  std::string_view keyword(const PackedRange& r, std::size_t k) const { return text(texts[r.begin + 1 + r.aliases + k]); }
};

// Normalises a record's texts into `arena`.
PackedRange pack_texts(TextArena& arena, std::string_view title, const std::vector<std::string>& aliases,
                       const std::vector<std::string>& keywords, const std::vector<std::string>& context,
                       const std::vector<std::string>& technical);

// A result's matched texts in normalised form, built once when a record is published.
struct PreparedTexts {
  TextArena arena;
  PackedRange range;
};

PreparedTexts prepare_texts(std::string_view title, const std::vector<std::string>& aliases,
                            const std::vector<std::string>& keywords,
                            const std::vector<std::string>& context,
                            const std::vector<std::string>& technical);

std::optional<MatchScore> match_text(std::string_view query, std::string_view text, MatchOptions options,
                                     MatchScratch& scratch);

// The fuzzy step of match_text (whatever `options.fuzzy` says); `text` is matched as given
// (the caller normalises it).
std::optional<MatchScore> fuzzy_match_text(std::string_view text, std::string_view query,
                                           std::size_t query_chars, MatchOptions options,
                                           MatchScratch& scratch);

std::optional<MatchScore> match_candidate(std::string_view query, std::string_view title,
                                          const std::vector<std::string>& aliases,
                                          const std::vector<std::string>& keywords,
                                          const std::vector<std::string>& context,
                                          const std::vector<std::string>& technical,
                                          const KeywordSet& common_keywords, MatchOptions options,
                                          MatchScratch& scratch);

// The same answers from a prepared query: `prepared` texts when given, else the raw texts.
std::optional<MatchScore> match_candidate(const PreparedQuery& query, std::string_view title,
                                          const std::vector<std::string>& aliases,
                                          const std::vector<std::string>& keywords,
                                          const std::vector<std::string>& context,
                                          const std::vector<std::string>& technical,
                                          const PreparedTexts* prepared, MatchOptions options,
                                          MatchScratch& scratch);

// The same answers for a record packed in an arena.
// KeywordHint::HoldsNone: the caller knows that no keyword of the record holds the query
// (a one-word query that is none of the record's keyword tokens), so they are not read.
std::optional<MatchScore> match_packed(const PreparedQuery& query, const TextArena& arena, const PackedRange& texts,
                                       MatchOptions options, MatchScratch& scratch,
                                       KeywordHint keywords = KeywordHint::MayHold);

// The same answer for a one-word query of a record whose title is the only text that can answer
// it: none of its aliases holds every character of the query and none of its keywords or
// technical texts can answer it.
std::optional<MatchScore> match_title_alone(const PreparedQuery& query, const TextArena& arena, const PackedText& title,
                                            MatchOptions options, MatchScratch& scratch);

// What the fuzzy step adds to `without_fuzzy`, the answer of match_candidate with fuzzy off for
// the same prepared texts: the same answer as matching with fuzzy on. Only for a non-empty
// query and an answer that is not a name match of a substring class or better (so no name
// holds the query whole); then only the names' fuzzy answers are new.
std::optional<MatchScore> add_fuzzy_names(const PreparedQuery& query, const PreparedTexts& prepared,
                                          const std::optional<MatchScore>& without_fuzzy, MatchScratch& scratch);
std::optional<MatchScore> add_fuzzy_names(const PreparedQuery& query, const TextArena& arena, const PackedRange& texts,
                                          const std::optional<MatchScore>& without_fuzzy, MatchScratch& scratch);

}  // namespace vemra::engine
