/*
 * Checks the search engine's ranked answers, from single ordering rules up to thousands of random
 * rows. Tests build rows with `record`, hand them to `Engine`, which wires an app index, two list
 * providers and a fixed history into a real query engine, and then compare the ordered titles or
 * ids that `run` returns. Small tests spell out the expected order by hand. The random and large
 * ones compute it with `reference_search`, a slow second implementation of the same rules, so a
 * change to ranking has to be made in both places. `answers_on_every_split` repeats a query under
 * several thread splits, a setting held outside the engine and therefore restored afterwards.
 */
#include "core/engine/execute_search_p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "core/engine/rank_key_p.h"
#include "core/engine/search_threads_p.h"
#include "core/model/utf8.h"
#include "support/search_providers.h"
#include "support/temp_dir.h"
#include "real_paths_sample.h"

namespace vemra::engine {
namespace {

// Builds the smallest row the tests need: `identity` repeats the id, and the one source is written
// to both `source` and `sources` so that the two agree. Tests then change single fields, such as
// visibility or bias, on the returned copy.
SearchResult record(std::string id, std::string title, AppSource source = AppSourceKind::StartMenu) {
  SearchResult r;
  r.id = std::move(id);
  r.identity = r.id;
  r.title = std::move(title);
  r.category = ResultCategory::Application;
  r.source = source;
  r.sources = {source};
  return r;
}

using test::ListProvider;

// A history whose answers are plain public fields. Since `Engine` shares this object with the
// query engine, a test can change favourites or boosts between two runs without building a new
// engine.
class FixedHistory : public UsageHistory {
 public:
  std::vector<FavoriteRecord> favs;
  std::map<std::string, std::vector<EngineSearchRecord>> searches;
  std::vector<std::pair<std::string, std::int32_t>> boosts;
  bool favorites(std::vector<std::string>& ids, std::vector<FavoriteRecord>* records) override {
    // Ids are appended in the order of `favs`, repeats included, so dropping a repeated favourite
    // is left to the engine under test.
    for (const auto& f : favs) ids.push_back(f.item.id);
    if (records) *records = favs;
    return true;
  }
  std::vector<EngineSearchRecord> engine_searches(std::string_view id, std::size_t limit) override {
    // Works on a copy, so cutting it to `limit` leaves the stored list whole. An id without
    // searches yields an empty list, because `operator[]` creates the missing entry.
    auto v = searches[std::string(id)];
    if (v.size() > limit) v.resize(limit);
    return v;
  }
  bool usage_boosts(std::string_view, std::uint64_t, std::vector<std::pair<std::string, std::int32_t>>& out) override {
    // Replaces whatever `out` held, and gives the same boosts for every query text and time, which
    // keeps the ranking tests independent of the clock.
    out = boosts;
    return true;
  }
};

std::vector<std::string> titles(const std::vector<SearchResult>& rs) {
  std::vector<std::string> out;
  for (const auto& r : rs) out.push_back(r.title);
  return out;
}

// Owns a query engine together with the handles a test needs to steer it. `plugins` and `windows`
// are borrowed: the query engine owns both providers, so the pointers are good only as long as
// `engine` is. History and file search state are shared instead, so a test can set or read them
// directly.
struct Engine {
  std::unique_ptr<QueryEngine> engine;
  ListProvider* plugins = nullptr;
  ListProvider* windows = nullptr;
  std::shared_ptr<FixedHistory> history = std::make_shared<FixedHistory>();
  SharedFileSearchState file_search = std::make_shared<FileSearchState>();

