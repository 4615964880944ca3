/*
 * Scores how well a typed query matches the title, aliases, keywords, technical names and context
 * of one result. The query is prepared once. Texts come either raw, to be normalised on use, or
 * packed in an arena with a character mask each, and one template runs the same steps over both.
 * Names are tried first, with the query whole and then fuzzily; metadata and word-by-word matching
 * fill in behind them. Working buffers live in the caller's MatchScratch, so calls that share one
 * must not run at the same time.
 */
#include "core/engine/matching.h"

#include <algorithm>
#include <array>
#include <climits>

#include "utils/text.h"

namespace vemra::engine {
namespace {

// An empty query matches any name with this answer; the title still gets its bonus on top.
constexpr MatchScore kEmptyMatch{MatchClass::EmptyQuery, MatchRole::Name, 0, false};
// The character-set bit of the blank, after the letters and digits (see mask_bit below).
constexpr unsigned kBlankBitIndex = 36;
// No other character may share this bit: a mask without it proves that the text is a single word,
// which PackedTexts relies on.
constexpr std::uint64_t kBlankBit = std::uint64_t{1} << kBlankBitIndex;

std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  // Added in 64 bits, since signed overflow in 32 is undefined. INT32_MAX plus 5 stays INT32_MAX
  // instead of turning negative.
  std::int64_t s = static_cast<std::int64_t>(a) + b;
  if (s > INT32_MAX) return INT32_MAX;
  if (s < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(s);
}

// The query as every text match needs it.
struct QueryRef {
  // The views and pointers here borrow from the prepared query or the caller's string, which must
  // outlive the QueryRef.
  std::string_view text;
  std::size_t chars = 0;
  std::size_t cjk = 0;
  bool ascii = true;
  const std::u32string* needle = nullptr;  // prepared matcher form, or none
  // Zero asks for no character, so a query without a prepared mask passes every mask test.
  std::uint64_t mask = 0;
  const std::string* folded_ascii = nullptr;  // prepared: the needle folded, when all ASCII
};

// ASCII text whose normalised form differs from it only by letter case: no white space but
// single blanks between other characters.
bool is_clean_ascii(std::string_view s) {
  // "a b" passes, while "a  b", " a" and a text with a tab do not, because normalising would
  // change more than their letter case.
  if (s.empty()) return true;
  if (s.front() == ' ' || s.back() == ' ') return false;
  char prev = 0;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || (u >= 0x09 && u <= 0x0D)) return false;
    if (c == ' ' && prev == ' ') return false;
    prev = c;
  }
  return true;
}

// Position of `q` in `c` at or after `from`, comparing ASCII letters without case.
std::size_t find_folded(std::string_view c, std::string_view q, std::size_t from) {
  // `q` must not be empty, as its first byte is read below, and must already be in small letters,
  // as only the text side is folded.
  if (q.size() > c.size()) return std::string_view::npos;
  const char first = q[0];
  const char upper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 32) : first;
  for (std::size_t pos = from; pos + q.size() <= c.size(); ++pos) {
    // Comparing the first byte with both of its cases skips most positions cheaply. For "ab" in
    // "xAB", position 0 fails here, position 1 passes on 'A' and the loop then confirms 'B'.
    if (c[pos] != first && c[pos] != upper) continue;
    std::size_t i = 1;
    while (i < q.size() && ascii_lower(c[pos + i]) == q[i]) ++i;
    if (i == q.size()) return pos;
  }
  return std::string_view::npos;
}

// `ascii_text`: the text is known to be ASCII.
// The needle's folded characters into `out`; false when one of them is not ASCII.
bool fold_ascii_needle(const std::u32string& needle, std::string& out) {
  out.clear();
  for (char32_t ch : needle) {
    const char32_t f = FuzzyMatcher::fold(ch);
    // `out` then holds just the characters before this one, so a caller has to test the result
    // before using it.
    if (f >= 0x80) return false;
    out.push_back(static_cast<char>(f));
  }
  return true;
}

// How a text handed to the steps below is written.
enum class TextForm : bool {
  Normalized,  // normalised
  CleanAscii,  // ASCII that differs from its normal form at most by letter case
};

