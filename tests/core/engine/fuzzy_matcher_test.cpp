#include "core/engine/fuzzy_matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "core/engine/fuzzy_kernels_p.h"
#include "real_paths_sample.h"
#include "utils/text.h"
#include "utils/unicode.h"
#include "utils/utf8.h"

namespace vemra::engine {
namespace {

std::optional<std::uint16_t> score(const std::string& hay, const std::string& needle,
                                   std::vector<std::uint32_t>* pos = nullptr) {
  FuzzyMatcher m;
  std::u32string h;
  std::u32string n;
  FuzzyMatcher::fill_buffer(hay, h);
  FuzzyMatcher::fill_buffer(needle, n);
  if (pos) return m.fuzzy_indices(h, n, *pos);
  return m.fuzzy_match(h, n);
}

TEST(FuzzyMatcher, RequiresCharactersInOrder) {
  EXPECT_TRUE(score("notepad", "ntpd"));
  EXPECT_FALSE(score("notepad", "dpn"));
  EXPECT_FALSE(score("ab", "abc"));
}

TEST(FuzzyMatcher, ScoresFollowTheDocumentedConstants) {
  // n at the text start (white boundary, doubled), then o, t, e consecutive.
  EXPECT_EQ(score("notes", "note"), 16 + 2 * 10 + 3 * (16 + 4));
  // n, then t after a gap of one, p after a gap of one, d after a gap of one.
  EXPECT_EQ(score("notepad", "ntpd"), 16 + 20 + 3 * (16 - 3));
  // Word starts after white space and after a delimiter.
  EXPECT_EQ(score("a b", "ab"), (16 + 20) + (16 - 3 + 10));
  EXPECT_EQ(score("a/b", "ab"), (16 + 20) + (16 - 3 + 9));
}

TEST(FuzzyMatcher, PicksTheBestAlignmentNotTheFirst) {
  std::vector<std::uint32_t> pos;
  // "vs" could take the v and s of "visual"; the word start of "studio" scores higher.
  ASSERT_TRUE(score("visual studio", "vs", &pos));
  EXPECT_EQ(pos, (std::vector<std::uint32_t>{0, 7}));
  ASSERT_TRUE(score("xaxb ab", "ab", &pos));
  EXPECT_EQ(pos, (std::vector<std::uint32_t>{5, 6}));
}

TEST(FuzzyMatcher, IgnoresCaseFoldsLatinAccentsAndHasNoPrefixPreference) {
  EXPECT_EQ(score("CAF\xC3\x89", "cafe"), score("cafe", "cafe"));
  EXPECT_EQ(score("\xC5\x81\xC3\xB3" "d\xC5\xBA", "lodz"), score("lodz", "lodz"));
  // The same word later in the text scores the same as at the start.
  EXPECT_EQ(score("note", "note"), score("my note", "note"));
}

TEST(FuzzyMatcher, IndicesAgreeWithScoreOnly) {
  std::vector<std::uint32_t> pos;
  auto with = score("the quick brown fox", "qbf", &pos);
  EXPECT_EQ(with, score("the quick brown fox", "qbf"));
  EXPECT_EQ(pos, (std::vector<std::uint32_t>{4, 10, 16}));
}

// The byte kernel for ASCII texts gives the general matcher's answer: random texts over letters
// of both cases, digits, blanks and delimiters (a quarter of them longer than 64 bytes, so that a
// character's places span several words), and needles drawn from them or made up.
TEST(FuzzyMatcher, AsciiKernelAnswersLikeTheGeneralMatcher) {
  const std::string alphabet = "abnotepdNOTEPD019 /-_.:|,;()";
  std::mt19937 rng(3);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  FuzzyMatcher general;
  FuzzyMatcher ascii;
  std::u32string h;
  std::u32string n;
  for (int round = 0; round < 20000; ++round) {
    std::string hay;
    for (std::size_t i = below(round % 4 == 0 ? 200 : 40); i-- > 0;) hay += alphabet[below(alphabet.size())];
    std::string needle;
    for (std::size_t i = 1 + below(5); i-- > 0;) {
      needle += !hay.empty() && below(3) != 0 ? hay[below(hay.size())] : alphabet[below(alphabet.size())];
    }
    const bool lower = below(2) == 0;
    std::string lowered = hay;
    for (char& c : lowered) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    std::string folded = needle;
    for (char& c : folded) c = static_cast<char>(FuzzyMatcher::fold(static_cast<unsigned char>(c)));
    FuzzyMatcher::fill_buffer(lower ? lowered : hay, h);
    FuzzyMatcher::fill_buffer(needle, n);
    const auto want = general.fuzzy_match(h, n);
    const auto capitals = lower ? FuzzyMatcher::Capitals::AsSmall : FuzzyMatcher::Capitals::AsTheyAre;
    ASSERT_EQ(ascii.fuzzy_match_ascii(hay, folded, capitals), want)
        << "\"" << hay << "\" \"" << needle << "\" lower " << lower;
    // With a floor, a score that reaches it is still answered; one below it may be dropped.
    const auto floor = static_cast<std::int32_t>(below(160)) - 20;
    const auto above = ascii.fuzzy_match_ascii(hay, folded, capitals, floor);
    if (want && *want >= floor) {
      ASSERT_EQ(above, want) << "\"" << hay << "\" \"" << needle << "\" floor " << floor;
    } else if (above) {
      ASSERT_EQ(above, want) << "\"" << hay << "\" \"" << needle << "\" floor " << floor;
    }
  }
}

// The same on real file paths, raw and lowered, with needles typed from other paths' names:
// their first letters, a typo (two letters swapped) and letters spread over a whole path.
TEST(FuzzyMatcher, AsciiKernelAnswersLikeTheGeneralMatcherOnRealPaths) {
  const std::vector<std::string> paths = real_paths_sample();
  std::vector<std::string> needles;
  for (std::size_t i = 0; i < paths.size(); i += 7) {
    const std::string& p = paths[i];
    std::string name = p.substr(p.find_last_of('/') + 1);
    for (char& c : name) c = static_cast<char>(FuzzyMatcher::fold(static_cast<unsigned char>(c)));
    needles.push_back(name.substr(0, 3));
    if (name.size() >= 5) needles.push_back(name.substr(0, 2) + name[3] + name[2] + name[4]);
    std::string spread;
    for (std::size_t j = 1; j < p.size(); j += p.size() / 6 + 1) spread += p[j];
    for (char& c : spread) c = static_cast<char>(FuzzyMatcher::fold(static_cast<unsigned char>(c)));
    needles.push_back(spread);
  }
  FuzzyMatcher general;
  FuzzyMatcher ascii;
  std::u32string h;
  std::u32string n;
  std::size_t matched = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& hay = paths[i];
    std::string lowered = hay;
    for (char& c : lowered) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    for (std::size_t k = i % 5; k < needles.size(); k += 5) {
      const std::string& needle = needles[k];
      FuzzyMatcher::fill_buffer(needle, n);
      for (const bool lower : {false, true}) {
        FuzzyMatcher::fill_buffer(lower ? lowered : hay, h);
        const auto want = general.fuzzy_match(h, n);
        const auto capitals = lower ? FuzzyMatcher::Capitals::AsSmall : FuzzyMatcher::Capitals::AsTheyAre;
        ASSERT_EQ(ascii.fuzzy_match_ascii(hay, needle, capitals), want)
            << "\"" << hay << "\" \"" << needle << "\" lower " << lower;
        matched += want.has_value();
      }
    }
  }
  EXPECT_GT(matched, 1000u);  // the needles do find most of what they were typed from
}

// Asked with a floor, the byte kernel answers a score exactly or not at all, and always answers
// a score that reaches the floor: every floor from below 0 to above the score, on awkward texts
// (repeats, camel humps and digits, places and bonuses across 64-byte words, long texts, a score
// clamped at 0) and on real paths.
TEST(FuzzyMatcher, AsciiKernelWithAFloorAnswersExactlyOrNotAtAll) {
  struct Case {
    std::string hay;
    std::string needle;  // folded
  };
  const std::string x63(63, 'x');
  const std::string spaced = "n" + std::string(120, '.') + "o" + std::string(200, '-') + "t e";
  std::vector<Case> cases = {
      {"nnnnoooottttteeee", "note"},
      {"nonononotetetete", "note"},
      {"No Text Entry", "note"},
      {"n o t e", "note"},
      {"NoteBook4Notes", "nb4n"},
      {"abc1def2GHI", "c1d2g"},
      {x63 + "aB", "ab"},       // the camel hump sits in bit 0 of the second word
      {x63 + " n" + x63 + "ote", "note"},
      {x63 + x63 + "/note", "note"},
      {"a" + std::string(100, 'x') + "b", "ab"},  // the score is below 0 and clamped to 0
      {spaced, "note"},
      {std::string(70, 'a'), std::string(66, 'a')},
      {"a/b:c;d|e,f g", "abcdefg"},
      {"__init__.py", "_i_p"},
  };
  std::mt19937 rng(11);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const std::string alphabet = "notepdNOTE09 /-_.:";
  for (int round = 0; round < 300; ++round) {
    std::string hay;
    for (std::size_t i = 1 + below(round % 5 == 0 ? 700 : 90); i-- > 0;) hay += alphabet[below(alphabet.size())];
    std::string needle;
    for (std::size_t i = 1 + below(6); i-- > 0;) needle += hay[below(hay.size())];
    for (char& c : needle) c = ascii_lower(c);
    cases.push_back({hay, needle});
  }
  const std::vector<std::string> paths = real_paths_sample();
  for (std::size_t i = 0; i < paths.size(); i += 5) {
    const std::string& other = paths[(i * 7 + 3) % paths.size()];
    std::string name = other.substr(other.find_last_of('/') + 1);
    for (char& c : name) c = ascii_lower(c);
    cases.push_back({paths[i], name.substr(0, std::min<std::size_t>(name.size(), 1 + i % 5))});
  }
  FuzzyMatcher general;
  FuzzyMatcher kernel;
  std::u32string h;
  std::u32string n;
  std::size_t given_up = 0;
  for (const Case& c : cases) {
    for (const auto capitals : {FuzzyMatcher::Capitals::AsTheyAre, FuzzyMatcher::Capitals::AsSmall}) {
      std::string read = c.hay;
      if (capitals == FuzzyMatcher::Capitals::AsSmall) {
        for (char& ch : read) ch = ascii_lower(ch);
      }
      FuzzyMatcher::fill_buffer(read, h);
      FuzzyMatcher::fill_buffer(c.needle, n);
      const auto want = general.fuzzy_match(h, n);
      const int top = want ? *want + 2 : 2;
      std::vector<std::int32_t> floors = {INT32_MIN, INT32_MAX};
      for (int f = -2; f <= top; ++f) floors.push_back(f);
      for (const std::int32_t floor : floors) {
        const auto got = kernel.fuzzy_match_ascii(c.hay, c.needle, capitals, floor);
        if (got) {
          ASSERT_EQ(got, want) << "\"" << c.hay << "\" \"" << c.needle << "\" floor " << floor;
        } else {
          ASSERT_FALSE(want && *want >= floor) << "\"" << c.hay << "\" \"" << c.needle << "\" floor " << floor;
          given_up += want.has_value();
        }
      }
    }
  }
  EXPECT_GT(given_up, 0u);
}

// A text followed by readable bytes is read where it is, and answers as its copy does, however
// the bytes after it would read: the needle again (so that it would run on past the text's end),
// capitals after a small letter, digits, letters after a text that ends in a letter, blanks.
// Texts end at every place of a 16-byte load and a 64-byte word; the bytes after the text are
// exactly kReadableAfter, so a read past them is a fault the address checker sees.
TEST(FuzzyMatcher, KernelReadingInPlaceIgnoresTheBytesAfterTheText) {
  const std::string alphabet = "notepdNOTE09 /-_.:";
  std::mt19937 rng(23);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  struct Case {
    std::string hay;
    std::string needle;  // folded
  };
  std::vector<Case> cases = {{"no", "note"},      {"xx no", "note"},   {"not", "note"},  {"a", "ab"},
                             {"na", "nab"},       {"n", "n"},          {"noteb", "nb"},  {"text no", "note"},
                             {"dev_", "dev2"},    {std::string(63, 'x') + "n", "no"}};
  for (std::size_t n = 1; n <= 140; ++n) {
    std::string hay;
    for (std::size_t i = 0; i < n; ++i) hay += alphabet[below(alphabet.size())];
    std::string needle;
    for (std::size_t i = 1 + below(5); i-- > 0;) needle += ascii_lower(hay[below(hay.size())]);
    cases.push_back({hay, needle});
    cases.push_back({hay, needle + "e"});
    cases.push_back({hay.substr(0, n - 1) + needle[0], needle});
  }
  FuzzyMatcher copied;
  FuzzyMatcher in_place;
  std::size_t differs_from_copy = 0;  // answers that reading the bytes after the text would change
  for (const Case& c : cases) {
    std::string upper = c.needle;
    for (char& ch : upper) ch = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
    for (const std::string& after : {c.needle, upper, std::string("B1"), std::string("a"), std::string(" "),
                                     std::string("\xE6\x96\x87")}) {
      std::vector<char> bytes(c.hay.begin(), c.hay.end());
      while (bytes.size() < c.hay.size() + FuzzyMatcher::kReadableAfter) bytes.push_back(after[bytes.size() % after.size()]);
      const std::string_view hay(bytes.data(), c.hay.size());
      const std::string_view whole(bytes.data(), bytes.size());
      for (const auto capitals : {FuzzyMatcher::Capitals::AsTheyAre, FuzzyMatcher::Capitals::AsSmall}) {
        for (const std::int32_t floor : {INT32_MIN, 1, 40, 60, 90}) {
          const auto want = copied.fuzzy_match_ascii(c.hay, c.needle, capitals, floor);
          ASSERT_EQ(in_place.fuzzy_match_ascii(hay, c.needle, capitals, floor, FuzzyMatcher::After::Readable), want)
              << "\"" << c.hay << "\" then \"" << after << "\" \"" << c.needle << "\" floor " << floor;
          const auto found = copied.find_ascii(c.hay, c.needle, capitals, floor);
          const auto got = in_place.find_ascii(hay, c.needle, capitals, floor, FuzzyMatcher::After::Readable);
          ASSERT_EQ(got.found, found.found) << "\"" << c.hay << "\" then \"" << after << "\" \"" << c.needle << "\"";
          ASSERT_EQ(got.fuzzy, found.fuzzy) << "\"" << c.hay << "\" then \"" << after << "\" \"" << c.needle << "\"";
          const auto longer = copied.find_ascii(whole.substr(0, std::min(whole.size(), c.hay.size() + 8)), c.needle,
                                                capitals, floor);
          differs_from_copy += longer.found != found.found || longer.fuzzy != found.fuzzy;
        }
      }
    }
  }
  EXPECT_GT(differs_from_copy, 100u);  // the bytes after the texts do tempt the kernel
}

// Characters of scripts without case are folded without a lookup: every character beyond the
// Latin letters folds to its simple lower-case mapping, as the Unicode data says.
TEST(FuzzyMatcher, FoldIsTheSimpleLowerCaseBeyondLatinLetters) {
  for (char32_t c = 0x250; c < 0x110000; ++c) {
    if ((c >= 0x1E00 && c < 0x1F00) || (c >= 0xD800 && c < 0xE000)) continue;
    ASSERT_EQ(FuzzyMatcher::fold(c), unicode::simple_lower(c)) << std::hex << static_cast<std::uint32_t>(c);
  }
}

// Any UTF-8 text is read by the byte kernel one byte a character: it answers as the general
// matcher does, with a floor as the ASCII kernel, on texts of CJK, combining marks, accented
// and case-folding letters (every character that folds to ASCII), other scripts' digits, white
// space and punctuation, bytes that do not decode, and texts longer than 128 characters.
TEST(FuzzyMatcher, Utf8KernelAnswersLikeTheGeneralMatcher) {
  std::vector<std::string> pieces = {"note", "Pad", "N", "o", "T", "e", "d", "p", "1", "9", " ", "/", "-", "_", ".",
                                     "\xE6\x96\x87\xE4\xBB\xB6",    // CJK
                                     "\xE3\x81\xAE\xE3\x83\xBC",    // hiragana, a prolonged sound mark
                                     "\xEA\xB0\x80",                // a Hangul syllable
                                     "e\xCC\x81", "\xCC\x88",       // combining marks
                                     "\xE2\x80\x99", "\xE2\x80\xA6",  // quote, ellipsis
                                     "\xC2\xA0", "\xE3\x80\x80",    // no-break and ideographic space
                                     "\xC2\xB2", "\xE2\x85\xAB",    // superscript two, roman numeral twelve
                                     "\xD9\xA3",                    // Arabic-Indic digit three
                                     "\xCE\xA3\xCF\x83",            // Greek capital and small sigma
                                     "\xC3\x9F", "\xC4\xB0",        // sharp s, capital I with dot
                                     "\xFF"};                       // not UTF-8
  // Every character that folds to an ASCII character.
  for (char32_t c = 0x80; c < 0x20000; ++c) {
    if ((c >= 0xD800 && c < 0xE000) || FuzzyMatcher::fold(c) >= 0x80) continue;
    std::string s;
    append_utf8(s, c);
    pieces.push_back(s);
  }
  ASSERT_GT(pieces.size(), 300u);
  std::mt19937 rng(5);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  FuzzyMatcher general;
  FuzzyMatcher kernel;
  std::u32string h;
  std::u32string n;
  std::size_t matched = 0;
  for (int round = 0; round < 1500; ++round) {
    std::string hay;
    for (std::size_t i = 1 + below(round % 6 == 0 ? 160 : 24); i-- > 0;) {
      // Mostly the first, small pieces: texts that hold the needles.
      hay += pieces[below(3) != 0 ? below(36) : below(pieces.size())];
    }
    FuzzyMatcher::fill_buffer(hay, h);
    std::string needle;
    for (std::size_t i = 1 + below(4); i-- > 0;) {
      const char32_t f = FuzzyMatcher::fold(h[below(h.size())]);
      needle += f < 0x80 && below(4) != 0 ? static_cast<char>(f) : "notepd19 /"[below(10)];
    }
    FuzzyMatcher::fill_buffer(needle, n);
    const auto want = general.fuzzy_match(h, n);
    matched += want.has_value();
    const int top = want ? *want + 2 : 2;
    std::vector<std::int32_t> floors = {INT32_MIN};
    for (int f = -2; f <= top; f += round % 10 == 0 ? 1 : 7) floors.push_back(f);
    if (want) floors.push_back(*want);
    for (const std::int32_t floor : floors) {
      const auto got = kernel.fuzzy_match_utf8(hay, needle, floor);
      if (got || floor == INT32_MIN) {
        ASSERT_EQ(got, want) << "\"" << hay << "\" \"" << needle << "\" floor " << floor;
      } else {
        ASSERT_FALSE(want && *want >= floor) << "\"" << hay << "\" \"" << needle << "\" floor " << floor;
      }
    }
  }
  EXPECT_GT(matched, 300u);
}

// A text's shape never promises less than the matcher finds: no needle scores above the
// bound, and a needle the text holds whole is always said to be maybe held whole. Texts of
// every kind (real paths, repeats, digits after letters, punctuation, accented and other
// scripts' characters) with needles taken from them, typos and whole runs of them.
TEST(FuzzyMatcher, ShapeBoundsEveryScore) {
  const std::vector<std::string> pieces = {"note", "pad", "n", "o", "t", "e", "d", "p", "1", "9", " ", "/", "-",
                                           "_", ".", "\xE6\x96\x87\xE4\xBB\xB6", "\xC3\xA9", "\xC3\x9F",
                                           "\xCE\xA3\xCF\x83", "\xE2\x80\x99", "\xC2\xB2", "\xFF"};
  std::mt19937 rng(17);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::vector<std::string> texts = real_paths_sample();
  for (int round = 0; round < 600; ++round) {
    std::string hay;
    for (std::size_t i = 1 + below(round % 5 == 0 ? 90 : 20); i-- > 0;) hay += pieces[below(pieces.size())];
    texts.push_back(hay);
  }
  FuzzyMatcher general;
  std::u32string h;
  std::u32string n;
  std::size_t scored = 0;
  std::size_t held_whole = 0;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const std::string& text = texts[t];
    FuzzyMatcher::fill_buffer(text, h);
    if (h.size() < 2) continue;
    const FuzzyMatcher::Shape shape = FuzzyMatcher::shape_of(text);
    std::vector<std::u32string> needles;
    const std::size_t at = below(h.size() - 1);
    const std::size_t run = 2 + below(std::min<std::size_t>(h.size() - at - 1, 6));
    needles.push_back(h.substr(at, run));  // held whole
    std::u32string spread;
    for (std::size_t j = below(3); j < h.size() && spread.size() < 16; j += 1 + below(5)) spread += h[j];
    needles.push_back(spread);
    std::u32string swapped = h.substr(at, run);
    std::swap(swapped[0], swapped[1]);
    needles.push_back(swapped);
    std::u32string other;
    FuzzyMatcher::fill_buffer(texts[(t * 31 + 7) % texts.size()], other);
    needles.push_back(other.substr(0, std::min<std::size_t>(other.size(), 2 + t % 9)));
    for (const std::u32string& needle : needles) {
      FuzzyMatcher::NeedleShape ns;
      if (!FuzzyMatcher::shape_needle(needle, ns)) continue;
      std::u32string folded_hay;
      std::u32string folded_needle;
      for (char32_t c : h) folded_hay += FuzzyMatcher::fold(c);
      for (char32_t c : needle) folded_needle += FuzzyMatcher::fold(c);
      if (folded_hay.find(folded_needle) != std::u32string::npos) {
        ASSERT_TRUE(FuzzyMatcher::may_hold_whole(shape, ns)) << "\"" << text << "\" needle " << t;
        ++held_whole;
      }
      const auto want = general.fuzzy_match(h, needle);
      if (!want) continue;
      ASSERT_GE(FuzzyMatcher::most(shape, ns), *want) << "\"" << text << "\" needle " << t;
      ++scored;
    }
  }
  EXPECT_GT(scored, 2000u);
  EXPECT_GT(held_whole, 1000u);
}


