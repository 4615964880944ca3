/*
 * Drives a bookmarks provider through a fixture that joins it to a real background queue, a cache
 * with a movable clock and a temporary browser profile. A search that finds the cache due for a
 * load submits a task; the task counts itself and fills the shared cache on the worker thread, and
 * a later search reads the result. Tests therefore search first, wait until the running flag
 * drops, and only then check rows, counter and run count. The remaining tests check session
 * prefixes, empty-state texts, translation and the conversion of bookmarks into result rows
 * without waiting for a load.
 */
#include "providers/dynamic/bookmarks_provider.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/temp_dir.h"
#include "support/wait.h"
#include "utils/native_path.h"

namespace vemra::bookmarks {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

SearchEngineSession session(std::string id = "bookmarks") {
  SearchEngineSession s;
  s.id = std::move(id);
  return s;
}

using test::wait_until;

// A temporary home with one Chromium profile, a cache of the test's own with a movable clock,
// and a real background queue.
class BookmarksProviderTest : public ::testing::Test {
 protected:
  // Both variables are redirected into the temporary folder, so a load finds the profile written
  // below and not the bookmarks of whoever runs the tests.
  BookmarksProviderTest()
#ifdef _WIN32
      : home_("APPDATA", path_text(dir_ / "roaming").c_str()),
        config_("LOCALAPPDATA", path_text(dir_ / "config").c_str()),
#else
      : home_("HOME", dir_.path().c_str()),
        config_("XDG_CONFIG_HOME", (dir_ / "config").c_str()),
#endif
        queue_(1, 8, "test-bookmarks") {
    cache_->now = [this] { return now_.load(); };
    // One bookmark in one profile is enough: a query for "docs" can then match exactly one row,
    // and the row proves that the load went through the real reader.
    dir_.write("config/" + std::string(kChromiumBrowsers.back().folder) + "/Default/Bookmarks",
               R"({"roots":{"bookmark_bar":{"name":"Bar","children":[{"type":"url","name":"Docs",)"
               R"("url":"https://docs.example/"}]}}})");
  }
  // Providers made here share one cache, counter and queue, so a second provider sees the load
  // state left by the first. The loader adds to runs_ before it reads, so a run is counted even if
  // the reading fails.
  BookmarksProvider make(const std::string& language = "en") {
    return BookmarksProvider(language, counter_, cache_, [this](BackgroundTask t) { return queue_.submit(std::move(t)); },
                             [this](BookmarkCache& c) {
                               ++runs_;
                               load_browser_bookmarks(c);
                             });
  }
  // This is also true before a load has been requested. It works as a completion check only after
  // a search, which must have raised the flag by the time it returns.
  bool idle() { return !cache_->load_running.load(); }

  // Must stay the first member: members are built in declaration order, and the two environment
  // overrides below take their paths from it.
  TempDir dir_;
  ScopedEnv home_;
  ScopedEnv config_;
  BackgroundQueue queue_;
  std::shared_ptr<BookmarkCache> cache_ = std::make_shared<BookmarkCache>();
  engine::SharedCounter counter_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  // The worker may read the clock while the test thread moves it, hence the atomic. The same holds
  // for runs_, which the worker increments and the test reads.
  std::atomic<Clock::time_point> now_{Clock::time_point() + std::chrono::hours(1)};
  std::atomic<int> runs_{0};
};

TEST_F(BookmarksProviderTest, BlankQueryGivesTheEntryRowAndStartsNoLoad) {
  BookmarksProvider provider = make();
  const auto rows = provider.search("  ");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], bookmarks_entry("en"));
  EXPECT_EQ(rows[0].visibility, ResultVisibility::EmptyQueryOnly);
  EXPECT_EQ(rows[0].actions, std::vector<Action>{Action{Action::EnterSearchEngine{"bm "}}});
  EXPECT_FALSE(rows[0].allow_favorite);
  // The run count alone could miss a load that is queued but has not begun, so the start time is
  // checked as well.
  EXPECT_FALSE(cache_->last_load_started.has_value());
  EXPECT_EQ(runs_, 0);
}

TEST_F(BookmarksProviderTest, FirstQueryStartsALoadAndTheCounterAdvancesOnce) {
  BookmarksProvider provider = make();
  // Hold the only worker so that the first answer comes before the run.
  std::promise<void> release;
  // A shared_future can be copied into the task, which a plain future cannot.
  std::shared_future<void> held = release.get_future().share();
  ASSERT_TRUE(queue_.submit([held] { held.wait(); }));
  EXPECT_TRUE(provider.search("docs").empty());
  EXPECT_EQ(provider.empty_state_row(session(), "docs")->description, "Loading browser bookmarks");
  // The load sits behind the held task on a single worker, so waiting before this release would
  // time out.
  release.set_value();
  ASSERT_TRUE(wait_until([&] { return idle(); }));
  EXPECT_EQ(counter_->load(), 1u);
  // The clock has not moved since the first search, so this one reads the filled cache without
  // starting another load, and runs_ stays at 1.
  const auto rows = provider.search("docs");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, "Docs");
  EXPECT_EQ(runs_, 1);
}