// `known_ascii`: the caller knows the text to be ASCII. `after`: what may be read after it.
std::optional<MatchScore> fuzzy_on(std::string_view c, TextForm form, const QueryRef& q, MatchOptions options,
                                   MatchScratch& scratch, bool known_ascii = false,
                                   FuzzyMatcher::After after = FuzzyMatcher::After::Nothing) {
  // Scores the query's characters in order within the text. Without positions the byte kernel is
  // preferred and the wide-character matcher is the fallback; with positions the wide path is
  // needed, since it also decides whether the match is strong.
  const bool fold_ascii = form == TextForm::CleanAscii;
  const bool want_positions = options.want_positions;
  const std::u32string* needle = q.needle;
  // An unprepared query gets its matcher form in the scratch buffer, overwriting that of the call
  // before.
  if (needle == nullptr) {
    FuzzyMatcher::fill_buffer(q.text, scratch.needle);
    needle = &scratch.needle;
  }
  // When the query folds to ASCII (the common case) the byte kernel answers: on an ASCII
  // text's own bytes, on any other text one byte a character.
  if (!want_positions) {
    const std::string* folded = q.folded_ascii;
    // A needle that does not fold to ASCII leaves `folded` null, and the wide-character path below
    // answers instead.
    if (folded == nullptr && fold_ascii_needle(*needle, scratch.folded_needle)) folded = &scratch.folded_needle;
    if (folded != nullptr) {
      // The caller may add the title bonus afterwards, so the floor is lowered by it. Otherwise a
      // title that reaches the floor only with its bonus would be lost.
      const std::int32_t floor = saturating_add(scratch.fuzzy_floor, -kTitleBonus);
      auto score = fold_ascii || known_ascii || is_ascii(c)
                       ? scratch.matcher.fuzzy_match_ascii(
                             c, *folded, fold_ascii ? FuzzyMatcher::Capitals::AsSmall : FuzzyMatcher::Capitals::AsTheyAre,
                             floor, after)
                       : scratch.matcher.fuzzy_match_utf8(c, *folded, floor);
      if (!score) return std::nullopt;
      // Strength is judged from the matched positions, so a fuzzy answer without them is not
      // marked strong.
      return MatchScore{MatchClass::FuzzyOrMetadata, MatchRole::Name, *score, false};
    }
  }
  // Most texts that do not contain the query do not hold its characters in order either.
  if (!FuzzyMatcher::is_subsequence(c, *needle)) return std::nullopt;
  FuzzyMatcher::fill_buffer(c, scratch.haystack);
  if (fold_ascii) {
    // Clean ASCII differs from its normal form by case alone, so lowering the capitals is all the
    // normalising it needs.
    for (char32_t& ch : scratch.haystack) ch = (ch >= 'A' && ch <= 'Z') ? ch + 32 : ch;
  }
  const std::u32string& hay = scratch.haystack;
  if (!want_positions) {
    auto score = scratch.matcher.fuzzy_match(hay, *needle);
    if (!score) return std::nullopt;
    return MatchScore{MatchClass::FuzzyOrMetadata, MatchRole::Name, *score, false};
  }
  auto& pos = scratch.positions;
  auto score = scratch.matcher.fuzzy_indices(hay, *needle, pos);
  if (!score) return std::nullopt;
  bool strong = false;
  // Two matched characters say too little, so strength takes a query of at least three.
  if (q.chars >= 3 && !pos.empty() && !hay.empty()) {
    auto word_start = [&](std::uint32_t p) { return p == 0 || !is_alphanumeric(hay[p - 1]); };
    bool all_starts = true;
    // Initials count as strong: "vsc" in "visual studio code" matched at 0, 7 and 14 has each
    // character at the start of a word.
    for (auto p : pos) all_starts = all_starts && word_start(p);
    if (all_starts) {
      strong = true;
    } else {
      std::uint32_t f = pos.front();
      std::uint32_t l = pos.back();
      // At most one character may be skipped between the first and last match. Positions 0, 1, 3
      // span 4 for 3 matches and pass; 0, 2, 4 span 5 and fail.
      if ((l - f + 1) - pos.size() <= 1) {
        bool alnum = true;
        // The whole span has to lie inside one word, so a near-complete run across a blank or a
        // hyphen is not strong.
        for (std::uint32_t p = f; p <= l && alnum; ++p) alnum = is_alphanumeric(hay[p]);
        strong = alnum;
      }
    }
  }
  return MatchScore{MatchClass::FuzzyOrMetadata, MatchRole::Name, *score, strong};
}

// Besides meaning "not counted", this value cannot equal a text's size. So `chars == c.size()`
// holds only for a counted text with one byte per character, which in UTF-8 means ASCII.
constexpr std::size_t kUnknownChars = SIZE_MAX;