  explicit Engine(std::vector<SearchResult> index = {}) {
    QueryEngineParts parts;
    parts.file_search_state = file_search;
    auto p = std::make_unique<ListProvider>();
    // The raw pointer is taken before the move, because `p` is null afterwards. Moving a
    // `unique_ptr` does not move the provider itself, so the address stays right.
    plugins = p.get();
    parts.plugins = std::move(p);
    auto w = std::make_unique<ListProvider>();
    windows = w.get();
    parts.open_windows = std::move(w);
    parts.history = history;
    engine = create_query_engine(std::move(index), std::move(parts));
  }
  std::vector<SearchResult> run(std::string_view q, bool limit = true,
                                const std::optional<SearchEngineSession>& s = std::nullopt) {
    // Each call makes a new context, so an invalidated run cannot affect the next one. Without a
    // session the query is a root query; with one, it goes to the provider that owns the session.
    return engine->execute_search(QueryContext(std::string(q), s), limit ? ResultLimit::Best256 : ResultLimit::All);
  }
};

// Launch-entry rows are stored by these ids (favourites, history): the hash never changes.
TEST(LaunchEntryHash, IsFnvOfTheEntrysFieldsEachEndedByAnFFByte) {
  struct Case {
    LaunchEntry entry;
    std::string expected;
  };
  // The literals pin the stored form of the hash. The cases cover an entry with only default
  // fields, one with every field filled, and a custom source whose path is empty and whose
  // optional fields are unset.
  const std::vector<Case> cases = {
      {LaunchEntry{}, "46a332120e64b2aa"},
      {LaunchEntry{AppSourceKind::StartMenu, Path("/usr/share/applications/editor.desktop"), Path("/usr/bin/editor"),
                   "--new-window %F", Path("/home/u"), IconSpec::resource(Path("/usr/share/icons/editor.png"))},
       "46bf18afc6447ab4"},
      {LaunchEntry{AppSource::custom("plugin:x"), Path(""), Path("https://example.com/"), "", std::nullopt, std::nullopt},
       "20cc16841605cb8a"},
  };
  for (const Case& c : cases) EXPECT_EQ(launch_entry_hash_hex(c.entry), c.expected);
}

TEST(ExecuteSearch, OrdersByMatchClassThenQuality) {
  // One title for each kind of match, in mixed order: "Note" is the whole query, "Notepad" starts
  // with it, "My notes" has it at a word start and "Denote" only inside a word. "Calculator" has
  // no "n", so even a fuzzy match cannot bring it in.
  Engine e({record("a", "Notepad"), record("b", "My notes"), record("c", "Denote"), record("d", "Calculator"),
            record("e", "Note")});
  EXPECT_EQ(titles(e.run("note")), (std::vector<std::string>{"Note", "Notepad", "My notes", "Denote"}));
}

TEST(ExecuteSearch, LimitKeepsExactlyTheBest256InOrder) {
  // The counts sit at and around the limit: 256 fits exactly, 257 must lose just its last title,
  // and 300 loses 44. The unlimited run must still return them all.
  for (std::size_t count : {256u, 257u, 300u}) {
    std::vector<SearchResult> index;
    for (std::size_t i = 0; i < count; ++i) {
      // Longer titles score lower: title i has quality 1000 - len.
      index.push_back(record("id" + std::to_string(i), "note" + std::string(i, 'x')));
    }
    Engine e(index);
    auto limited = e.run("note");
    ASSERT_EQ(limited.size(), std::min<std::size_t>(count, 256)) << count;
    for (std::size_t i = 0; i < limited.size(); ++i) EXPECT_EQ(limited[i].id, "id" + std::to_string(i));
    EXPECT_EQ(e.run("note", false).size(), count);
  }
}

TEST(ExecuteSearch, IndexRecordsAreSharedNotCopied) {
  Engine e({record("a", "Notepad")});
  // Holds the engine's own snapshot, so that the provider's answer can be compared with it by
  // address: equal pointers show that records are referred to, not copied.
  SharedPublishedIndex snapshot = e.engine->published_index();
  auto holder = std::make_shared<AppIndexHolder>(snapshot);
  AppIndexProvider provider(holder, false);
  auto answers = provider.search_scored(QueryContext("note"));
  // The group is answered whole, as the snapshot's record positions.
  EXPECT_TRUE(answers.items.empty());
  ASSERT_EQ(answers.blocks.size(), 1u);
  const IndexBlock& block = answers.blocks[0];
  EXPECT_EQ(block.index, snapshot.get());
  ASSERT_EQ(block.size(), 1u);
  EXPECT_EQ(block.first[0], 0u);
  // The provider built with `false` carries a bias of 25, the same number `reference_search` gives
  // to index rows outside ControlPanel and Settings.
  EXPECT_EQ(block.settings->ranking_bias, 25);
  const ProviderResult candidate = block.index->candidate(block.first[0], block.settings);
  EXPECT_EQ(candidate.result, nullptr);  // read from the snapshot's store
  EXPECT_EQ(candidate.prepared, &snapshot->prepared[0]);
  // The answer keeps the snapshot alive after a newer one is published.
  holder->with([](SharedPublishedIndex& held) { held = build_published_index(nullptr); });
  // By now the holder has let go of the snapshot; this call makes the engine publish another one,
  // and the reset drops the test's own reference. What remains is the reference inside `answers`,
  // which must therefore outlive `candidate`.
  e.engine->publish_app_index(std::make_shared<const std::vector<SearchResult>>());
  snapshot.reset();
  EXPECT_EQ(candidate_record(candidate).title, "Notepad");
}

TEST(ExecuteSearch, BlankQueryIsTheEmptyRootQuery) {
  std::vector<std::string> texts;
  Engine e;
  // The provider notes each query text it is asked for in this vector, so the test can see what
  // the engine passes on and not just what comes back.
  e.plugins->texts = &texts;
  SearchResult hint = record("hint", "Type to search");
  hint.visibility = ResultVisibility::EmptyQueryOnly;
  // The two rows are opposites: the hint may appear only while the query is empty, and the
  // ordinary row only once something is typed, so each run must return exactly one of them.
  e.plugins->rows = {hint, record("x", "Always shown")};
  EXPECT_EQ(titles(e.run(" \t\xE3\x80\x80")), (std::vector<std::string>{"Type to search"}));
  ASSERT_EQ(texts.size(), 1u);
  // The provider receives the normalized empty text, not the blanks that were typed.
  EXPECT_EQ(texts[0], "");
  EXPECT_EQ(titles(e.run("shown")), (std::vector<std::string>{"Always shown"}));
}

TEST(ExecuteSearch, EmptyRootQueryShowsFavouritesFirstWhileTheirSourceHasThem) {
  Engine e({record("app:editor", "Editor"), record("app:paint", "Paint")});
  SearchResult hint = record("hint", "Type to search");
  hint.visibility = ResultVisibility::EmptyQueryOnly;
  e.plugins->rows = {hint};
  auto fav = [](SearchResult r) { return FavoriteRecord{std::move(r), std::nullopt}; };
  e.history->favs = {
      fav(record("app:paint", "Paint")),
      fav(record("app:gone", "Uninstalled")),                           // installed source gone: stays gone
      fav(record("alias:tool", "Tool alias", AppSourceKind::ExecutionAlias)),  // kept by its own record
      fav(record("app:editor", "Editor")),
      fav(record("app:paint", "Paint again")),                          // a repeated id counts once
  };
  // Trace: "app:paint" takes the first place, "app:gone" is dropped, the alias keeps its turn, the
  // editor follows, and the second "app:paint" adds nothing. The hint is no favourite, so it comes
  // after them. The index rows appear here only because they are favourites.
  EXPECT_EQ(titles(e.run("")), (std::vector<std::string>{"Paint", "Tool alias", "Editor", "Type to search"}));
  // A typed query keeps favourites as positions only.
  EXPECT_EQ(titles(e.run("i")), (std::vector<std::string>{"Paint", "Editor"}));
}

TEST(ExecuteSearch, BrokenProviderIsSkippedAndOthersAnswer) {
  Engine e({record("a", "Notepad")});
  e.plugins->throw_on_search = true;
  // This row would match "note", so its absence below comes from the provider being skipped and
  // not from the matching.
  e.plugins->rows = {record("p", "Notes plugin")};
  EXPECT_EQ(titles(e.run("note")), (std::vector<std::string>{"Notepad"}));
  e.plugins->throw_on_search = false;  // poisoned: never asked again
  EXPECT_EQ(titles(e.run("note")), (std::vector<std::string>{"Notepad"}));
}

TEST(ExecuteSearch, ProviderOutsideRootIsNotAskedButOwnsItsSession) {
  std::vector<std::string> texts;
  Engine e({record("a", "Notepad")});
  e.windows->texts = &texts;
  // Keeps the provider out of root queries while leaving its session working.
  e.windows->settings.participates_in_root = false;
  e.windows->owned_session = "windows";
  e.windows->rows = {record("w1", "Notes window"), record("w2", "Terminal")};
  EXPECT_EQ(titles(e.run("note")), (std::vector<std::string>{"Notepad"}));
  // An empty list proves that the provider was never asked; looking at the results alone could not
  // tell this from rows that were filtered out later.
  EXPECT_TRUE(texts.empty());
  SearchEngineSession s;
  s.id = "windows";
  // Inside the session only the owner answers, matched centrally.
  EXPECT_EQ(titles(e.run("note", true, s)), (std::vector<std::string>{"Notes window"}));
  // A session that no provider owns answers nothing. It does not fall back to the index, although
  // "Notepad" there would match.
  s.id = "nobody";
  EXPECT_TRUE(e.run("note", true, s).empty());
}

TEST(ExecuteSearch, ProviderOwnedSessionKeepsItsOrderWithoutMatching) {
  Engine e;
  e.windows->owned_session = "files";
  e.windows->settings.matching_policy = MatchingPolicy::ProviderOwned;
  // No title contains the letters of "report", so central matching would return nothing. All 300
  // rows can come back only if the provider's own answer is taken as it stands.
  for (int i = 0; i < 300; ++i) e.windows->rows.push_back(record("f" + std::to_string(i), "zzz " + std::to_string(i)));
  SearchEngineSession s;
  s.id = "files";
  auto out = e.run("report", true, s);
  ASSERT_EQ(out.size(), 256u);
  // The cut keeps the first 256 rows in the provider's order: "zzz 0" to "zzz 255". Sorting by
  // title would put "zzz 10" ahead of "zzz 2" and break this.
  EXPECT_EQ(out[0].title, "zzz 0");
  EXPECT_EQ(out[255].title, "zzz 255");
  EXPECT_EQ(e.run("report", false, s).size(), 300u);
}

TEST(ExecuteSearch, RememberedSearchesComeFirstInRecordOrderLastOccurrenceCounts) {
  Engine e;
  e.windows->owned_session = "web";
  e.windows->settings.history_limit = 80;
  e.windows->rows = {record("r1", "One"), record("r2", "Two"), record("r3", "Three"), record("r4", "Four")};
  // The second field of each record is the id of a result. "r3" occurs at positions 0 and 2 and
  // the last one counts, so "r1" at position 1 comes before it.
  e.history->searches["web"] = {{"a", "r3"}, {"b", "r1"}, {"c", "r3"}};
  SearchEngineSession s;
  s.id = "web";
  // "One" and "Three" come from the history. The other two are not remembered and follow by title,
  // which puts "Four" before "Two" although the provider lists them the other way round.
  EXPECT_EQ(titles(e.run("", true, s)), (std::vector<std::string>{"One", "Three", "Four", "Two"}));
  // The provider asks for 80 remembered searches, but the engine answers with 50 at most.
  EXPECT_EQ(e.engine->engine_history_limit(s), 50u);
}

TEST(ExecuteSearch, DemotedEngineEntryAlwaysReturnedAndRanksLast) {
  // One entry of the published index, one of another source; neither holds the query.
  SearchResult indexed = record("indexed:entry", "Switch tabs");
  indexed.ranking_bias = -1;
  Engine e({record("a", "Notepad"), indexed});
  SearchResult entry = record("windows:entry", "Switch windows");
  entry.ranking_bias = -1;
  e.windows->rows = {entry};
  e.windows->prefixes["windows:entry"] = "< ";
  // The windows provider also supplies a prefix for the row of the index. Being demoted depends on
  // a negative bias and on a prefix known for the id, not on which source delivered the row.
  e.windows->prefixes["indexed:entry"] = "> ";
  // The boost decides only between the two demoted rows: it lifts "Switch windows" over "Switch
  // tabs", but cannot bring it past "Notepad", because the match class is compared before quality
  // and boost.
  e.history->boosts = {{"windows:entry", 100}};
  EXPECT_EQ(titles(e.run("note")), (std::vector<std::string>{"Notepad", "Switch windows", "Switch tabs"}));
  EXPECT_TRUE(e.engine->is_demoted_engine_entry(entry));
  EXPECT_EQ(e.engine->entry_prefix_for_result("windows:entry"), "< ");
}

TEST(ExecuteSearch, UsageBoostReordersWithinAClass) {
  Engine e({record("a", "Notes"), record("b", "Notepad")});
  EXPECT_EQ(titles(e.run("note")), (std::vector<std::string>{"Notes", "Notepad"}));
  // Both titles start with the query and so share a class. With quality at 1000 minus the title's
  // length, "Notes" has 995 and "Notepad" 993; the boost of 5 raises the latter to 998 and swaps
  // them.
  e.history->boosts = {{"b", 5}};
  EXPECT_EQ(titles(e.run("note")), (std::vector<std::string>{"Notepad", "Notes"}));
}

TEST(ExecuteSearch, CategoryAndPluginOrders) {
  Engine e;
  // Both rows have the same title, so match and quality tie and only the category and plugin
  // orders can separate them.
  SearchResult web = record("w", "Note site", AppSource::custom("plugin:web"));
  web.category = ResultCategory::Website;
  SearchResult empty_id = record("x", "Note site", AppSource::custom("plugin:"));
  e.plugins->rows = {web, empty_id};
  e.engine->set_priority_orders({}, {"", "web"});
  EXPECT_EQ(e.run("note site")[0].id, "x");  // "plugin:" looks up the empty plugin id
  // "website" is now a listed category while the category of "x" is not, which puts "w" first. The
  // plugin order agrees: "" is listed twice and its last position, 2, counts, behind "web" at 1.
  e.engine->set_priority_orders({"website"}, {"", "web", ""});
  EXPECT_EQ(e.run("note site")[0].id, "w");
}

TEST(ExecuteSearch, CommonKeywordAloneMatchesNothing) {
  std::vector<SearchResult> index;
  for (int i = 0; i < 5; ++i) {
    SearchResult r = record("r" + std::to_string(i), "Item " + std::to_string(i));
    r.metadata.keywords = {"Tool"};
    index.push_back(r);
  }
  SearchResult special = record("s", "Special");
  // This keyword counts as "paint tool", "paint" and "tool". That makes "tool" a word of all 6
  // records and so too common to match alone, while the whole phrase belongs to one record and
  // still finds it.
  special.metadata.keywords = {"paint tool"};
  index.push_back(special);
  Engine e(index);
  EXPECT_TRUE(e.run("tool").empty());
  EXPECT_EQ(titles(e.run("paint tool")), (std::vector<std::string>{"Special"}));
}

TEST(ExecuteSearch, TraceOnlyWhenAskedAndZeroMeansOff) {
  Engine e({record("a", "Notepad")});
  struct Case {
    const char* value;
    bool traced;
  };
#if defined(_WIN32)
  constexpr bool kEmptyIsSet = false;  // the C runtime there drops a variable set to nothing
#else
  constexpr bool kEmptyIsSet = true;
#endif
  // Unset and exactly "0" mean off; "00" and a single blank already mean on, so the value is
  // compared as text and not read as a number.
  const Case cases[] = {{nullptr, false}, {"0", false}, {"", kEmptyIsSet}, {"00", true}, {" ", true}, {"1", true}};
  // One engine serves all the cases, so the variable has to be looked at during a search. Reading
  // it once when the engine is built would fail here.
  for (const auto& c : cases) {
    test::ScopedEnv env("VEMRA_SEARCH_DEBUG", c.value);
    testing::internal::CaptureStderr();
    e.run("note");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(!err.empty(), c.traced) << (c.value ? c.value : "(unset)");
    if (c.traced) {
      EXPECT_NE(err.find("[search] query=\"note\" indexed_records=1\n"), std::string::npos) << err;
      EXPECT_NE(err.find("[search] candidate title=\"Notepad\" score=Some(MatchScore { class: 4"), std::string::npos);
      EXPECT_NE(err.find("[search] final_results=1\n"), std::string::npos);
      EXPECT_NE(err.find("[search] result[0] title=\"Notepad\""), std::string::npos);
    }
  }
}

// A source that invalidates the first run it answers, as a newer keystroke would meanwhile.
class SupersedingProvider : public ListProvider {
 public:
  bool superseded = false;
  SupersedingProvider() { rows = {record("late", "Note")}; }
  ProviderAnswer search_scored(const QueryContext& context) override {
    // `exchange` returns the old flag, so only the first search invalidates its context. The rows
    // are still answered, which means that the engine itself has to notice the change and discard
    // them.
    if (!std::exchange(superseded, true)) context.invalidate();
    return ListProvider::search_scored(context);
  }
};

TEST(ExecuteSearch, AnInvalidatedRunStopsBeforeMatching) {
  Engine e({record("a", "Note")});
  // First case: the run is already invalid when it starts. The second, further down, turns invalid
  // while a provider is answering.
  QueryContext stale("note");
  stale.invalidate();
  EXPECT_TRUE(e.engine->execute_search(stale, ResultLimit::Best256).empty());

  QueryEngineParts parts;
  parts.plugins = std::make_unique<SupersedingProvider>();
  auto engine = create_query_engine({record("a", "Note")}, std::move(parts));
  // Named, not a temporary, so that its validity can be read after the search. The provider
  // invalidates it through a const reference.
  const QueryContext context("note");
  EXPECT_TRUE(engine->execute_search(context, ResultLimit::Best256).empty());
  EXPECT_FALSE(context.is_valid());
  // A fresh run of the same text answers in full.
  EXPECT_EQ(engine->execute_search(QueryContext("note"), ResultLimit::Best256).size(), 2u);
}

// A file-search-like source: waits inside the search until its run is invalidated.
class WaitingProvider : public ListProvider {
 public:
  // Atomic, because the search thread writes both flags while the test thread reads them.
  std::atomic<bool> started{false};
  std::atomic<bool> saw_invalid{false};
  ProviderAnswer search_scored(const QueryContext& context) override {
    started = true;
    // The deadline turns a cancel that never arrives into a failed expectation after 30 seconds
    // instead of a test that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (context.is_valid() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // Records why the wait ended: false here means that the deadline passed with the run still
    // valid.
    saw_invalid = !context.is_valid();
    return {};
  }
};

TEST(ExecuteSearch, EngineCancelsTheSearchesRunningNow) {
  using Cancel = std::function<void(QueryEngine&)>;
  // Changing the file search settings must cancel running searches just as the direct call does,
  // so both go through the same steps.
  const std::pair<const char*, Cancel> cases[] = {
      {"cancel_running_searches", [](QueryEngine& e) { e.cancel_running_searches(); }},
      {"set_file_search_settings", [](QueryEngine& e) { e.set_file_search_settings("", true, "e"); }},
  };
  for (const auto& [name, cancel] : cases) {
    QueryEngineParts parts;
    auto waiting = std::make_unique<WaitingProvider>();
    // Borrowed from the engine, which lives to the end of the iteration, so the flag can still be
    // read after the join.
    WaitingProvider* provider = waiting.get();
    parts.plugins = std::move(waiting);
    auto engine = create_query_engine({}, std::move(parts));
    // Runs on its own thread because the provider blocks. The test waits for `started` before it
    // cancels, since a cancel sent earlier might find no search to stop.
    std::thread search([&] { engine->execute_search(QueryContext("x"), ResultLimit::Best256); });
    while (!provider->started) std::this_thread::yield();
    cancel(*engine);
    search.join();
    EXPECT_TRUE(provider->saw_invalid) << name;
    // Contexts that start afterwards are not touched.
    const QueryContext later("y");
    // `later` exists during this second cancel but was never handed to a search, so it must stay
    // valid: only contexts of running searches are invalidated.
    cancel(*engine);
    EXPECT_TRUE(later.is_valid()) << name;
  }
}

// A straightforward reading of the search steps for root queries: every candidate matched on
// its raw texts, every key built, the whole list sorted. The engine's shortcuts (prepared
// texts, character sets, the put-off fuzzy step, packed selection, counting only the query's
// keyword words) must give exactly this answer.
std::vector<std::string> reference_search(const std::vector<SearchResult>& index, const Engine& e,
                                          const std::string& typed, bool limit, bool global_fuzzy,
                                          const std::map<std::string, std::size_t>& categories,
                                          const std::map<std::string, std::size_t>& plugins) {
  const std::string q = normalize_query(typed);
  // Points into the index, the plugin rows or the favourites, so none of these may change while
  // the function runs.
  struct Cand {
    const SearchResult* r;
    std::int32_t provider_bias;
  };
  // Rows in the order the engine's sources are taken: index rows outside the settings group (bias
  // 25), then ControlPanel and Settings (bias 15), then plugins (bias 0). The order matters,
  // because the position is the last tie-break. Rows of the windows provider are left out, so
  // tests using this function must keep that provider's rows empty.
  std::vector<Cand> all;
  for (bool group : {false, true}) {
    for (const auto& r : index) {
      bool settings_group = r.category == ResultCategory::ControlPanel || r.category == ResultCategory::Settings;
      if (settings_group == group) all.push_back({&r, group ? 15 : 25});
    }
  }
  for (const auto& r : e.plugins->rows) all.push_back({&r, 0});
  std::vector<Cand> cands;
  for (const auto& c : all) {
    // Reads as two rules: an EmptyQueryOnly row is skipped when something is typed, any other row
    // when nothing is.
    if (c.r->visibility == ResultVisibility::EmptyQueryOnly ? !q.empty() : q.empty()) continue;
    cands.push_back(c);
  }
  std::map<std::string, std::size_t> fav;
  // `emplace` ignores an id it already has, and the map's size is the next free position, so a
  // repeated favourite uses none up: A, B, A, C gives A 0, B 1 and C 2.
  for (const auto& f : e.history->favs) fav.emplace(f.item.id, fav.size());
  if (q.empty()) {
    std::set<std::string> present;
    for (const auto& c : cands) present.insert(c.r->id);
    for (const auto& f : e.history->favs) {
      if (present.count(f.item.id)) continue;
      const SearchResult* last = nullptr;
      // Looks through `all` and not `cands`, since an empty query has just filtered the ordinary
      // rows out. If several rows carry the id, the last one is taken.
      for (const auto& c : all) last = c.r->id == f.item.id ? c.r : last;
      if (last) {
        cands.push_back({last, 25});
        for (const auto& c : all) {
          // Compares addresses and not ids, so the bias comes from the very row that was chosen,
          // even if another row has the same id.
          if (c.r == last) cands.back().provider_bias = c.provider_bias;
        }
      } else if (f.item.source.kind == AppSourceKind::ExecutionAlias) {
        // No source has the row any more, but an execution alias is shown from the favourite's own
        // stored record. Other kinds of favourites are dropped.
        cands.push_back({&f.item, 0});
      } else {
        continue;
      }
      // Marks the id as shown, so that a repeated favourite is not added a second time.
      present.insert(f.item.id);
    }
  }
  std::map<std::string, std::size_t> count;
  std::size_t with_tokens = 0;
  for (const auto& c : cands) {
    // A set, so that a record counts once per token however often its keywords repeat it. Tokens
    // are the whole normalized keyword and each of its words; purely numeric ones are left out.
    std::set<std::string> tokens;
    for (const auto& k : c.r->metadata.keywords) {
      std::string n = normalize_query(k);
      if (!n.empty() && !is_all_digits(n)) tokens.insert(n);
      for_each_word(n, [&](std::string_view w) {
        if (!is_all_digits(w)) tokens.insert(std::string(w));
      });
    }
    // Counts the records with at least one token. This is the base of the share below, so records
    // without usable keywords do not dilute it.
    with_tokens += !tokens.empty();
    for (const auto& t : tokens) ++count[t];
  }
  KeywordSet common;
  for (const auto& [t, n] : count) {
    // A token is common when more than 2 records have it and they make up at least a tenth of
    // those with tokens. Three records out of 30 qualify (30 >= 30), three out of 31 do not (30 <
    // 31).
    if (n > 2 && n * 10 >= with_tokens) common.insert(t);
  }
  using Key = std::tuple<std::size_t, int, int, std::int64_t, bool, std::size_t, std::size_t, std::int32_t,
                         std::int32_t, std::string, std::string, std::size_t>;
  // Keys sort ascending, so fields where more is better are stored negated. The favourite's
  // position comes first, then the role, class, and quality with boost; orders, biases, title and
  // id only settle ties.
  std::vector<Key> keys;
  MatchScratch scratch;
  for (std::size_t i = 0; i < cands.size(); ++i) {
    const SearchResult& r = *cands[i].r;
    auto m = match_candidate(q, r.title, r.aliases, r.metadata.keywords, r.metadata.context, r.metadata.technical,
                             common, MatchOptions{.fuzzy = global_fuzzy}, scratch);
    // Both conditions are needed: a negative bias and a prefix known for the id. The fixed score
    // then replaces any real match, so such a row is returned for every query that lets it become
    // a candidate.
    bool demoted = r.ranking_bias < 0 && e.windows->prefixes.count(r.id);
    if (demoted) m = kDemotedMatch;
    if (!m) continue;
    std::int64_t boost = 0;
    // The last boost listed for an id wins, and it is held to 0 to 100, so history can neither
    // push a row down nor add more than 100.
    for (const auto& [id, b] : e.history->boosts) boost = id == r.id ? std::clamp(b, 0, 100) : boost;
    auto cat_it = categories.find(std::string(category_order_key(r.category)));
    std::size_t plugin = kNoPosition;
    // `rfind` from position 0 is a test for the prefix, and 7 is its length. For a source of just
    // "plugin:" the rest is empty and is looked up as the empty plugin id.
    if (r.source.is_custom() && r.source.text.rfind("plugin:", 0) == 0) {
      auto it = plugins.find(r.source.text.substr(7));
      if (it != plugins.end()) plugin = it->second;
    }
    auto f = fav.find(r.id);
    keys.emplace_back(f == fav.end() ? kNoPosition : f->second, m->role == MatchRole::Name ? 0 : 1,
                      -static_cast<int>(m->match_class),
                      -std::min<std::int64_t>(std::int64_t{m->quality} + boost, INT32_MAX), demoted,
                      cat_it == categories.end() ? kNoPosition : cat_it->second, plugin,
                      -std::clamp(cands[i].provider_bias, -100, 100), -r.ranking_bias, r.title, r.id, i);
  }
  // The candidate's position ends every key, so no two keys are equal and a plain sort gives one
  // definite order even where title and id repeat.
  std::sort(keys.begin(), keys.end());
  if (limit && keys.size() > 256) keys.resize(256);
  std::vector<std::string> ids;
  // Field 10 of the key is the id. Adding or moving a field before it means changing this number
  // too.
  for (const auto& k : keys) ids.push_back(std::get<10>(k));
  return ids;
}

TEST(ExecuteSearch, AnswersLikeTheStraightforwardReading) {
  const std::vector<std::string> pieces = {"note", "Pad", "visual", "Studio", "code", "caf\xC3\xA9", "\xE8\xAE\xB0\xE4\xBA\x8B",
                                           "\xE6\x9C\xAC", "12", "tool", "x", "-", "n", "t", "p", "d", "s", "o", "te"};
  const std::vector<std::string> keyword_pool = {"tool", "Tool", "text editor", "12", "note", "pad tool", "x"};
  // A fixed seed, and a plain remainder instead of a library distribution, so the draws do not
  // depend on how a distribution is implemented. `below(0)` would divide by zero, which is why
  // callers check for empty lists first.
  std::mt19937 rng(5);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  auto phrase = [&](std::size_t max_words) {
    std::string s;
    std::size_t n = 1 + below(max_words);
    for (std::size_t i = 0; i < n; ++i) {
      // One gap in four gets no blank, so that pieces also run together, as in "notePad", and
      // matches start in the middle of words.
      if (i > 0 && below(4) != 0) s += ' ';
      s += pieces[below(pieces.size())];
    }
    return s;
  };
  const ResultCategory cats[] = {ResultCategory::Application, ResultCategory::Application, ResultCategory::ControlPanel,
                                 ResultCategory::Settings, ResultCategory::Website};
  for (int round = 0; round < 120; ++round) {
    std::vector<SearchResult> index;
    // A quarter of the rounds have 0 to 19 rows, including an empty index; the rest have 200 to
    // 699, so results fall on both sides of the limit of 256.
    std::size_t n = below(4) == 0 ? below(20) : 200 + below(500);
    for (std::size_t i = 0; i < n; ++i) {
      SearchResult r = record("r" + std::to_string(i), phrase(3));
      if (below(10) == 0) r.title = index.empty() ? r.title : index[below(index.size())].title;  // equal titles
      for (std::size_t a = below(3); a-- > 0;) r.aliases.push_back(phrase(2));
      for (std::size_t k = below(4); k-- > 0;) r.metadata.keywords.push_back(keyword_pool[below(keyword_pool.size())]);
      if (below(5) == 0) r.metadata.context.push_back(phrase(2));
      if (below(8) == 0) r.metadata.technical.push_back(phrase(1));
      r.category = cats[below(std::size(cats))];
      if (below(15) == 0) r.visibility = ResultVisibility::EmptyQueryOnly;
      // Gives -1, 0 or 1. A negative bias without a prefix must not demote a row, and most of
      // these rows have no prefix.
      if (below(6) == 0) r.ranking_bias = static_cast<std::int32_t>(below(3)) - 1;
      index.push_back(std::move(r));
    }
    Engine e(index);
    for (std::size_t p = below(30); p-- > 0;) {
      SearchResult r = record("p" + std::to_string(p), phrase(3), AppSource::custom(below(2) ? "plugin:a" : "plugin:b"));
      r.category = ResultCategory::Website;
      if (below(4) == 0) r.ranking_bias = -1;
      e.plugins->rows.push_back(std::move(r));
    }
    // Only one plugin row gets a prefix, and its bias is negative in just some rounds, so having a
    // prefix alone is tried as well.
    if (!e.plugins->rows.empty()) e.windows->prefixes[e.plugins->rows[0].id] = "< ";
    for (std::size_t f = below(4); f-- > 0;) {
      // Favourites name either an index row or an id that no source has. Combined with the two
      // kinds of source below, this reaches both the kept alias and the dropped favourite of an
      // empty query.
      std::string id = n > 0 && below(3) != 0 ? "r" + std::to_string(below(n)) : "gone" + std::to_string(f);
      AppSource src = below(2) ? AppSource(AppSourceKind::ExecutionAlias) : AppSource(AppSourceKind::StartMenu);
      e.history->favs.push_back({record(id, "Fav " + id, src), std::nullopt});
    }
    // Yields boosts of 0, 20, 40 and 60 for r0, r7, r14 and r21. In a small index some of these
    // ids do not exist, and their boosts must then have no effect.
    for (std::size_t b = below(5); b-- > 0;) e.history->boosts.emplace_back("r" + std::to_string(b * 7), 20 * b);
    std::vector<std::string> category_list;
    if (below(2)) category_list = {"website", "settings", "application"};
    std::vector<std::string> plugin_list;
    if (below(2)) plugin_list = {"b", "a"};
    e.engine->set_priority_orders(category_list, plugin_list);
    std::map<std::string, std::size_t> cat_map;
    std::map<std::string, std::size_t> plugin_map;
    for (std::size_t i = 0; i < category_list.size(); ++i) cat_map[category_list[i]] = i;
    for (std::size_t i = 0; i < plugin_list.size(); ++i) plugin_map[plugin_list[i]] = i;
    const bool fuzzy = below(4) != 0;
    e.engine->set_fuzzy_search(fuzzy);
    for (int k = 0; k < 6; ++k) {
      std::string typed = below(8) == 0 ? std::string() : phrase(2);
      // Cuts by bytes to imitate half-typed text, which can split a multi-byte character;
      // `sanitize_utf8` below therefore has to come after the cut. For an empty text the upper
      // bound of 1 keeps `below` from dividing by zero.
      if (below(3) == 0) typed = typed.substr(0, 1 + below(std::max<std::size_t>(typed.size(), 1)));
      typed = sanitize_utf8(typed);
      const bool limit = below(5) != 0;
      std::vector<std::string> got;
      for (const auto& r : e.run(typed, limit)) got.push_back(r.id);
      ASSERT_EQ(got, reference_search(index, e, typed, limit, fuzzy, cat_map, plugin_map))
          << "round " << round << " query \"" << typed << "\" limit " << limit;
    }
  }
}

// Sets how searches split for the rest of a test, and puts the default back at its end.
class SplitForTest {
 public:
  SplitForTest() = default;
  // A copy would restore the saved split a second time, possibly while the first object is still
  // in use.
  SplitForTest(const SplitForTest&) = delete;
  SplitForTest& operator=(const SplitForTest&) = delete;
  ~SplitForTest() { set_search_split(before_); }
  void set(SearchSplit split) { set_search_split(split); }

