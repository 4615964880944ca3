/*
 * Checks how a query is scored against one text and against a candidate made of title, aliases,
 * keywords, context and technical texts. Tables of worked cases fix the class, role, quality and
 * strength of an answer. Randomised tests with fixed seeds then compare the faster paths (prepared
 * texts, one pass over the title, a fuzzy step added later, a quality floor, character masks) with
 * the plain one. Queries must be normalised before they reach the matcher, which the two helpers
 * do for the table tests.
 */
#include "core/engine/matching.h"

#include <gtest/gtest.h>

#include <random>

#include "real_paths_sample.h"

namespace vemra::engine {

// Has to sit in the namespace of MatchScore and outside the unnamed one, because GoogleTest finds
// it by argument-dependent lookup.
void PrintTo(const MatchScore& s, std::ostream* os) { *os << debug_text(s); }

namespace {

using Strings = std::vector<std::string>;

// The members follow the argument order of match_candidate, and the defaults let a case list only
// the texts it needs. An empty {} skips a group in between.
struct Texts {
  std::string title;
  Strings aliases = {};
  Strings keywords = {};
  Strings context = {};
  Strings technical = {};
};

constexpr MatchOptions kFuzzy{.fuzzy = true};
constexpr MatchOptions kExactOnly{.fuzzy = false};
// A fuzzy answer can be strong only when positions are requested, so tests of that flag use these
// options.
constexpr MatchOptions kFuzzyWithPositions{.fuzzy = true, .want_positions = true};

// Normalises the query but hands the texts over raw. The scratch is new on each call, so no case
// depends on what an earlier one left behind.
std::optional<MatchScore> match(const std::string& query, const Texts& t, const KeywordSet& common = {},
                                MatchOptions options = kFuzzy) {
  MatchScratch scratch;
  return match_candidate(normalize_query(query), t.title, t.aliases, t.keywords, t.context, t.technical,
                         common, options, scratch);
}

std::optional<MatchScore> text(const std::string& query, const std::string& t, MatchOptions options = kFuzzy) {
  MatchScratch scratch;
  return match_text(normalize_query(query), t, options, scratch);
}

constexpr MatchRole N = MatchRole::Name;
constexpr MatchRole A = MatchRole::Auxiliary;
constexpr MatchClass kEmpty = MatchClass::EmptyQuery;
constexpr MatchClass kFuzzyOrMeta = MatchClass::FuzzyOrMetadata;
constexpr MatchClass kSubstring = MatchClass::Substring;
constexpr MatchClass kWordStart = MatchClass::WordStart;
constexpr MatchClass kPrefix = MatchClass::Prefix;
constexpr MatchClass kExact = MatchClass::Exact;

TEST(MatchText, ClassesAndQualitiesOfOneText) {
  struct Case {
    std::string query;
    std::string text;
    std::optional<MatchScore> expected;
  };
  // Seven characters in 21 bytes, which shows that quality counts characters: the cases using it
  // expect kExactQuality - 7.
  const std::string cjk_title = "\xE6\x88\x91\xE7\x9A\x84\xE8\xAE\xB0\xE4\xBA\x8B\xE6\x9C\xAC\xE5\xB7\xA5\xE5\x85\xB7";
  // An exact match has full quality. Otherwise the length of the whole normalised text is
  // subtracted: "Note pad" costs 8 with its blank and "Notepad pad" costs 11. The result never
  // drops below 1, as the text of 1200 characters shows. A single letter at a later word start is
  // not strong, while a single letter as a prefix is.
  const Case cases[] = {
      {"note", "Notepad", MatchScore{kPrefix, N, kExactQuality - 7, true}},  // the length score: 7 characters
      {"notepad", "NOTEPAD", MatchScore{kExact, N, kExactQuality, true}},
      {"pad", "Notepad", MatchScore{kSubstring, N, kExactQuality - 7, false}},
      {"pad", "Note pad", MatchScore{kWordStart, N, kExactQuality - 8, true}},
      {"p", "Note pad", MatchScore{kWordStart, N, kExactQuality - 8, false}},
      {"pad", "Notepad pad", MatchScore{kWordStart, N, kExactQuality - 11, true}},  // a later occurrence at a word start
      {"pad", "note-pad", MatchScore{kWordStart, N, kExactQuality - 8, true}},
      {"\xE8\xAE\xB0\xE4\xBA\x8B", cjk_title, MatchScore{kWordStart, N, kExactQuality - 7, true}},
      {"\xE8\xAE\xB0", cjk_title, MatchScore{kSubstring, N, kExactQuality - 7, false}},
      {"a", std::string(1200, 'a'), MatchScore{kPrefix, N, 1, true}},
      {"", "anything", MatchScore{kEmpty, N, 0, false}},
      {"note", "  Note   Pad ", MatchScore{kPrefix, N, kExactQuality - 8, true}},  // normalised before matching
      {"caf\xC3\xA9", "Le Caf\xC3\x89", MatchScore{kWordStart, N, kExactQuality - 7, true}},
      {"zzz", "Notepad", std::nullopt},
  };
  for (const auto& c : cases) {
    // Fuzzy matching is off, so nullopt for "zzz" comes from the substring steps alone.
    EXPECT_EQ(text(c.query, c.text, kExactOnly), c.expected) << c.query << " / " << c.text;
  }
}

TEST(MatchText, FuzzyOnlyWhenAllowedAndClassOne) {
  // n, t, p and d occur in "Notepad" in that order, which is enough for a fuzzy match. "dpn" uses
  // letters of the same text in the wrong order and finds nothing.
  auto m = text("ntpd", "Notepad", kFuzzy);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->match_class, kFuzzyOrMeta);
  EXPECT_EQ(m->role, N);
  EXPECT_GT(m->quality, 0);
  EXPECT_FALSE(m->strong);  // no positions asked
  EXPECT_FALSE(text("ntpd", "Notepad", kExactOnly));
  EXPECT_FALSE(text("dpn", "Notepad", kFuzzy));
}

TEST(MatchText, FuzzyStrongRules) {
  struct Case {
    std::string query;
    std::string text;
    bool strong;
  };
  const Case cases[] = {
      {"vsc", "Visual Studio Code", true},    // every position a word start
      {"vs", "Visual Studio Code", false},    // two characters never strong
      {"notpad", "Notepad", true},            // one gap inside a word
      {"ntpd", "Notepad", false},             // scattered
      {"ntp", "no-tp", false},                // compact but across a non-alphanumeric character
      {"cafe", "Caf\xC3\xA9s", true},         // accents folded: a compact alphanumeric run
  };
  for (const auto& c : cases) {
    auto m = text(c.query, c.text, kFuzzyWithPositions);
    ASSERT_TRUE(m) << c.query << " / " << c.text;
    EXPECT_EQ(m->match_class, kFuzzyOrMeta);
    EXPECT_EQ(m->strong, c.strong) << c.query << " / " << c.text;
  }
}

// The floor gives up only fuzzy answers whose quality with the title's bonus stays below it;
// every answer given is the one without a floor. ASCII texts (as typed and normalised) and
// others: CJK, accents, combining marks, typographic punctuation.
TEST(MatchText, AFloorGivesUpOnlyFuzzyAnswersBelowIt) {
  // The last literal is split after \xAA because the e that follows would otherwise be read as
  // part of the hex escape.
  const std::vector<std::string> texts = {
      "Notepad", "No Text Entry", "nothing to paste", "Couldn\xE2\x80\x99t open the text editor",
      "Caf\xC3\xA9 Noteb\xC3\xB6ok", "no\xCC\x88te t\xC3\xA9l\xC3\xA9", "\xE6\x96\x87\xE4\xBB\xB6 notes \xE2\x80\xA6",
      "NOTE_EDITOR", "n-o-t-e", "  two  blanks\tand a tab  ", "a/b/notes.txt", "\xE2\x84\xAA" "elvin note"};
  const std::vector<std::string> queries = {"note", "noet", "ntpd", "nte", "ce", "kn", "n o", "te"};
  // Two scratches, because the floor is stored in the scratch: free keeps its default while
  // floored gets a new value for each call.
  MatchScratch free;
  MatchScratch floored;
  for (const auto& t : texts) {
    for (const auto& q : queries) {
      const auto want = match_text(q, t, kFuzzy, free);
      // The range runs from below zero to two above the score with its bonus, so floors on both
      // sides of the threshold are tried. Without a match a few small floors are enough.
      const int top = want ? want->quality + kTitleBonus + 2 : 2;
      for (int floor = -2; floor <= top; ++floor) {
        floored.fuzzy_floor = floor;
        const auto got = match_text(q, t, kFuzzy, floored);
        // An answer that is given must equal the one without a floor. None may be missing unless
        // the unfloored answer is fuzzy and scores below the floor with its bonus. For a total of
        // T, a floor of T must still answer, while T + 1 permits giving up but does not demand it.
        if (got || !want || want->match_class != kFuzzyOrMeta || want->quality + kTitleBonus >= floor) {
          ASSERT_EQ(got, want) << "query=" << q << " text=" << t << " floor " << floor;
        }
      }
    }
  }
}

// A prepared ASCII query finds itself whole and scores itself fuzzily in one pass over an ASCII
// title: the same answers as the substring steps followed by the fuzzy step, on real file names
// and generated titles (capitals, digits, delimiters, repeats, texts over 128 bytes), with
// queries that are whole titles, prefixes, pieces at and inside words, and typos.
TEST(MatchCandidate, OnePassOverAnAsciiTitleAnswersAsTheStepsDo) {
  std::vector<std::string> titles;
  // Keeps the file name only. For a path without a slash, npos + 1 wraps to 0 and the whole string
  // is used.
  for (const std::string& p : real_paths_sample()) titles.push_back(p.substr(p.find_last_of('/') + 1));
  // The fixed seed gives the same titles on every run, so a failure can be repeated.
  std::mt19937 rng(13);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const std::vector<std::string> pieces = {"Note", "pad", "NOTE", "notes", "Text", "x", "2", "10", "-", "_",
                                           ".", "/", " ", "Editor", "noNote", "n", "o", "t", "e"};
  for (int i = 0; i < 400; ++i) {
    std::string t;
    // One title in eight is built from up to 60 pieces and the others from up to 8, which mixes
    // long texts with ordinary ones.
    for (std::size_t k = 1 + below(i % 8 == 0 ? 60 : 8); k-- > 0;) t += pieces[below(pieces.size())];
    titles.push_back(t);
  }
  // Each path has its own scratch, so leftovers from one cannot hide a mistake in the other.
  MatchScratch steps;
  MatchScratch one_pass;
  std::size_t fuzzy = 0;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    const std::string& t = titles[i];
    const std::string normal = normalize_query(t);
    // The whole title, its start, a slice from its middle and fixed words with and without typos.
    // A slice from the middle is valid even for an empty title, as substr accepts a position equal
    // to the size.
    std::vector<std::string> queries = {normal, normal.substr(0, 3), normal.substr(normal.size() / 2, 3), "note",
                                        "noet", "nte", "ntpd"};
    // Swaps the third and fourth bytes: "notepad" gives "noetp". Index 4 is read, hence the
    // minimum size of five.
    if (normal.size() >= 5) queries.push_back(normal.substr(0, 2) + normal[3] + normal[2] + normal[4]);
    // One to four bytes from the start of another title, which may or may not occur in this one.
    queries.push_back(normalize_query(titles[(i * 7 + 1) % titles.size()]).substr(0, 1 + i % 4));
    const PreparedTexts prepared = prepare_texts(t, {}, {}, {}, {});
    for (const std::string& q : queries) {
      // Slices can be empty or begin or end with a blank. The matcher expects normalised queries,
      // so these are skipped. It also guarantees that the padding loop below ends, since q adds at
      // least one byte each time.
      if (q.empty() || q != normalize_query(q)) continue;
      auto want = match_text(q, t, kFuzzy, steps);
      // match_text knows nothing of roles within a candidate, so the title's bonus is added here
      // to make the two comparable.
      if (want) want->quality += kTitleBonus;
      const PreparedQuery pq = prepare_query(q, {});
      ASSERT_EQ(match_candidate(pq, t, {}, {}, {}, {}, &prepared, kFuzzy, one_pass), want) << "query=" << q << " title=" << t;
      ASSERT_EQ(match_candidate(pq, t, {}, {}, {}, {}, nullptr, kFuzzy, one_pass), want) << "query=" << q << " title=" << t;
      // Texts read where they sit, followed by bytes that would complete the query.
      PreparedTexts followed = prepared;
      while (followed.arena.bytes.size() < prepared.arena.bytes.size() + FuzzyMatcher::kReadableAfter) {
        // Repeats the query directly behind the stored texts. A matcher that treated the readable
        // bytes after a text as part of it would find a match that is not there.
        followed.arena.bytes += q;
      }
      followed.arena.readable_after = FuzzyMatcher::kReadableAfter;
      ASSERT_EQ(match_candidate(pq, t, {}, {}, {}, {}, &followed, kFuzzy, one_pass), want) << "query=" << q << " title=" << t;
      fuzzy += want && want->match_class == kFuzzyOrMeta;
    }
  }
  // Guards the test itself: without enough fuzzy answers, the comparisons above would say little
  // about the fuzzy pass.
  EXPECT_GT(fuzzy, 100u);
}