// Steps 3 to 7 of matching one text. `chars` is its length in characters when known.
std::optional<MatchScore> match_in(const QueryRef& q, std::string_view c, TextForm form, MatchOptions options,
                                   MatchScratch& scratch, std::size_t chars = kUnknownChars,
                                   FuzzyMatcher::After after = FuzzyMatcher::After::Nothing) {
  // Looks for the query whole first, from exact match down to plain substring, and scores it
  // fuzzily only when it is nowhere in the text. `c` must have the form that `form` names, and the
  // query must not be empty.
  const bool fold_ascii = form == TextForm::CleanAscii;
  auto score_of = [&](MatchClass cls, bool strong) {
    // In ASCII bytes and characters are equal in number, so the length is free. For other texts it
    // is counted only once a hit needs it.
    if (fold_ascii) chars = c.size();
    const std::int32_t ls = chars == kUnknownChars ? length_score(c) : length_score_of(chars);
    return MatchScore{cls, MatchRole::Name, ls, strong};
  };
  // An ASCII query in an ASCII text, with the fuzzy step to follow: one pass over the text
  // finds the query whole or scores it.
  if (options.fuzzy && !options.want_positions && q.ascii && q.folded_ascii != nullptr &&
      (fold_ascii || chars == c.size())) {
    // The answer is final either way: a query not found whole already has its fuzzy score, so the
    // separate search and fuzzy_on below are not run.
    const auto answer = scratch.matcher.find_ascii(
        c, *q.folded_ascii, fold_ascii ? FuzzyMatcher::Capitals::AsSmall : FuzzyMatcher::Capitals::AsTheyAre,
        saturating_add(scratch.fuzzy_floor, -kTitleBonus), after);
    switch (answer.found) {
      case FuzzyMatcher::Found::AtStart:
        // The query sits at the start and is as long as the text, so nothing is left over and the
        // match is exact.
        if (c.size() == q.text.size()) return MatchScore{MatchClass::Exact, MatchRole::Name, kExactQuality, true};
        return score_of(MatchClass::Prefix, true);
      case FuzzyMatcher::Found::AtWordStart:
        // A single letter begins too many words to count as strong evidence.
        return score_of(MatchClass::WordStart, q.chars >= 2);
      case FuzzyMatcher::Found::Inside:
        return score_of(MatchClass::Substring, false);  // an ASCII query holds no CJK
      case FuzzyMatcher::Found::Nowhere:
        break;
    }
    // A negative score stands for no fuzzy match.
    if (answer.fuzzy < 0) return std::nullopt;
    return MatchScore{MatchClass::FuzzyOrMetadata, MatchRole::Name, answer.fuzzy, false};
  }
  // A normalised text can be searched byte by byte, while clean ASCII may still hold capitals and
  // needs the folding search.
  std::size_t pos = fold_ascii ? find_folded(c, q.text, 0) : c.find(q.text);
  if (pos == 0) {
    if (c.size() == q.text.size()) return MatchScore{MatchClass::Exact, MatchRole::Name, kExactQuality, true};
    return score_of(MatchClass::Prefix, true);
  }
  if (pos != std::string_view::npos) {
    // The first hit may lie inside a word and a later one at a word's start. "art" in "smart art"
    // is found at 2 after 'm', then at 6 after the blank, which makes it a WordStart.
    while (pos != std::string_view::npos) {
      char32_t before = fold_ascii ? static_cast<unsigned char>(c[pos - 1]) : decode_utf8_before(c, pos);
      if (!is_alphanumeric(before)) return score_of(MatchClass::WordStart, q.chars >= 2);
      pos = fold_ascii ? find_folded(c, q.text, pos + 1) : c.find(q.text, pos + 1);
    }
    // CJK text is written without blanks between words, so no boundary shows before the hit; two
    // or more such characters are taken as a word instead.
    if (q.cjk >= 2) return score_of(MatchClass::WordStart, true);
    return score_of(MatchClass::Substring, false);
  }
  if (!options.fuzzy) return std::nullopt;
  // Equal character and byte counts tell fuzzy_on that the text is ASCII, which saves it a scan.
  return fuzzy_on(c, form, q, options, scratch, chars == c.size(), after);
}

// A raw (not normalised) text.
std::optional<MatchScore> match_raw(const QueryRef& q, std::string_view text, MatchOptions options,
                                    MatchScratch& scratch) {
  // Settled before any search, because find_folded reads the first byte of the query.
  if (q.text.empty()) return kEmptyMatch;
  // A clean text is matched in place without a copy. Any other is normalised into scratch.text,
  // which stays in use until match_in returns.
  if (q.ascii && is_clean_ascii(text)) return match_in(q, text, TextForm::CleanAscii, options, scratch);
  normalize_query_into(text, scratch.text);
  return match_in(q, scratch.text, TextForm::Normalized, options, scratch);
}

QueryRef query_ref(const PreparedQuery& q) {
  // The folded needle is passed on only when all of it folded to ASCII; null keeps match_in out of
  // its one-pass search.
  return {q.text, q.chars, q.cjk, q.ascii, &q.needle, q.mask, q.needle_folds_to_ascii ? &q.folded_needle : nullptr};
}
// The folded needle stays null here, as words are matched without the fuzzy step that would use
// it.
QueryRef query_ref(const PreparedQuery::Word& w) { return {w.text, w.chars, w.cjk, w.ascii, &w.needle, w.mask}; }

bool better_by_class(const MatchScore& a, const MatchScore& b) {
  // Compares class before quality and is strict: two equal answers are not better than each other,
  // so each caller decides who wins a tie.
  if (a.match_class != b.match_class) return a.match_class > b.match_class;
  return a.quality > b.quality;
}

// Later answers win ties.
bool at_least_as_good(const MatchScore& a, const MatchScore& b) {
  // The role outranks everything else: even a fuzzy name match beats a metadata answer of higher
  // quality.
  if (a.role != b.role) return a.role == MatchRole::Name;
  if (a.match_class != b.match_class) return a.match_class > b.match_class;
  return a.quality >= b.quality;
}

