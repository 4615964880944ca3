/*
 * Checks the order that compare_rank_keys gives to search candidates, and the coarser number that
 * coarse_rank packs from the same key. The comparison tests start from base(), whose keys differ
 * in little but the index, and then change chosen fields so that the outcome can be traced to
 * them. A negative result, or a true rank_before, means that the first key comes first. A random
 * test holds the two forms together, and the remaining tests cover how the bias fields are filled
 * and how categories are named.
 */
#include "core/engine/rank_key_p.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace vemra::engine {
namespace {

const SearchEngineSettings kSettings;

// The candidates point into the fixture's own results, so a copied Fixture would still refer to
// the results of the one it was copied from. Both results are default-built, so title and id tie.
struct Fixture {
  SearchResult ra;
  SearchResult rb;
  ProviderResult a{&ra, &kSettings, nullptr};
  ProviderResult b{&rb, &kSettings, nullptr};
};

RankKey base(const ProviderResult& c, std::size_t index) {
  return make_key_fields(c, index, MatchScore{MatchClass::WordStart, MatchRole::Name, 500, true}, false, kNoPosition, kNoPosition,
                         kNoPosition, kNoPosition);
}

TEST(CompareRankKeys, EachCriterionInItsOrder) {
  struct Case {
    const char* name;
    std::function<void(RankKey&)> better;  // applied to the first key, which must then come first
  };
  const Case cases[] = {
      {"engine history position present", [](RankKey& k) { k.engine_history_position = 3; }},
      {"favourite position present", [](RankKey& k) { k.favorite_position = 9; }},
      {"name before auxiliary beats class", [](RankKey& k) { k.match_class = MatchClass::FuzzyOrMetadata; }},
      {"higher class", [](RankKey& k) { k.match_class = MatchClass::Prefix; }},
      {"higher score", [](RankKey& k) { k.score = 501; }},
      {"not demoted", [](RankKey&) {}},
      {"category position present", [](RankKey& k) { k.category_position = 7; }},
      {"plugin position present", [](RankKey& k) { k.plugin_position = 0; }},
      {"higher provider bias", [](RankKey& k) { k.provider_bias = 1; }},
      {"higher item bias", [](RankKey& k) { k.item_bias = 500; }},
  };
  Fixture f;
  for (const auto& c : cases) {
    // The key to be improved gets index 1 and its rival index 0. If the changed field had no
    // effect, the index would put the rival first and the row would fail.
    RankKey first = base(f.a, 1);
    RankKey second = base(f.b, 0);
    std::string name = c.name;
    // Role can only be tested by changing the rival too: Name with FuzzyOrMetadata must beat
    // Auxiliary with Exact, so role has to be weighed before class.
    if (name == "name before auxiliary beats class") second.role = MatchRole::Auxiliary, second.match_class = MatchClass::Exact;
    if (name == "not demoted") second.demoted = true;
    c.better(first);
    // Both directions are checked because a sort needs swapped arguments to give the opposite
    // sign.
    EXPECT_LT(compare_rank_keys(first, second), 0) << c.name;
    EXPECT_GT(compare_rank_keys(second, first), 0) << c.name;
  }
}

TEST(CompareRankKeys, EarlierCriteriaOutweighLaterOnes) {
  Fixture f;
  // The favourite loses on class, score, category position and index, and must still win on its
  // favourite position alone.
  RankKey fav = base(f.a, 5);
  fav.favorite_position = 0;
  fav.match_class = MatchClass::FuzzyOrMetadata;
  fav.score = -1000;
  RankKey strong = base(f.b, 0);
  strong.match_class = MatchClass::Exact;
  strong.score = 1000;
  strong.category_position = 0;
  EXPECT_TRUE(rank_before(fav, strong));

  // A demoted entry (zero match, auxiliary) sorts after every real match, whatever its boost.
  RankKey demoted = base(f.a, 0);
  demoted.demoted = true;
  demoted.role = MatchRole::Auxiliary;
  demoted.match_class = MatchClass::EmptyQuery;
  demoted.score = 100;
  RankKey weak = base(f.b, 1);
  weak.role = MatchRole::Auxiliary;
  weak.match_class = MatchClass::FuzzyOrMetadata;
  weak.score = -1500;
  // Score (100 against -1500) and index (0 against 1) both favour the demoted key, so what decides
  // here, class or the demoted flag, must be weighed before either.
  EXPECT_TRUE(rank_before(weak, demoted));
  RankKey demoted_less = demoted;
  demoted_less.score = 10;
  demoted_less.index = 7;
  EXPECT_TRUE(rank_before(demoted, demoted_less));
}

TEST(CompareRankKeys, TitleThenIdThenIndexBreakTies) {
  // Keeps the results alive: each ProviderResult holds only the raw pointer, and growth of the
  // vector moves the shared pointers, not the results.
  std::vector<std::shared_ptr<SearchResult>> store;
  auto make = [&](std::string title, std::string id) {
    auto r = std::make_shared<SearchResult>();
    r->title = std::move(title);
    r->id = std::move(id);
    store.push_back(r);
    return ProviderResult{r.get(), &kSettings, nullptr};
  };
  // In the first check below the ids ("b" against "a") and indexes (9 against 0) point the other
  // way, so the title has to decide.
  ProviderResult note = make("Note", "b");
  ProviderResult notepad = make("Notepad", "a");
  ProviderResult note_a = make("Note", "a");
  EXPECT_TRUE(rank_before(base(note, 9), base(notepad, 0)));  // a proper prefix first
  EXPECT_TRUE(rank_before(base(note_a, 9), base(note, 0)));   // then by id
  EXPECT_TRUE(rank_before(base(note, 1), base(note, 2)));     // the same result twice: candidate order
  EXPECT_EQ(compare_rank_keys(base(note, 1), base(note, 1)), 0);
  // Bytes compare unsigned: a non-ASCII title sorts after ASCII ones.
  ProviderResult accented = make("\xC3\x89" "diteur", "c");
  // The first byte 0xC3 is 195 unsigned, above 'Z' at 90, but would be -61 as a signed char and
  // sort first. The accented literal is split because the 'd' after \x89 is a hex digit and would
  // join the escape.
  ProviderResult plain = make("Zed", "d");
  EXPECT_TRUE(rank_before(base(plain, 1), base(accented, 0)));
}

// A provider bias of 500 or -500 is cut to 100 or -100, while an item bias of 500 passes through
// whole.
TEST(MakeKeyFields, ClampsProviderBiasButNotItemBias) {
  SearchResult r;
  r.ranking_bias = 500;
  SearchEngineSettings s;
  s.ranking_bias = 500;
  ProviderResult c{&r, &s, nullptr};
  RankKey k = make_key_fields(c, 0, MatchScore{}, false, kNoPosition, kNoPosition, kNoPosition, kNoPosition);
  EXPECT_EQ(k.provider_bias, 100);
  EXPECT_EQ(k.item_bias, 500);
  SearchEngineSettings s_low;
  s_low.ranking_bias = -500;
  ProviderResult low{&r, &s_low, nullptr};
  EXPECT_EQ(make_key_fields(low, 0, MatchScore{}, false, kNoPosition, kNoPosition, kNoPosition, kNoPosition)
                .provider_bias,
            -100);
}

// The packed form may tie keys that differ, but must never order two keys the other way round.
TEST(CoarseRank, NeverContradictsTheFullOrder) {
  Fixture f;
  // A fixed seed gives the same keys on each run, so a reported round can be reproduced.
  std::mt19937 rng(11);
  // Repeating a value in the list makes it likelier: three entries of five leave the history
  // position unset in about 60% of keys.
  auto pick = [&](std::initializer_list<std::size_t> v) { return *(v.begin() + rng() % v.size()); };
  auto random_key = [&](std::size_t index) {
    RankKey k = base(index % 2 ? f.a : f.b, index);
    k.engine_history_position = pick({kNoPosition, kNoPosition, kNoPosition, 0, 3});
    k.favorite_position = pick({kNoPosition, kNoPosition, 1, 2});
    k.role = rng() % 2 ? MatchRole::Name : MatchRole::Auxiliary;
    k.match_class = static_cast<MatchClass>(rng() % 6);
    // The cast wraps modulo 2^32: 2147483648 becomes the lowest 32-bit score and 4294966296
    // becomes -1000, so both ends of the range and negative scores take part.
    k.score = static_cast<std::int32_t>(pick({0, 1, 993, 1009, 2147483647u, 2147483648u, 4294966296u}));
    k.demoted = rng() % 4 == 0;
    k.category_position = pick({kNoPosition, 0, 5, 253, 254, 255, 9000});
    k.plugin_position = pick({kNoPosition, 0, 2, 254, 300});
    k.provider_bias = static_cast<std::int32_t>(pick({0, 15, 25, 100, static_cast<std::size_t>(-100)}));
    k.item_bias = static_cast<std::int32_t>(rng() % 3);
    return k;
  };
  for (int round = 0; round < 20000; ++round) {
    RankKey a = random_key(rng() % 4);
    RankKey b = random_key(rng() % 4);
    // Equal coarse ranks pass, since the full comparison can still settle them. Pairs that compare
    // equal in full are not checked.
    if (compare_rank_keys(a, b) < 0) {
      ASSERT_LE(coarse_rank(a), coarse_rank(b)) << round;
    } else if (compare_rank_keys(b, a) < 0) {
      ASSERT_LE(coarse_rank(b), coarse_rank(a)) << round;
    }
  }
}

TEST(CategoryOrderKey, LowerCaseUnderscoreNames) {
  EXPECT_EQ(category_order_key(ResultCategory::ControlPanel), "control_panel");
  EXPECT_EQ(category_order_key(ResultCategory::Unclassified), "unclassified");
  EXPECT_EQ(category_order_key(ResultCategory::Other), "other");
}

}  // namespace
}  // namespace vemra::engine