TEST(MatchCandidate, WorkedExamples) {
  struct Case {
    std::string name;
    std::string query;
    Texts texts;
    std::optional<MatchScore> expected;
  };
  // Word by word, the weakest word decides. "code studio" takes 7 characters from the alias and 13
  // from the title, so 13 is subtracted, and the title bonus is missing because one word came from
  // the alias. "studio visual" finds both words in the 18-character title and keeps the bonus.
  // Such answers have class Substring at most, even where a single word is a prefix.
  const Case cases[] = {
      {"title prefix gets the title bonus", "note", {"Notepad"}, MatchScore{kPrefix, N, kExactQuality - 7 + kTitleBonus, true}},
      {"word by word", "studio visual", {"Visual Studio Code"}, MatchScore{kSubstring, N, kExactQuality - 18 + kWordByWordPenalty + kTitleBonus, true}},
      {"empty query", "", {"Anything", {"alias"}}, MatchScore{kEmpty, N, kTitleBonus, false}},
      {"alias beats title by class", "np", {"Text Editor", {"np"}}, MatchScore{kExact, N, kExactQuality, true}},
      {"keyword hit", "editor", {"Notepad", {}, {"Text Editor"}}, MatchScore{kFuzzyOrMeta, A, kKeywordHitQuality, false}},
      {"technical hit", "notepad.exe", {"Text", {}, {}, {}, {"NOTEPAD.EXE"}}, MatchScore{kFuzzyOrMeta, A, kTechnicalHitQuality, false}},
      {"digits never hit a keyword", "12", {"Alpha", {}, {"12"}}, std::nullopt},
      {"substring title beats keyword", "pad", {"Notepad", {}, {"pad"}}, MatchScore{kSubstring, N, kExactQuality - 7 + kTitleBonus, false}},
      {"missing word gives no word-by-word answer", "studio zzz", {"Visual Studio Code"}, std::nullopt},
      {"keyword words in order", "text editor", {"Notepad", {}, {"plain text editor"}}, MatchScore{kFuzzyOrMeta, A, kKeywordHitQuality, false}},
      {"keyword words out of order", "editor text", {"Notepad", {}, {"plain text editor"}},
       // both words hit the keyword (specific), none hits a name: word-by-word gives class 1
       MatchScore{kFuzzyOrMeta, A, kKeywordHitQuality + kWordByWordPenalty, false}},
      {"context word", "studio paint", {"Visual Studio", {}, {}, {"Paint tools"}}, MatchScore{kFuzzyOrMeta, A, kContextWordQuality + kWordByWordPenalty, false}},
      {"word-by-word via alias", "code studio", {"Visual Studio", {"VS Code"}}, MatchScore{kSubstring, N, kExactQuality - 13 + kWordByWordPenalty, true}},
  };
  for (const auto& c : cases) {
    // Runs with fuzzy matching on, so the nullopt cases also show that no fuzzy answer steps in.
    EXPECT_EQ(match(c.query, c.texts), c.expected) << c.name;
  }
}