// `q` occurs in `k` as whole consecutive words (both normalised, single blanks).
bool has_word_run(std::string_view k, std::string_view q) {
  // Steps on by one byte after a hit that is not bounded by blanks. "art" in "smart art work"
  // fails at 2, then passes at 6 with a blank on both sides.
  for (std::size_t pos = k.find(q); pos != std::string_view::npos; pos = k.find(q, pos + 1)) {
    bool starts = pos == 0 || k[pos - 1] == ' ';
    bool ends = pos + q.size() == k.size() || k[pos + q.size()] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

// A normalised text holds no white space but single blanks between words, so its words are
// the pieces between blanks and a word search is a bounded substring search.
bool has_word(std::string_view normalized, std::string_view word) { return has_word_run(normalized, word); }

std::size_t word_count(std::string_view normalized) {
  if (normalized.empty()) return 0;
  // Right only for normalised text, where each blank parts two words: "a b c" has two blanks and
  // so three words.
  return 1 + static_cast<std::size_t>(std::count(normalized.begin(), normalized.end(), ' '));
}

// A keyword has to hold the query as whole words, not as a fragment.
bool keyword_hits(const PreparedQuery& q, std::string_view k) {
  if (k == q.text) return true;
  if (q.words.empty() || k.empty()) return false;
  if (q.words.size() == 1) {
    if (has_word(k, q.words[0].text)) return true;
    // The exception to whole words: two or more CJK characters may sit anywhere in the keyword, as
    // blanks do not part words there.
    return q.cjk >= 2 && k.find(q.text) != std::string_view::npos;
  }
  // Several words must follow each other directly: "disk tool" hits "my disk tool" but not "disk
  // repair tool". Comparing the word counts first spares a search that cannot succeed.
  return word_count(k) >= q.words.size() && has_word_run(k, q.text);
}

// The texts of one result as the matching steps read them: raw texts (normalised on use), or
// normalised texts packed in an arena with their character sets.
class RawTexts {
 public:
  RawTexts(std::string_view title, const std::vector<std::string>& aliases, const std::vector<std::string>& keywords,
           const std::vector<std::string>& context, const std::vector<std::string>& technical)
      : title_(title), aliases_(aliases), keywords_(keywords), context_(context), technical_(technical) {}
  bool keywords_may_hit() const { return true; }
  // Without character sets every text may hold the query.
  std::uint64_t name_mask() const { return ~std::uint64_t{0}; }
  std::uint64_t keyword_mask() const { return ~std::uint64_t{0}; }
  std::uint64_t context_mask() const { return ~std::uint64_t{0}; }
  std::size_t alias_count() const { return aliases_.size(); }
  // Name 0 is the title, name i the alias i - 1.
  std::optional<MatchScore> match_name(const QueryRef& q, std::size_t i, MatchOptions options,
                                       MatchScratch& scratch) const {
    return match_raw(q, i == 0 ? title_ : std::string_view(aliases_[i - 1]), options, scratch);
  }
  std::size_t keyword_count() const { return keywords_.size(); }
  std::size_t context_count() const { return context_.size(); }
  std::size_t technical_count() const { return technical_.size(); }
  // The view points into buf_, which the next keyword, context or technical call overwrites, so
  // one text has to be finished with before another is fetched.
  std::string_view keyword(std::size_t i) { return normalized(keywords_[i]); }
  std::string_view context(std::size_t i) { return normalized(context_[i]); }
  bool keyword_has_word(std::size_t i, const PreparedQuery::Word& w) { return has_word(keyword(i), w.text); }
  bool context_has_word(std::size_t i, const PreparedQuery::Word& w) { return has_word(context(i), w.text); }
  std::string_view technical(std::size_t i) { return normalized(technical_[i]); }

 private:
  std::string_view normalized(const std::string& raw) {
    normalize_query_into(raw, buf_);
    return buf_;
  }
  // The title view and the lists below are borrowed and must outlive this object.
  std::string_view title_;
  const std::vector<std::string>& aliases_;
  const std::vector<std::string>& keywords_;
  const std::vector<std::string>& context_;
  const std::vector<std::string>& technical_;
  std::string buf_;
};

// What the matcher may read after an arena's texts.
FuzzyMatcher::After after_texts_of(const TextArena& arena) {
  // Reading beyond a text is allowed only when the arena promises enough room. pack_texts resets
  // that promise to 0, so it has to be made again after the last text is added.
  return arena.readable_after >= FuzzyMatcher::kReadableAfter ? FuzzyMatcher::After::Readable
                                                              : FuzzyMatcher::After::Nothing;
}

// Reads the run of texts that pack_texts laid down: title, aliases, keywords, technical, context.
// With 2 aliases and 3 keywords the keywords are entries 3 to 5 and the technical names start at
// 6. It keeps a pointer into the arena's list, so nothing may be added to the arena while it is in
// use.
class PackedTexts {
  // Told from the text's character set where it can: a text without one of the word's
  // characters does not hold it, and a text without a blank is one word (a path, mostly).
  bool holds_word(const PackedText& t, const PreparedQuery::Word& w) const {
    // A missing bit is proof that the character is absent. A present one is not, since rarer
    // characters share bits, so the text itself is still compared.
    if ((w.mask & ~t.mask) != 0) return false;
    if ((t.mask & kBlankBit) == 0) return arena_.text(t) == w.text;
    return has_word(arena_.text(t), w.text);
  }

 public:
  PackedTexts(const TextArena& arena, const PackedRange& range, KeywordHint keywords = KeywordHint::MayHold)
      : arena_(arena),
        range_(range),
        first_(arena.texts.data() + range.begin),
        keywords_may_hit_(keywords == KeywordHint::MayHold) {}
  // When false, match_texts skips the whole-query keyword test; the word-by-word step still looks
  // at the keywords.
  bool keywords_may_hit() const { return keywords_may_hit_; }
  std::uint64_t name_mask() const { return range_.name_mask; }
  std::uint64_t keyword_mask() const { return range_.keyword_mask; }
  std::uint64_t context_mask() const { return range_.context_mask; }
  std::size_t alias_count() const { return range_.aliases; }
  const PackedText& name(std::size_t i) const { return first_[i]; }
  FuzzyMatcher::After after() const { return after_texts_of(arena_); }
  std::string_view text(const PackedText& t) const { return arena_.text(t); }
  std::optional<MatchScore> match_name(const QueryRef& q, std::size_t i, MatchOptions options,
                                       MatchScratch& scratch) const {
    const PackedText& t = first_[i];
    // A text without every character of the query holds it neither whole nor in order.
    if ((q.mask & ~t.mask) != 0) return std::nullopt;
    // An empty query has an empty mask and so passes the test above; it has to be caught before
    // match_in.
    if (q.text.empty()) return kEmptyMatch;
    return match_in(q, arena_.text(t), TextForm::Normalized, options, scratch, t.chars, after());
  }
  std::size_t keyword_count() const { return range_.keywords; }
  std::size_t technical_count() const { return range_.technical; }
  std::size_t context_count() const { return range_.context; }
  std::string_view keyword(std::size_t i) const { return arena_.keyword(range_, i); }
  std::string_view technical(std::size_t i) const {
    // The 1 stands for the title, which comes before the aliases.
    return arena_.text(first_[1 + range_.aliases + range_.keywords + i]);
  }
  std::string_view context(std::size_t i) const {
    return arena_.text(first_[1 + range_.aliases + range_.keywords + range_.technical + i]);
  }
  bool keyword_has_word(std::size_t i, const PreparedQuery::Word& w) const {
    return holds_word(first_[1 + range_.aliases + i], w);
  }
  bool context_has_word(std::size_t i, const PreparedQuery::Word& w) const {
    return holds_word(first_[1 + range_.aliases + range_.keywords + range_.technical + i], w);
  }

 private:
  const TextArena& arena_;
  const PackedRange& range_;
  const PackedText* first_;
  bool keywords_may_hit_;
};

template <class Texts>
std::optional<MatchScore> match_texts(const PreparedQuery& q, Texts& texts, MatchOptions options,
                                      MatchScratch& scratch) {
  // Gathers answers from the names, then the metadata, then word by word, and keeps the best one.
  // Each stage runs only if it could still change the outcome.
  const QueryRef whole = query_ref(q);
  // Can this query (or word) be found in the names at all?
  auto names_may_hold = [&](std::uint64_t mask) { return (mask & ~texts.name_mask()) == 0; };
  // Words are matched without the fuzzy step.
  const MatchOptions exact_only{.fuzzy = false, .want_positions = options.want_positions};
  auto match_name = [&](const QueryRef& qr, std::size_t i, const MatchOptions& o) {
    return texts.match_name(qr, i, o, scratch);
  };

  const std::size_t alias_count = texts.alias_count();
  std::optional<MatchScore> best;
  auto offer = [&](const std::optional<MatchScore>& s) {
    // On a tie the later answer replaces the earlier, so the order of the offers is part of the
    // ranking.
    if (s && (!best || at_least_as_good(*s, *best))) best = s;
  };

  // 1, 2: title (with its bonus) and the best alias.
  if (names_may_hold(q.mask)) {
    if (auto t = match_name(whole, 0, options)) {
      // Added before the title is offered, which lets it beat an alias of the same class and
      // similar quality. An alias of a higher class still wins.
      t->quality = saturating_add(t->quality, kTitleBonus);
      offer(t);
    }
    std::optional<MatchScore> alias_best;
    for (std::size_t i = 0; i < alias_count; ++i) {
      auto a = match_name(whole, i + 1, options);
      // The test is negated so that an alias equal to the best so far takes its place.
      if (a && (!alias_best || !better_by_class(*alias_best, *a))) alias_best = a;
    }
    offer(alias_best);
  }

  // 3, 4: metadata hits rank below every name match, so they only matter without one.
  const bool meta_may_hold = (q.mask & ~texts.keyword_mask()) == 0;
  if (!best && meta_may_hold) {
    // Numbers and queries made up of common keywords alone would hit far too many results, so at
    // least one specific word is required.
    if (!q.all_digits && q.has_specific_word && texts.keywords_may_hit()) {
      for (std::size_t i = 0; i < texts.keyword_count(); ++i) {
        if (keyword_hits(q, texts.keyword(i))) {
          offer(MatchScore{MatchClass::FuzzyOrMetadata, MatchRole::Auxiliary, kKeywordHitQuality, false});
          // All keyword hits score the same, so the first one settles it.
          break;
        }
      }
    }
    for (std::size_t i = 0; i < texts.technical_count(); ++i) {
      // Technical names count only when equal to the whole query; part of one is no hit.
      if (texts.technical(i) == q.text) {
        offer(MatchScore{MatchClass::FuzzyOrMetadata, MatchRole::Auxiliary, kTechnicalHitQuality, false});
        break;
      }
    }
  }

  // 5: word by word. Its class is at most a substring's and its quality at most the best.
  if (q.words.size() < 2) return best;
  // An answer already above anything this step can reach stands, and the work per word is saved.
  if (best && (best->match_class > MatchClass::Substring ||
               (best->match_class == MatchClass::Substring && best->quality > kBestWordByWordQuality))) {
    return best;
  }
  {
    const std::uint64_t all = texts.name_mask() | texts.keyword_mask() | texts.context_mask();
    for (const auto& w : q.words) {
      // A word with a character that none of the texts holds cannot be answered, and a single
      // unanswered word fails the whole step. For raw texts the masks are full, so this rejects
      // nothing.
      if ((w.mask & ~all) != 0) return best;
    }
  }
  // These collect the outcome over all words. The lowest values start at the top of their range,
  // so the first word sets them.
  bool all_title = true;
  bool all_name = true;
  bool any_strong = false;
  bool any_specific = false;
  bool all_name_strong = true;
  MatchClass lowest_class = MatchClass::Exact;
  std::int32_t lowest_quality = INT32_MAX;
  for (const auto& w : q.words) {
    const QueryRef wr = query_ref(w);
    std::optional<MatchScore> title_answer;
    std::optional<MatchScore> name_answer;
    if (names_may_hold(w.mask)) {
      // No title bonus is added per word; it is added once at the end, when every word was found
      // in the title.
      title_answer = match_name(wr, 0, exact_only);
      name_answer = title_answer;
      for (std::size_t i = 0; i < alias_count; ++i) {
        auto a = match_name(wr, i + 1, exact_only);
        // Strictly better only, so here a tie keeps the title or the earlier alias.
        if (a && (!name_answer || better_by_class(*a, *name_answer))) name_answer = a;
      }
    }
    bool keyword_hit = false;
    if ((w.mask & ~texts.keyword_mask()) == 0) {
      for (std::size_t i = 0; i < texts.keyword_count(); ++i) {
        if (texts.keyword_has_word(i, w)) {
          keyword_hit = true;
          // Noted even when a name answers the word as well, so a specific keyword hit can support
          // the match below.
          any_specific = any_specific || w.specific;
        }
      }
    }
    MatchScore answer;
    if (name_answer) {
      answer = *name_answer;
    } else if (keyword_hit) {
      // A name answer is preferred; the keyword counts only for a word that no name holds.
      answer = MatchScore{MatchClass::FuzzyOrMetadata, MatchRole::Auxiliary, kKeywordHitQuality, false};
    } else {
      bool in_context = false;
      if ((w.mask & ~texts.context_mask()) == 0) {
        for (std::size_t i = 0; i < texts.context_count() && !in_context; ++i) {
          in_context = texts.context_has_word(i, w);
        }
      }
      // The context is the last place to look. A word found nowhere ends the step and leaves the
      // earlier answer as it was.
      if (!in_context) return best;
      answer = MatchScore{MatchClass::FuzzyOrMetadata, MatchRole::Auxiliary, kContextWordQuality, false};
    }
    all_title = all_title && title_answer.has_value();
    all_name = all_name && name_answer.has_value();
    any_strong = any_strong || (title_answer && title_answer->strong) || (name_answer && name_answer->strong);
    // Tells only of words that a name answered; those answered elsewhere pull lowest_class down
    // instead.
    if (name_answer && !name_answer->strong) all_name_strong = false;
    lowest_class = std::min(lowest_class, answer.match_class);
    lowest_quality = std::min(lowest_quality, answer.quality);
  }
  // Without a strong word or a specific keyword hit, the words are just weak hits scattered over
  // the texts and do not make a match.
  if (!any_strong && !any_specific) return best;
  MatchScore wbw;
  // The weakest word sets the class, capped at Substring, or at FuzzyOrMetadata when only a
  // specific keyword supports the match.
  wbw.match_class = std::min(lowest_class, any_strong ? MatchClass::Substring : MatchClass::FuzzyOrMetadata);
  wbw.quality = saturating_add(saturating_add(lowest_quality, kWordByWordPenalty), all_title ? kTitleBonus : 0);
  // One word answered outside the names makes the whole answer Auxiliary, which ranks below any
  // name match.
  wbw.role = all_name ? MatchRole::Name : MatchRole::Auxiliary;
  wbw.strong = any_strong && lowest_class >= MatchClass::WordStart && all_name_strong;
  // Offered last, so it wins a tie with the answers before it.
  offer(wbw);
  return best;
}

}  // namespace

std::string debug_text(const MatchScore& s) {
  // The class is printed as its number, so the text changes if the enumerators are reordered.
  return "MatchScore { class: " + std::to_string(static_cast<unsigned>(s.match_class)) +
         ", role: " + (s.role == MatchRole::Name ? "Name" : "Auxiliary") +
         ", quality: " + std::to_string(s.quality) + ", strong: " + (s.strong ? "true" : "false") +
         " }";
}

namespace {

// The bit of one folded character.
std::uint64_t mask_bit(char32_t c) {
  // Letters take bits 0 to 25, digits 26 to 35, the blank 36, and everything else shares 37 to 63.
  unsigned bit = 0;
  if (c >= 'a' && c <= 'z') {
    bit = c - 'a';
  } else if (c >= '0' && c <= '9') {
    bit = 26 + (c - '0');
  } else if (c == ' ') {
    bit = kBlankBitIndex;
  } else {
    // Scatters the other characters over 27 bits: '-' (45) multiplies to 3485492253 modulo 2^32,
    // shifts down to 53184, leaves 21 modulo 27 and gets bit 58. Two characters on one bit can let
    // a text through needlessly but cannot rule out a right one.
    bit = 37 + ((c * 0x9E3779B1u) >> 16) % 27;
  }
  return std::uint64_t{1} << bit;
}

// The bits of every ASCII character after normalisation and folding: white space reads as
// the blank, capitals as small letters.
struct AsciiBits {
  std::array<std::uint64_t, 128> bits{};
  AsciiBits() {
    for (char32_t c = 0; c < 128; ++c) {
      const bool white = c == ' ' || (c >= 0x09 && c <= 0x0D);
      bits[c] = mask_bit(white ? U' ' : FuzzyMatcher::fold(c));
    }
  }
};
// Filled at run time while the program starts, so raw_char_mask must not be called from the
// initialiser of a static object elsewhere.
const AsciiBits kAsciiBits;

}  // namespace

std::uint64_t char_mask(std::string_view normalized) {
  // Query and packed texts both get their masks here, with the same folding; that is what lets a
  // missing bit rule a text out.
  std::uint64_t mask = 0;
  std::size_t pos = 0;
  while (pos < normalized.size()) mask |= mask_bit(FuzzyMatcher::fold(next_char(normalized, pos)));
  return mask;
}

std::uint64_t raw_char_mask(std::string_view raw) {
  // Gives the bits of the normalised text without building it. The result may hold more than
  // char_mask would give, such as the blank bit for a trailing blank; extra bits only let more
  // texts through.
  std::uint64_t mask = 0;
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const auto b = static_cast<unsigned char>(raw[pos]);
    if (b < 0x80) {
      mask |= kAsciiBits.bits[b];
      ++pos;
      continue;
    }
    char32_t c = decode_utf8(raw, pos);
    // The full-width forms lie at a fixed distance from ASCII: 0xFF21 becomes 0x41, the letter
    // 'A', which is then folded like any other.
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;  // full-width ASCII
    if (is_white_space(c)) {
      mask |= mask_bit(U' ');
    } else if (c == 0x130) {
      // The one character whose lower case is two: i and a combining dot above.
      mask |= mask_bit(U'i') | mask_bit(FuzzyMatcher::fold(0x307));
    } else {
      // Folding leaves a character's simple lower case, which may itself fold further
      // (a sign whose lower case is an accented letter).
      mask |= mask_bit(FuzzyMatcher::fold(FuzzyMatcher::fold(c)));
    }
  }
  return mask;
}