TEST_F(BookmarksProviderTest, OneRunPer300Seconds) {
  BookmarksProvider provider = make();
  provider.search("a");
  ASSERT_TRUE(wait_until([&] { return idle(); }));
  // At 10 seconds after the first load neither a root search nor a session search may start a new
  // one. The later step of 290 brings the total to exactly 300, which already counts as due.
  now_ = now_.load() + std::chrono::seconds(10);
  provider.search("b");
  provider.search_engine(engine::QueryContext("", session()));
  ASSERT_TRUE(wait_until([&] { return idle(); }));
  EXPECT_EQ(runs_, 1);
  now_ = now_.load() + std::chrono::seconds(290);
  provider.search("c");
  // Waiting for idle alone would not show that a second run took place, so the run count is part
  // of the condition.
  ASSERT_TRUE(wait_until([&] { return runs_ == 2 && idle(); }));
  // The run restarted the loaded flag, so the counter advanced again.
  EXPECT_EQ(counter_->load(), 2u);
}

TEST_F(BookmarksProviderTest, RefusedQueueingClearsTheFlagForTheNextQuery) {
  // A queue with room for 0 waiting tasks refuses the submission, which drives the provider down
  // its failure path.
  BackgroundQueue full(1, 0, "test-full");
  BookmarksProvider provider(
      "en", counter_, cache_, [&full](BackgroundTask t) { return full.submit(std::move(t)); },
      [this](BookmarkCache& c) {
        ++runs_;
        load_browser_bookmarks(c);
      });
  provider.search("a");
  EXPECT_TRUE(idle());
  // The start time must stay unset after a refusal. Otherwise the next provider, which shares this
  // cache and sees the same clock time, would have to wait 300 seconds for its load.
  EXPECT_FALSE(cache_->last_load_started.has_value());
  BookmarksProvider working = make();
  working.search("a");
  ASSERT_TRUE(wait_until([&] { return runs_ == 1 && idle(); }));
}

TEST_F(BookmarksProviderTest, SessionPrefix) {
  struct Case {
    const char* text;
    std::optional<std::string> argument;
  };
  // Blanks before the prefix are skipped, including the ideographic space U+3000, and the argument
  // is trimmed. The prefix is case-sensitive and needs a blank after it: "bm " opens a session
  // with an empty argument, while "bm" opens none.
  const Case cases[] = {
      {"bm docs", "docs"}, {"  bm   docs  ", "docs"}, {"bm ", ""}, {"\u3000bm x", "x"},
      {"bm", std::nullopt}, {"bmdocs", std::nullopt}, {"Bm docs", std::nullopt}, {"BM docs", std::nullopt},
      {"xbm docs", std::nullopt},
  };
  BookmarksProvider provider = make();
  for (const Case& c : cases) {
    const auto got = provider.match_search_engine(c.text);
    ASSERT_EQ(got.has_value(), c.argument.has_value()) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->argument, *c.argument) << c.text;
    EXPECT_EQ(got->id, "bookmarks");
    EXPECT_EQ(got->prefix, "bm ");
    EXPECT_EQ(got->title, "Browser bookmarks");
    EXPECT_EQ(got->placeholder, "Search browser bookmarks");
    EXPECT_EQ(got->mode, SessionMode::Search);
  }
}

// The messages follow a priority. Before the first load the text says loading; after it, a blank
// query and a query without matches get different texts. The failure text appears only while the
// list is empty: once a bookmark is present, the flag is still set but the text returns to "no
// matching".
TEST_F(BookmarksProviderTest, EmptyStateMessages) {
  BookmarksProvider provider = make();
  EXPECT_FALSE(provider.empty_state_row(session("other"), "").has_value());
  auto message = [&](std::string_view q) { return *provider.empty_state_row(session(), q)->description; };
  EXPECT_EQ(message(""), "Loading browser bookmarks");
  {
    std::lock_guard lock(cache_->mutex);
    cache_->loaded = true;
  }
  EXPECT_EQ(message(" x "), "No matching browser bookmarks");
  EXPECT_EQ(message(" "), "No browser bookmarks found");
  {
    std::lock_guard lock(cache_->mutex);
    cache_->load_failed = true;
  }
  EXPECT_EQ(message("x"), "Could not read browser bookmarks");
  {
    std::lock_guard lock(cache_->mutex);
    // The list is replaced as a whole behind a pointer to const, so a reader that still holds the
    // old pointer keeps an unchanged list.
    cache_->bookmarks = std::make_shared<const BookmarkList>(BookmarkList{{"t", "https://a.example/", "", "s"}});
  }
  EXPECT_EQ(message("x"), "No matching browser bookmarks");
  const SearchResult row = *provider.empty_state_row(session(), "x");
  EXPECT_EQ(row.id, "bookmarks:empty-state");
  EXPECT_EQ(row.title, "Browser bookmarks");
  EXPECT_EQ(row.location, "Bookmarks from your browsers");
  EXPECT_TRUE(row.actions.empty());
  EXPECT_TRUE(row.aliases.empty());
  EXPECT_EQ(row.visibility, ResultVisibility::Always);
}