#if defined(__SSE2__)
// The kernel's steps have an SSE2 body and a scalar one; a build uses one of them, so both are
// checked against each other here: texts of every length up to three words, of letters of both
// cases, digits, punctuation, blanks and bytes of 0x80 and up, with the bytes after them unlike
// the text, for needles of those characters (folded: no capitals).
TEST(FuzzyMatcher, KernelsOfEveryArchitectureGiveTheSameBits) {
  namespace k = fuzzy_kernels;
  const std::string alphabet = "abnotepdNOTEPAD019-_/. \x80\xC3\xA9\xFF";
  const std::string needle_alphabet = "abnotepd019-_/. \xC3";
  std::mt19937 rng(37);
  auto pick = [&](const std::string& from) { return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)]; };
  for (std::size_t n = 1; n <= 192; ++n) {
    for (int round = 0; round < 6; ++round) {
      std::string text;
      for (std::size_t j = 0; j < n; ++j) text += pick(alphabet);
      std::string buffer = text;
      for (std::size_t j = 0; j < 64; ++j) buffer += pick(alphabet);  // read, never placed
      const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
      std::string needle;
      const std::size_t m = std::uniform_int_distribution<std::size_t>(1, 6)(rng);
      // Half the needles are taken from the text (folded), so that scan_one_word often succeeds.
      for (std::size_t r = 0; r < m; ++r) {
        needle += round % 2 == 0 ? ascii_lower(text[std::uniform_int_distribution<std::size_t>(0, n - 1)(rng)])
                                 : pick(needle_alphabet);
      }
      const std::size_t words = (n + 63) / 64;
      std::vector<std::uint64_t> sse(m * words);
      std::vector<std::uint64_t> scalar(m * words);
      k::sse2::scan_places(bytes, n, words, needle, sse.data());
      k::scalar::scan_places(bytes, n, words, needle, scalar.data());
      EXPECT_EQ(sse, scalar) << "scan_places of " << n << " bytes";
      if (n <= 64) {
        std::vector<std::uint64_t> sse_row(m);
        std::vector<std::uint64_t> scalar_row(m);
        const bool sse_found = k::sse2::scan_one_word(bytes, n, needle, sse_row.data());
        ASSERT_EQ(sse_found, k::scalar::scan_one_word(bytes, n, needle, scalar_row.data())) << n;
        if (sse_found) {
          EXPECT_EQ(sse_row, scalar_row) << "scan_one_word of " << n << " bytes";
        }
      }
      for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t sse_word = 0, sse_upper = 0, sse_digit = 0;
        std::uint64_t scalar_word = 0, scalar_upper = 0, scalar_digit = 0;
        k::sse2::word_classes(bytes + w * 64, n - w * 64, sse_word, sse_upper, sse_digit);
        k::scalar::word_classes(bytes + w * 64, n - w * 64, scalar_word, scalar_upper, scalar_digit);
        const std::uint64_t mine = k::first_bits(n - w * 64);  // bits at n and after mean nothing
        EXPECT_EQ(sse_word & mine, scalar_word & mine) << n;
        EXPECT_EQ(sse_upper & mine, scalar_upper & mine) << n;
        EXPECT_EQ(sse_digit & mine, scalar_digit & mine) << n;
      }
    }
  }
}
#endif

}  // namespace
}  // namespace vemra::engine