PreparedQuery prepare_query(std::string_view normalized_query, const KeywordSet& common_keywords) {
  PreparedQuery q;
  // The text is taken as already normalised. It is copied, so the prepared query does not depend
  // on the caller's string, but a QueryRef made from it does depend on the prepared query.
  q.text = std::string(normalized_query);
  q.chars = count_chars(q.text);
  q.cjk = count_cjk_chars(q.text);
  q.all_digits = is_all_digits(q.text);
  q.ascii = is_ascii(q.text);
  q.mask = char_mask(q.text);
  FuzzyMatcher::fill_buffer(q.text, q.needle);
  // On false the folded needle is incomplete; query_ref tests this flag before handing it out.
  q.needle_folds_to_ascii = fold_ascii_needle(q.needle, q.folded_needle);
  for_each_word(q.text, [&](std::string_view w) {
    PreparedQuery::Word word;
    word.text = std::string(w);
    word.chars = count_chars(w);
    word.cjk = count_cjk_chars(w);
    word.ascii = is_ascii(w);
    word.all_digits = is_all_digits(w);
    // A number such as "2024" is not specific, nor is a word from the common list; such words
    // alone do not open the keyword search.
    word.specific = !word.all_digits && !common_keywords.contains(w);
    word.mask = char_mask(w);
    FuzzyMatcher::fill_buffer(w, word.needle);
    // One specific word is enough for the whole query.
    q.has_specific_word = q.has_specific_word || word.specific;
    q.words.push_back(std::move(word));
  });
  return q;
}