TEST(MatchCandidate, CommonKeywordAloneDoesNotHit) {
  // "tool" is in both keywords, yet as a common word it cannot produce a hit alone.
  KeywordSet common{"tool"};
  Texts t{"Alpha", {}, {"tool", "paint tool"}};
  EXPECT_FALSE(match("tool", t, common));
  // A second, specific word lets the keyword count.
  EXPECT_EQ(match("paint tool", t, common), (MatchScore{kFuzzyOrMeta, A, kKeywordHitQuality, false}));
}

TEST(MatchCandidate, FuzzyTwoCharactersNeverStrong) {
  Texts t{"Visual Studio"};
  // Both letters are word starts and positions are requested, so only the length of the query
  // prevents a strong answer.
  auto m = match("vs", t, {}, kFuzzyWithPositions);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->match_class, kFuzzyOrMeta);
  EXPECT_FALSE(m->strong);
}

// The prepared path (normalised texts and character sets built at publish time) must answer
// exactly as matching the raw texts does.
TEST(MatchCandidate, PreparedTextsGiveTheSameAnswers) {
  const std::vector<std::string> pieces = {
      "note", "Pad", "visual", "Studio", "code", "caf\xC3\xA9", "CAF\xC3\x89", "\xE8\xAE\xB0\xE4\xBA\x8B",
      "\xE6\x9C\xAC", "12", "tool", "x", "-", "/", "  ", "\xE3\x80\x80", "n", "t", "p", "d", "s"};
  std::mt19937 rng(7);
  auto phrase = [&](int max_words) {
    std::string s;
    int n = std::uniform_int_distribution<int>(0, max_words)(rng);
    for (int i = 0; i < n; ++i) {
      // One time in four the pieces are joined without a blank, which yields words of mixed case,
      // script and digits.
      if (i > 0) s += std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? "" : " ";
      s += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    }
    return s;
  };
  auto list = [&](int max_items) {
    Strings v;
    int n = std::uniform_int_distribution<int>(0, max_items)(rng);
    for (int i = 0; i < n; ++i) v.push_back(phrase(3));
    return v;
  };
  KeywordSet common{"tool", "code"};
  MatchScratch a;
  MatchScratch b;
  for (int round = 0; round < 20000; ++round) {
    // The elements of a braced list are evaluated from left to right, so the random draws happen
    // in a fixed order. Function arguments would not promise that.
    Texts t{phrase(4), list(2), list(3), list(2), list(1)};
    std::string q = normalize_query(phrase(3));
    // Cycles of three and two rounds combine, so every six rounds cover all four settings of the
    // two options.
    const MatchOptions options{.fuzzy = round % 3 != 0, .want_positions = round % 2 == 0};
    // The common keywords enter through the prepared query, which is why the prepared call below
    // takes no such set.
    PreparedQuery pq = prepare_query(q, common);
    PreparedTexts pt = prepare_texts(t.title, t.aliases, t.keywords, t.context, t.technical);
    auto raw = match_candidate(q, t.title, t.aliases, t.keywords, t.context, t.technical, common, options, a);
    auto prepared = match_candidate(pq, t.title, t.aliases, t.keywords, t.context, t.technical, &pt, options, b);
    ASSERT_EQ(raw, prepared) << "query=" << q << " title=" << t.title;
    // The fuzzy step added afterwards to an answer without it gives the same answer.
    if (!options.want_positions && options.fuzzy && !q.empty()) {
      auto without = match_candidate(pq, t.title, t.aliases, t.keywords, t.context, t.technical, &pt, kExactOnly, b);
      // Answers that already match a name as a substring or better are left out; the fuzzy step is
      // compared only where none or a weaker one exists.
      if (!(without && without->role == MatchRole::Name && without->match_class >= kSubstring)) {
        ASSERT_EQ(add_fuzzy_names(pq, pt, without, b), prepared) << "query=" << q << " title=" << t.title;
      }
    }
  }
}

