/*
 * Checks how launches and searches are recorded in a HistoryFile, turned into a ranking boost and
 * cut back to fixed limits. count_launch and remember_engine_search add entries under normalised
 * queries, usage_boost reads a single record, and prune_history drops or merges what is old, empty
 * or over a limit. The current time is passed in, in Unix seconds, so ages are exact and the
 * limits can be tested to the second.
 */
#include "core/engine/usage_records.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace vemra::engine {
namespace {

constexpr std::uint64_t kNow = 1'700'000'000;
constexpr std::uint64_t kWeek = 604800;
constexpr std::uint64_t kDay = 86400;

TEST(UsageBoost, FollowsCountAndAge) {
  struct Case {
    const char* name;
    std::uint32_t launches;
    std::uint64_t last_used;
    std::uint32_t query_launches;  // from "note", all at last_used
    std::int32_t expected;
  };
  // For ten launches, a week's age halves 26 to 13, and three launches from the same query add 30
  // to give 56. The count stops adding at 100. A future time needs its own rule because the times
  // are unsigned: now minus a later time would wrap to an enormous age.
  const Case cases[] = {
      {"one launch just now", 1, kNow, 0, 8},
      {"ten launches just now", 10, kNow, 0, 26},
      {"ten launches a week ago", 10, kNow - kWeek, 0, 13},
      {"ten thousand launches just now", 10000, kNow, 0, 100},
      {"beyond ten thousand is capped", 4000000000u, kNow, 0, 100},
      {"ten launches ninety days ago", 10, kNow - 90 * kDay, 0, 0},
      {"three of ten from the same query", 10, kNow, 3, 56},
      {"a time in the future counts as now", 10, kNow + 500, 0, 26},
      {"never launched", 0, kNow, 0, 0},
      {"unknown time", 10, 0, 0, 0},
  };
  for (const Case& c : cases) {
    UsageRecord r;
    r.launches = c.launches;
    r.last_used = c.last_used;
    // Rows with 0 leave both maps empty, so they test the general part of the boost alone although
    // the query is passed in each case.
    if (c.query_launches > 0) {
      r.query_launches["note"] = c.query_launches;
      r.query_last_used["note"] = c.last_used;
    }
    EXPECT_EQ(usage_boost(&r, "note", kNow), c.expected) << c.name;
  }
  // A missing record is allowed and gives no boost.
  EXPECT_EQ(usage_boost(nullptr, "", kNow), 0);
}

TEST(UsageBoost, QueryPartNeedsBothMaps) {
  // The count for "note" has no matching time yet, so its age is unknown and the query part adds
  // nothing. Once the time is set, the boost rises from 26 to 56 for that query only.
  UsageRecord r{10, kNow, {{"note", 3}}, {}};
  EXPECT_EQ(usage_boost(&r, "note", kNow), 26);
  r.query_last_used["note"] = kNow;
  EXPECT_EQ(usage_boost(&r, "other", kNow), 26);
  EXPECT_EQ(usage_boost(&r, "note", kNow), 56);
}

// Case and outer blanks do not change the id, since the query is normalised before hashing. The
// exact values are fixed here because ids are stored in the history: a change in hash or
// normalisation would stop old entries from matching.
TEST(HistoryEntryId, IsFnvOfEngineSeparatorAndNormalisedQuery) {
  EXPECT_EQ(history_entry_id("abc", "X"), "abc:history:650cb02d77a348ac");
  EXPECT_EQ(history_entry_id("abc", "  x "), "abc:history:650cb02d77a348ac");
  EXPECT_EQ(history_entry_id("shortcut:w", "Hello  World"), "shortcut:w:history:1d3bda502c1278eb");
  EXPECT_NE(history_entry_id("abd", "X"), history_entry_id("abc", "X"));
}

TEST(CountLaunch, FirstLaunchWithQueryRecordsNormalisedKey) {
  HistoryFile h;
  LaunchCount c = count_launch(h, "app:note", "note", kNow);
  EXPECT_TRUE(c.added_query_key);
  const UsageRecord expected{1, kNow, {{"note", 1}}, {{"note", kNow}}};
  EXPECT_EQ(h.items.at("app:note"), expected);
  // A launch with an empty query still counts as a launch, but adds no key to the query maps.
  c = count_launch(h, "app:note", "", kNow + 1);
  EXPECT_FALSE(c.added_query_key);
  EXPECT_EQ(h.items.at("app:note").launches, 2u);
  EXPECT_EQ(h.items.at("app:note").query_launches.size(), 1u);
}

TEST(CountLaunch, CountsSaturate) {
  HistoryFile h;
  const std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
  h.items["a"] = UsageRecord{max, 1, {{"q", max}}, {{"q", 1}}};
  // A plain unsigned increment would wrap the count to 0, and a record with no launches is dropped
  // when pruning. The time still advances from 1 to now.
  count_launch(h, "a", "q", kNow);
  EXPECT_EQ(h.items["a"].launches, max);
  EXPECT_EQ(h.items["a"].query_launches["q"], max);
  EXPECT_EQ(h.items["a"].last_used, kNow);
}

TEST(PruneHistory, DropsRecordsOlderThanNinetyDays) {
  HistoryFile h;
  // One second past ninety days is dropped, while exactly ninety days is kept. The third record is
  // recent but has no launches, so it goes too.
  h.items["old"] = UsageRecord{3, kNow - 90 * kDay - 1, {}, {}};
  h.items["edge"] = UsageRecord{3, kNow - 90 * kDay, {}, {}};
  h.items["never"] = UsageRecord{0, kNow, {}, {}};
  EXPECT_TRUE(prune_history(h, kNow));
  ASSERT_EQ(h.items.size(), 1u);
  EXPECT_TRUE(h.items.contains("edge"));
  // The result tells whether anything changed, so a second run over pruned data returns false.
  EXPECT_FALSE(prune_history(h, kNow));
}

TEST(PruneHistory, MergesKeysThatNormaliseAlikeAndDropsStaleOnes) {
  HistoryFile h;
  UsageRecord r{9, kNow, {}, {}};
  // "Note" and "note " both become "note": their counts add up to 5 and the later time is kept.
  // The blank key, the zero count and the key last used at time 1 are dropped.
  r.query_launches = {{"Note", 2}, {"note ", 3}, {" ", 4}, {"zero", 0}, {"ancient", 1}, {"no time", 1}};
  r.query_last_used = {{"Note", kNow - 10}, {"note ", kNow - 5}, {"ancient", 1}, {"orphan", kNow}};
  h.items["a"] = r;
  EXPECT_TRUE(prune_history(h, kNow));
  const UsageRecord& out = h.items.at("a");
  // "no time" falls back to the record's last use; "orphan" has no count and goes.
  const std::map<std::string, std::uint32_t> launches = {{"note", 5}, {"no time", 1}};
  const std::map<std::string, std::uint64_t> times = {{"note", kNow - 5}, {"no time", kNow}};
  EXPECT_EQ(out.query_launches, launches);
  EXPECT_EQ(out.query_last_used, times);
}

TEST(PruneHistory, KeepsThe32NewestQueriesOfARecord) {
  HistoryFile h;
  UsageRecord r{40, kNow, {}, {}};
  for (int i = 0; i < 33; ++i) {
    const std::string key = "q" + std::to_string(100 + i);
    r.query_launches[key] = 1;
    // The times run from 33 seconds ago for q100 to 1 second ago for q132, so exactly one key is
    // over the limit and it is clear which.
    r.query_last_used[key] = kNow - 33 + static_cast<std::uint64_t>(i);  // q100 is the oldest
  }
  h.items["a"] = r;
  EXPECT_TRUE(prune_history(h, kNow));
  EXPECT_EQ(h.items["a"].query_launches.size(), 32u);
  EXPECT_FALSE(h.items["a"].query_launches.contains("q100"));
  EXPECT_TRUE(h.items["a"].query_last_used.contains("q132"));
}

TEST(PruneHistory, KeepsThe2048NewestRecordsTiesByIdAscending) {
  HistoryFile h;
  for (int i = 0; i < 2050; ++i) {
    char id[16];
    // Zero padding makes the text order of the ids the same as their numeric order, which the tie
    // rule depends on.
    std::snprintf(id, sizeof id, "r%05d", i);
    // r00000 and r00001 are the oldest; r00002..r00004 share one time.
    const std::uint64_t t = i < 2 ? kNow - 100 : (i < 5 ? kNow - 50 : kNow);
    h.items[id] = UsageRecord{1, t, {}, {}};
  }
  h.items["r00003"].last_used = kNow - 100;  // now r00000, r00001, r00003 tie as the oldest
  // Of the 2050 records, 2047 are newer than the three tied ones, which leaves one place. It goes
  // to the lowest id, r00000.
  EXPECT_TRUE(prune_history(h, kNow));
  EXPECT_EQ(h.items.size(), 2048u);
  EXPECT_TRUE(h.items.contains("r00000"));
  EXPECT_FALSE(h.items.contains("r00001"));
  EXPECT_FALSE(h.items.contains("r00003"));
}

TEST(PruneHistory, CutsPerQueryEntriesOverAllRecordsTo8192) {
  HistoryFile h;
  // 300 records of 30 keys: 9000 entries; the oldest 808 go.
  for (int r = 0; r < 300; ++r) {
    UsageRecord rec{1, kNow, {}, {}};
    // Thirty keys stay below the limit of 32 for one record, and 300 records below the limit of
    // 2048, so only the overall limit takes effect.
    for (int q = 0; q < 30; ++q) {
      const std::string key = "k" + std::to_string(q);
      rec.query_launches[key] = 1;
      rec.query_last_used[key] = kNow - static_cast<std::uint64_t>(r < 27 ? 1000 : 0);
    }
    char id[16];
    std::snprintf(id, sizeof id, "id%03d", r);
    h.items[id] = rec;
  }
  // Records id000..id026 hold the oldest 810 entries, listed by id then key: only the first two
  // of them stay.
  EXPECT_TRUE(prune_history(h, kNow));
  // The 27 older records hold 810 entries and 808 must go, so the cut falls inside that group and
  // shows the tie order. Records with the current time keep all their keys.
  EXPECT_EQ(count_query_entries(h), 8192u);
  const std::map<std::string, std::uint32_t> kept = {{"k0", 1}, {"k1", 1}};
  EXPECT_EQ(h.items["id000"].query_launches, kept);
  EXPECT_EQ(h.items["id000"].query_last_used.size(), 2u);
  EXPECT_TRUE(h.items["id026"].query_launches.empty());
  EXPECT_TRUE(h.items["id026"].query_last_used.empty());
  EXPECT_EQ(h.items["id027"].query_launches.size(), 30u);
}

TEST(RememberEngineSearch, SameSearchAgainMovesToFrontWithLaterText) {
  HistoryFile h;
  remember_engine_search(h, "web", "Foo", "web:x", 10);
  remember_engine_search(h, "web", "bar", "web:y", 10);
  remember_engine_search(h, "web", "foo  ", "web:z", 10);
  const auto& list = h.engine_searches.at("web");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].query, "foo");
  // The stored id is built from the engine and the normalised query, not taken from the "web:z"
  // passed in, so the spelling "Foo" gives the same one.
  EXPECT_EQ(list[0].result_id, history_entry_id("web", "Foo"));
  EXPECT_EQ(list[1].query, "bar");
}

TEST(RememberEngineSearch, LimitAndBlankQueries) {
  HistoryFile h;
  // A limit of 0 stores nothing and does not leave an empty list behind for the engine.
  remember_engine_search(h, "web", "a", "r", 0);
  EXPECT_TRUE(h.engine_searches.empty());
  for (int i = 0; i < 5; ++i) remember_engine_search(h, "web", "q" + std::to_string(i), "r", 3);
  ASSERT_EQ(h.engine_searches["web"].size(), 3u);
  EXPECT_EQ(h.engine_searches["web"][0].query, "q4");
  // A blank query relaunches a remembered row: it moves to the front unchanged.
  const std::string row = h.engine_searches["web"][2].result_id;
  // The row is found although its id comes with a prefix in front.
  remember_engine_search(h, "web", "   ", "plugin:x:" + row, 3);
  EXPECT_EQ(h.engine_searches["web"][0].query, "q2");
  // A blank query that matches no remembered row adds nothing, and no list is created for the
  // engine.
  remember_engine_search(h, "other", "", "r", 3);
  EXPECT_FALSE(h.engine_searches.contains("other"));
}

}  // namespace
}  // namespace vemra::engine