PackedRange pack_texts(TextArena& arena, std::string_view title, const std::vector<std::string>& aliases,
                       const std::vector<std::string>& keywords, const std::vector<std::string>& context,
                       const std::vector<std::string>& technical) {
  // The new last text has nothing readable after it.
  arena.readable_after = 0;
  PackedRange r;
  // Ranges and offsets are indexes, not pointers, so those handed out earlier stay right when the
  // arena grows.
  r.begin = arena.texts.size();
  r.aliases = static_cast<std::uint32_t>(aliases.size());
  r.keywords = static_cast<std::uint32_t>(keywords.size());
  r.technical = static_cast<std::uint32_t>(technical.size());
  r.context = static_cast<std::uint32_t>(context.size());
  std::string normalized;
  auto add = [&](std::string_view raw, std::uint64_t& mask) {
    normalize_query_into(raw, normalized);
    PackedText t;
    // Taken before the bytes are appended, which makes it the position of the first one.
    t.offset = arena.bytes.size();
    t.size = static_cast<std::uint32_t>(normalized.size());
    arena.bytes += normalized;
    std::string_view text = normalized;
    t.chars = static_cast<std::uint32_t>(count_chars(text));
    t.mask = char_mask(text);
    // The group's mask joins those of its texts, so a character missing there is missing from each
    // of them.
    mask |= t.mask;
    arena.texts.push_back(t);
  };
  // The order of these additions has to agree with the index sums in PackedTexts; changing one
  // without the other would read the wrong group.
  add(title, r.name_mask);
  for (const auto& s : aliases) add(s, r.name_mask);
  for (const auto& s : keywords) add(s, r.keyword_mask);
  // Technical names go into the keyword mask, which match_texts tests for both groups.
  for (const auto& s : technical) add(s, r.keyword_mask);
  for (const auto& s : context) add(s, r.context_mask);
  return r;
}