// The set read from a raw text holds every character of its normal form, so rejecting raw
// texts by it never rejects one that matches; beyond that it may only add the blank.
TEST(CharMask, RawTextSetCoversItsNormalForm) {
  // Mixes plain, accented and full-width letters, several kinds of blank and a byte that is not
  // valid UTF-8, since the mask is read from text that nothing has checked yet.
  const Strings pieces = {"Note", "PAD", "caf\xC3\xA9", "\xC3\x89T\xC3\x89", "\xC4\xB0stanbul", "\xE2\x84\xAA" "elvin",
                          "\xE2\x84\xAB", "\xEF\xBC\xA1\xEF\xBD\x82", "\xCE\xA3\xCE\x91", "\xE1\xBA\x9E", "\xC8\xBA",
                          "\xE8\xAE\xB0\xE4\xBA\x8B", " ", "\t", "\xE3\x80\x80", "\xC2\xA0", "\xFF", "9", "-"};
  std::mt19937 rng(3);
  for (int round = 0; round < 5000; ++round) {
    std::string raw;
    for (int n = std::uniform_int_distribution<int>(0, 5)(rng); n-- > 0;) {
      raw += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    }
    const std::uint64_t normal = char_mask(normalize_query(raw));
    const std::uint64_t from_raw = raw_char_mask(raw);
    // Bits of the normal form that the raw set lacks; a single one could wrongly reject a matching
    // text.
    ASSERT_EQ(normal & ~from_raw, 0u) << raw;
    // The other direction, with the blank excused: "Note " normalises to "note", so its trailing
    // blank may appear only in the raw set.
    ASSERT_EQ(from_raw & ~normal & ~char_mask(" "), 0u) << raw;
  }
}

}  // namespace
}  // namespace vemra::engine