 private:
  // Read when the object is built, so the object has to exist before the split is first changed.
  const SearchSplit before_ = search_split();
};

// One thread; a few threads; as many threads as a search takes, with a few candidates each
// (chunks of 64), so that threads take turns many times in one pass.
const SearchSplit kSplits[] = {{.threads = 1, .candidates_per_thread = 1},
                               {.threads = 2, .candidates_per_thread = 2048},
                               {.threads = kSearchThreadsMost, .candidates_per_thread = 100}};

// The ids the engine answers for `typed` with each split of kSplits, beside its number of threads.
using SplitAnswers = std::vector<std::pair<std::size_t, std::vector<std::string>>>;
SplitAnswers answers_on_every_split(Engine& e, const std::string& typed) {
  // Restores the split when the function ends, also if a search throws, so later tests are not
  // affected.
  SplitForTest split;
  SplitAnswers answers;
  for (const SearchSplit& s : kSplits) {
    split.set(s);
    std::vector<std::string> got;
    for (const auto& r : e.run(typed)) got.push_back(r.id);
    answers.emplace_back(s.threads, std::move(got));
  }
  return answers;
}

// Large indexes whose names share few word starts, typed one keystroke at a time: short
// queries have more than 256 word-start matches (so records without one are never matched),
// longer ones too few (so every record is). Both must answer like the plain reading.
TEST(ExecuteSearch, TypingOverLargeIndexesAnswersLikeTheStraightforwardReading) {
  const std::vector<std::string> pieces = {"note", "Notepad", "keynote", "a-note", "(n)", "n", "NOTE", "\xC3\x91ote",
                                           "nova", "pad", "Studio", "visual", "tn", "x", "np", "12", "otter"};
  const std::vector<std::string> keyword_pool = {"note", "notes tool", "pad", "n"};
  const std::vector<std::string> typed_words = {"notepad", "ote", "\xC3\xB1o", "studio visual", "a-n", "tnp"};
  std::mt19937 rng(11);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  auto phrase = [&](std::size_t max_words) {
    std::string s;
    for (std::size_t i = 0, n = 1 + below(max_words); i < n; ++i) {
      if (i > 0 && below(5) != 0) s += ' ';
      s += pieces[below(pieces.size())];
    }
    return s;
  };
  for (int round = 0; round < 18; ++round) {
    std::vector<SearchResult> index;
    // Between 600 and 2999 rows, enough for a one-letter query to exceed 256 word-start matches.
    const std::size_t n = 600 + below(2400);
    for (std::size_t i = 0; i < n; ++i) {
      SearchResult r = record("r" + std::to_string(i), phrase(3));
      for (std::size_t a = below(3); a-- > 0;) r.aliases.push_back(phrase(2));
      for (std::size_t k = below(3); k-- > 0;) r.metadata.keywords.push_back(keyword_pool[below(keyword_pool.size())]);
      if (below(6) == 0) r.metadata.context.push_back(phrase(2));
      if (below(4) == 0) r.category = ResultCategory::Settings;
      if (below(20) == 0) r.ranking_bias = -1;
      index.push_back(std::move(r));
    }
    Engine e(index);
    // Some rounds have many rows from another source that match at a word start, never at
    // the start of a name.
    const std::size_t other_rows = round % 3 == 0 ? 300 : below(20);
    // Every third round has 300 such rows, more than the limit on their own. Since six words are
    // typed in turn, these rounds fall on "notepad" and "studio visual".
    for (std::size_t p = other_rows; p-- > 0;) {
      e.plugins->rows.push_back(record("p" + std::to_string(p), (round % 3 == 0 ? "x " : "") + phrase(2)));
    }
    for (std::size_t f = below(5); f-- > 0;) {
      std::string id = "r" + std::to_string(below(n));
      e.history->favs.push_back({record(id, "Fav " + id), std::nullopt});
    }
    for (std::size_t b = below(6); b-- > 0;) e.history->boosts.emplace_back("r" + std::to_string(below(n)), 100);
    const bool fuzzy = below(3) != 0;
    e.engine->set_fuzzy_search(fuzzy);
    // 18 rounds over 6 words, so each word is typed over three different indexes.
    const std::string& target = typed_words[round % typed_words.size()];
    for (std::size_t len = 1; len <= target.size(); ++len) {
      // The prefix grows by bytes, so it may end within a character, which is cleaned up before
      // both searches see it.
      const std::string typed = sanitize_utf8(target.substr(0, len));
      // Computed once per text, because the answer must not depend on the split. The empty maps
      // stand for the priority orders, which this engine never sets.
      const std::vector<std::string> expected = reference_search(index, e, typed, true, fuzzy, {}, {});
      for (const auto& [threads, got] : answers_on_every_split(e, typed)) {
        ASSERT_EQ(got, expected) << "round " << round << " query \"" << typed << "\" threads " << threads;
      }
    }
  }
}

// Thousands of titles that hold the query's letters only apart, in every spacing: their fuzzy
// answers fill the best 256 with scores close together, so the cut-off falls among many titles
// of nearly the same score, on one thread and on several.
TEST(ExecuteSearch, ManyCloseFuzzyAnswersAnswerLikeThePlainReading) {
  std::mt19937 rng(23);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  // Has none of the letters n, t, p and d, so these occur in a title only where they are placed on
  // purpose. The four blanks make word breaks more frequent.
  const std::string filler = "abcefghijklmoqrsuvwxyz    -/";
  std::vector<SearchResult> index;
  for (std::size_t i = 0; i < 6000; ++i) {
    std::string title;
    for (const char c : std::string("ntpd")) {
      // Every third title has gaps of 0 to 2 characters and the others of 0 to 7, which mixes
      // tight and loose spacings.
      for (std::size_t gap = below(i % 3 == 0 ? 3 : 8); gap-- > 0;) title += filler[below(filler.size())];
      // Subtracting 32 gives the ASCII capital, so about a quarter of the letters test matching
      // without regard to case.
      title += below(4) == 0 ? static_cast<char>(c - 32) : c;
    }
    for (std::size_t tail = below(6); tail-- > 0;) title += filler[below(filler.size())];
    index.push_back(record("r" + std::to_string(i), title));
  }
  Engine e(index);
  for (const std::string typed : {"nt", "ntp", "ntpd", "ntd", "tpd", "npd"}) {
    const std::vector<std::string> expected = reference_search(index, e, typed, true, true, {}, {});
    // Makes sure the limit is really reached; with fewer answers there would be no cut-off to
    // check.
    ASSERT_EQ(expected.size(), 256u) << typed;
    for (const auto& [threads, got] : answers_on_every_split(e, typed)) {
      ASSERT_EQ(got, expected) << "query \"" << typed << "\" threads " << threads;
    }
  }
}

// Real file paths as file records (file name as title, the path as context), repeated under
// other folders until the index is large enough to be searched on several threads (and searched
// on one, a few and many, kSplits):
// typing, a typo, two words, a CJK word and a text that matches nothing answer like the plain
// reading, ties between equal names included. Every name is shared by several records, one of
// them a favourite (matched without a floor where its twins were given up below one).
TEST(ExecuteSearch, TypingOverRealPathsAnswersLikeTheStraightforwardReading) {
  const std::vector<std::string> paths = real_paths_sample();
  std::vector<SearchResult> index;
  // The size is checked only between whole copies, so every path occurs equally often. The sample
  // must not be empty, or the loop would never end.
  for (std::size_t copy = 0; index.size() < 35000; ++copy) {
    for (const auto& path : paths) {
      const std::string full = copy == 0 ? path : "/srv/copy" + std::to_string(copy) + path;
      // The part after the last slash becomes the title. In a path without one, `npos + 1` is 0
      // and the whole text is used.
      SearchResult r = record("file:" + full, full.substr(full.find_last_of('/') + 1));
      r.category = ResultCategory::Document;
      r.metadata.context = {full};
      index.push_back(std::move(r));
    }
  }
  Engine e(index);
  e.history->boosts.emplace_back(index[index.size() / 2].id, 60);
  FavoriteRecord favorite;
  // Taken from near the end, so rows with the same title from earlier copies come before it in the
  // index.
  favorite.item = index[index.size() - 3];
  e.history->favs.push_back(favorite);
  // "shrae" is "share" with two letters swapped, and "qqxzjw" is the text meant to match nothing.
  for (const std::string typed : {"sh", "share", "shrae", "lcl", "lbi", "share doc", "usr lib", "doc shrae",
                                   "\xE6\x96\x87\xE4\xBB\xB6", "qqxzjw"}) {
    const std::vector<std::string> expected = reference_search(index, e, typed, true, true, {}, {});
    for (const auto& [threads, got] : answers_on_every_split(e, typed)) {
      ASSERT_EQ(got, expected) << "query \"" << typed << "\" threads " << threads;
    }
  }
}

// Thousands of records whose keys differ only in their ids, so that the cut-off every thread
// reaches is the very key the others still find: a key equal to another thread's cut-off may
// still be among the best, and which ones are is decided by the whole comparison.
TEST(ExecuteSearch, KeysTiedAcrossThreadsAnswerLikeOneThread) {
  std::vector<SearchResult> index;
  std::mt19937 rng(3);
  // Titles are all equal, so the order rests on the id. The random numbers can repeat, and rows
  // with equal ids are then ordered by their position in the index.
  for (int i = 0; i < 6000; ++i) index.push_back(record("id" + std::to_string(rng() % 100000), "Notepad"));
  Engine e(index);
  const std::vector<std::string> expected = reference_search(index, e, "note", true, true, {}, {});
  for (const auto& [threads, got] : answers_on_every_split(e, "note")) {
    EXPECT_EQ(got, expected) << "threads " << threads;
  }
}

// A word of a two-word query is found in a context text only as one of its words: in a text with
// blanks, or a text that is the word itself, however long. A path holding the word inside it is
// no answer for the word.
TEST(ExecuteSearch, ContextAnswersAWordOnlyAsAWholeWord) {
  // Forty bytes, so that a long word is tried as well as a short one: as the whole context, with
  // one more letter, and at the end of a phrase.
  const std::string long_word(40, 'q');
  struct Case {
    std::string context;
    std::string query;
    bool found;
  };
  const Case cases[] = {
      {"studio tools", "visual studio", true},
      {"Studio", "visual studio", true},
      {"/usr/share/studio", "visual studio", false},
      {"/usr/share/visual/studio/code/a/path/of/more/than/thirty-two/bytes", "visual studio", false},
      {long_word, "visual " + long_word, true},
      {long_word + "x", "visual " + long_word, false},
      {"tools for " + long_word, "visual " + long_word, true},
  };
  for (const Case& c : cases) {
    // The title supplies "visual", so whether the record is found depends on the context answering
    // the second word.
    SearchResult r = record("r", "Visual");
    r.metadata.context = {c.context};
    const std::vector<SearchResult> index = {r, record("plain", "Studio")};
    Engine e(index);
    std::vector<std::string> got;
    for (const auto& row : e.run(c.query)) got.push_back(row.id);
    EXPECT_EQ(std::count(got.begin(), got.end(), "r"), c.found ? 1 : 0) << c.context;
    EXPECT_EQ(got, reference_search(index, e, c.query, true, true, {}, {})) << c.context;
  }
}

// Records that share a title share its answer only where nothing else of theirs can answer: an
// empty alias or keyword answers no query, a real alias or technical name does.
TEST(ExecuteSearch, SharedTitlesAnswerLikeThePlainReadingWhateverElseTheRecordsHold) {
  const std::vector<std::string> names = {"Makefile", "notes.txt", "README", "note-taking", "n.o.t.e", "Cargo.toml"};
  std::vector<SearchResult> index;
  for (std::size_t i = 0; i < 300; ++i) {
    SearchResult r = record("r" + std::to_string(i), names[i % names.size()]);
    // Five variants over six names: the pairing repeats every 30 rows, so 300 rows hold each
    // combination ten times, and each title is shared by plain rows and by rows with something
    // extra.
    switch (i % 5) {
      case 1: r.aliases = {""}; break;
      case 2: r.metadata.keywords = {""}; break;
      case 3: r.aliases = {"Notepad"}; break;
      case 4: r.metadata.technical = {"elif"}; break;
      default: break;
    }
    index.push_back(std::move(r));
  }
  Engine e(index);
  // Row 7 is a "notes.txt" with an empty keyword. Its boost must raise this row alone, although
  // its title's answer may be shared with others.
  e.history->boosts.emplace_back("r7", 40);
  FavoriteRecord favorite;
  // Row 204 is a "Makefile" with the technical name "elif", so it has both a shared title and an
  // answer of its own.
  favorite.item = index[204];
  e.history->favs.push_back(favorite);
  // None of the six names contains the letters of "elif" in that order, so only the rows with that
  // technical name can answer it.
  for (const std::string typed : {"note", "nt", "mk", "makefile", "readme", "n", "ntkg", "cargo", "elif"}) {
    std::vector<std::string> got;
    for (const auto& r : e.run(typed)) got.push_back(r.id);
    EXPECT_EQ(got, reference_search(index, e, typed, true, true, {}, {})) << "query \"" << typed << "\"";
  }
}

// Records that share a title answer alike, except where a floor gave the title up: a favourite
// has no floor, so the twin given up before it is matched again for it.
TEST(ExecuteSearch, TitleGivenUpBelowAFloorStillAnswersForAFavouriteTwin) {
  std::vector<SearchResult> index;
  // 300 titles with "a" and "b" one character apart, more than enough to fill the best 256 and
  // push the cut-off above the widely spaced title below.
  for (int i = 0; i < 300; ++i) index.push_back(record("close" + std::to_string(i), "a-b-" + std::to_string(1000 + i)));
  index.push_back(record("far", "aqqqqqqqqqqqqqqqqb"));
  // Added after its twin, so the shared title has already been tried for a row with no favourite
  // position when this one is reached.
  index.push_back(record("far-favourite", "aqqqqqqqqqqqqqqqqb"));
  Engine e(index);
  FavoriteRecord favorite;
  favorite.item = index.back();
  e.history->favs.push_back(favorite);
  std::vector<std::string> got;
  for (const auto& r : e.run("ab")) got.push_back(r.id);
  // Has to stop the test here, since `front()` on an empty vector is undefined.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), "far-favourite");
  EXPECT_EQ(got, reference_search(index, e, "ab", true, true, {}, {}));
}

TEST(QueryEngine, SmallOperations) {
  Engine e({record("a", "Indexed")});
  e.engine->set_file_search_settings("Everything", false, "  f ");
  // A backend name the engine does not know falls back to Auto, and the keyword loses the blanks
  // around it.
  EXPECT_EQ(e.file_search->backend.load(), FileSearchBackend::Auto);
  EXPECT_FALSE(e.file_search->enabled.load());
  EXPECT_EQ(e.file_search->keyword, "f");
  e.engine->set_file_search_settings("windows-index", true, "a b");
  EXPECT_EQ(e.file_search->backend.load(), FileSearchBackend::WindowsIndex);
  // A keyword with a blank inside is not accepted; "e" is used in its place.
  EXPECT_EQ(e.file_search->keyword, "e");

  // A category listed twice keeps its last position: website (1) comes before game (2).
  Engine ordered({record("g", "Note"), record("w", "Note")});
  auto categorized = [&](SearchResult r, ResultCategory category) {
    r.category = category;
    return r;
  };
  // Replaces the index given at construction. The rows have equal titles, and by id "g" would come
  // first, so "w" can lead only through the category order.
  ordered.engine->publish_app_index(std::make_shared<const std::vector<SearchResult>>(std::vector<SearchResult>{
      categorized(record("g", "Note"), ResultCategory::Game), categorized(record("w", "Note"), ResultCategory::Website)}));
  ordered.engine->set_priority_orders({"game", "website", "game"}, {});
  auto rows = ordered.run("note");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "w");

  SearchResult shown = record("a", "Shown");
  e.engine->set_displayed_results(std::make_shared<const std::vector<SearchResult>>(std::vector<SearchResult>{shown}));
  // The index also has an "a", titled "Indexed"; a displayed result with the same id is found
  // before it.
  EXPECT_EQ(e.engine->find_indexed_result("a")->title, "Shown");
  EXPECT_FALSE(e.engine->find_indexed_result("missing"));
}

}  // namespace
}  // namespace vemra::engine