PreparedTexts prepare_texts(std::string_view title, const std::vector<std::string>& aliases,
                            const std::vector<std::string>& keywords,
                            const std::vector<std::string>& context,
                            const std::vector<std::string>& technical) {
  PreparedTexts t;
  t.range = pack_texts(t.arena, title, aliases, keywords, context, technical);
  return t;
}

std::optional<MatchScore> match_text(std::string_view query, std::string_view text, MatchOptions options,
                                     MatchScratch& scratch) {
  // The mask stays 0 and no folded needle is set, so the text is searched for the whole query
  // first and scored fuzzily in a second step. No title bonus is added.
  QueryRef q{query, count_chars(query), count_cjk_chars(query), is_ascii(query), nullptr};
  return match_raw(q, text, options, scratch);
}

std::optional<MatchScore> fuzzy_match_text(std::string_view text, std::string_view query,
                                           std::size_t query_chars, MatchOptions options,
                                           MatchScratch& scratch) {
  // The CJK count may be 0 because the fuzzy step does not read it; query_chars matters only for
  // judging strength when positions are wanted.
  QueryRef q{query, query_chars, 0, is_ascii(query), nullptr};
  return fuzzy_on(text, TextForm::Normalized, q, options, scratch);
}

std::optional<MatchScore> match_candidate(std::string_view query, std::string_view title,
                                          const std::vector<std::string>& aliases,
                                          const std::vector<std::string>& keywords,
                                          const std::vector<std::string>& context,
                                          const std::vector<std::string>& technical,
                                          const KeywordSet& common_keywords, MatchOptions options,
                                          MatchScratch& scratch) {
  PreparedQuery q = prepare_query(query, common_keywords);
  // The null pointer selects the raw texts, which are normalised during the match.
  return match_candidate(q, title, aliases, keywords, context, technical, nullptr, options, scratch);
}

