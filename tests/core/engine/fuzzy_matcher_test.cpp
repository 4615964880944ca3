#include "core/engine/fuzzy_matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "real_paths_sample.h"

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

}  // namespace
}  // namespace vemra::engine