TEST_F(BookmarksProviderTest, LanguageChangeTranslatesTheSessionTexts) {
  BookmarksProvider provider = make();
  // The provider was built for English, so these checks fail if texts are fixed at construction
  // instead of following the current language.
  provider.set_language("zh-CN");
  EXPECT_EQ(provider.match_search_engine("bm x")->title, "浏览器书签");
  EXPECT_EQ(provider.engine_entry(session())->title, "浏览器书签");
  EXPECT_EQ(*provider.empty_state_row(session(), "")->description, "正在加载浏览器书签");
}

TEST_F(BookmarksProviderTest, SmallSlots) {
  BookmarksProvider provider = make();
  EXPECT_TRUE(provider.owns_search_engine(session()));
  // Ids are compared exactly: a capital letter here, or a trailing blank in the entry id below, is
  // enough to be refused.
  EXPECT_FALSE(provider.owns_search_engine(session("Bookmarks")));
  EXPECT_EQ(provider.entry_engine_prefix("bookmarks:entry"), "bm ");
  EXPECT_EQ(provider.entry_engine_prefix("bookmarks:entry "), std::nullopt);
  EXPECT_FALSE(provider.engine_entry(session("x")).has_value());
  EXPECT_TRUE(provider.search_engine(engine::QueryContext("", session("x"))).empty());
}

TEST(BookmarkRows, FieldsOfABookmarkRow) {
  // The id uses the normalised address, with a lower-case host and without the default port 443,
  // while the launch target and the first technical term keep the text as stored. The blank title
  // falls back to the host. The empty folder is left out of the context but still leaves its gap
  // between the two dashes of the location.
  const auto rows = bookmarks_to_results({{" ", "https://Docs.Example.com:443/docs/", "", "Chrome · Default"}});
  ASSERT_EQ(rows.size(), 1u);
  const SearchResult& row = rows[0];
  EXPECT_EQ(row.id, "bookmark:https://docs.example.com/docs/");
  EXPECT_EQ(row.identity, row.id);
  EXPECT_EQ(row.title, "docs.example.com");
  EXPECT_EQ(row.category, ResultCategory::Bookmark);
  EXPECT_EQ(row.metadata.keywords, std::vector<std::string>{"docs.example.com"});
  EXPECT_EQ(row.metadata.context, (std::vector<std::string>{"Chrome · Default", "/docs/"}));
  EXPECT_EQ(row.metadata.technical,
            (std::vector<std::string>{"https://Docs.Example.com:443/docs/", "docs.example.com"}));
  EXPECT_EQ(row.location, "Chrome · Default \u2014  \u2014 docs.example.com");
  EXPECT_EQ(row.launch_target, Path("https://Docs.Example.com:443/docs/"));
  EXPECT_EQ(row.source, AppSource::custom("Bookmarks"));
  ASSERT_EQ(row.launch_entries.size(), 1u);
  EXPECT_EQ(row.actions, std::vector<Action>{Action{Action::Launch{row.launch_entries[0]}}});
  EXPECT_EQ(row.icon, IconSpec::named("bookmark"));
  EXPECT_TRUE(row.allow_favorite);
}

TEST(BookmarkRows, TitleHostAndPathFallbacks) {
  // Only the bare host becomes a keyword, without login or port, and the bare path "/" adds
  // nothing to the context. Text that does not parse as an address serves unchanged as id, title
  // and technical term, and yields no keywords.
  const auto rows = bookmarks_to_results({
      {"Kept  ", "https://user:pw@host.example:8080/", "Bar / Work", "Edge · Profile 1"},
      {"", "::not a url::", "", "s"},
  });
  EXPECT_EQ(rows[0].title, "Kept  ");
  EXPECT_EQ(rows[0].metadata.keywords, std::vector<std::string>{"host.example"});
  EXPECT_EQ(rows[0].metadata.context, (std::vector<std::string>{"Bar / Work", "Edge · Profile 1"}));
  EXPECT_EQ(rows[1].id, "bookmark:::not a url::");
  EXPECT_EQ(rows[1].title, "::not a url::");
  EXPECT_TRUE(rows[1].metadata.keywords.empty());
  EXPECT_EQ(rows[1].metadata.technical, std::vector<std::string>{"::not a url::"});
}

}  // namespace
}  // namespace vemra::bookmarks