std::optional<MatchScore> match_candidate(const PreparedQuery& q, std::string_view title,
                                          const std::vector<std::string>& aliases,
                                          const std::vector<std::string>& keywords,
                                          const std::vector<std::string>& context,
                                          const std::vector<std::string>& technical,
                                          const PreparedTexts* prep, MatchOptions options,
                                          MatchScratch& scratch) {
  // Prepared texts take the place of the title and lists given here, so they must have been made
  // from the same strings.
  if (prep) return match_packed(q, prep->arena, prep->range, options, scratch);
  RawTexts texts(title, aliases, keywords, context, technical);
  return match_texts(q, texts, options, scratch);
}

std::optional<MatchScore> match_packed(const PreparedQuery& q, const TextArena& arena, const PackedRange& range,
                                       MatchOptions options, MatchScratch& scratch, KeywordHint keywords) {
  PackedTexts texts(arena, range, keywords);
  return match_texts(q, texts, options, scratch);
}

std::optional<MatchScore> match_title_alone(const PreparedQuery& q, const TextArena& arena, const PackedText& title,
                                            MatchOptions options, MatchScratch& scratch) {
  // Takes the same steps as the title part of match_texts, bonus included, without looking at
  // aliases or metadata.
  if ((q.mask & ~title.mask) != 0) return std::nullopt;
  std::optional<MatchScore> t = q.text.empty() ? kEmptyMatch
                                               : match_in(query_ref(q), arena.text(title), TextForm::Normalized, options,
                                                          scratch, title.chars, after_texts_of(arena));
  if (t) t->quality = saturating_add(t->quality, kTitleBonus);
  return t;
}

std::optional<MatchScore> add_fuzzy_names(const PreparedQuery& q, const PreparedTexts& prep,
                                          const std::optional<MatchScore>& without_fuzzy, MatchScratch& scratch) {
  return add_fuzzy_names(q, prep.arena, prep.range, without_fuzzy, scratch);
}

std::optional<MatchScore> add_fuzzy_names(const PreparedQuery& q, const TextArena& arena, const PackedRange& range,
                                          const std::optional<MatchScore>& without_fuzzy, MatchScratch& scratch) {
  const QueryRef whole = query_ref(q);
  const PackedTexts texts(arena, range);
  // Goes straight to the fuzzy step. A name that holds the query whole gets a mere fuzzy answer
  // here, and the better one is expected in `without_fuzzy`.
  auto fuzzy_name = [&](std::size_t i) -> std::optional<MatchScore> {
    const PackedText& t = texts.name(i);
    if ((whole.mask & ~t.mask) != 0) return std::nullopt;
    return fuzzy_on(texts.text(t), TextForm::Normalized, whole, MatchOptions{.fuzzy = true}, scratch,
                    t.chars == t.size, texts.after());
  };
  // The partial answers in their order (title, aliases, then the metadata and word-by-word
  // answers that `without_fuzzy` already holds); a later one wins a tie.
  std::optional<MatchScore> best = fuzzy_name(0);
  if (best) best->quality = saturating_add(best->quality, kTitleBonus);
  std::optional<MatchScore> alias_best;
  for (std::size_t i = 0; i < texts.alias_count(); ++i) {
    auto a = fuzzy_name(i + 1);
    // Ties go to the later alias, as in match_texts, so that both ways of matching agree.
    if (a && (!alias_best || !better_by_class(*alias_best, *a))) alias_best = a;
  }
  if (alias_best && (!best || at_least_as_good(*alias_best, *best))) best = alias_best;
  // Compared last, as its metadata and word-by-word answers come last in match_texts. An Auxiliary
  // answer still loses to a fuzzy name match, because the role is compared first.
  if (without_fuzzy && (!best || at_least_as_good(*without_fuzzy, *best))) best = without_fuzzy;
  return best;
}

}  // namespace vemra::engine
