/*
 * Drives HistoryStore directly and through a QueryEngine against files in a temporary directory,
 * checking what is counted, when it is written and what becomes of a file that does not parse. A
 * launch changes the snapshot in memory at once, and a background thread writes it later. A test
 * therefore waits for the flush, or lets the last owner of the store go, before it parses the file
 * on disk. Fixture supplies the paths, a clock the test can move and a write function that counts
 * its calls.
 */
#include "core/engine/history_store.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/engine/query_engine.h"
#include "core/model/history_json_p.h"
#include "support/search_providers.h"
#include "support/temp_dir.h"
#include "support/threads.h"
#include "support/wait.h"
#include "utils/atomic_write.h"

namespace vemra::engine {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// A fixed start time lets tests compare stored timestamps exactly instead of allowing for the real
// clock.
constexpr std::uint64_t kNow = 1'700'000'000;

// Owns the sessions with id "web", remembering `limit` searches.
std::unique_ptr<test::ListProvider> web_engine(std::uint64_t limit) {
  auto web = std::make_unique<test::ListProvider>();
  web->owned_session = "web";
  web->settings.history_limit = limit;
  return web;
}

// The options it hands out hold lambdas that capture this, so a Fixture must outlive every store
// opened from it. Tests declare it first, which makes it the last local to be destroyed. Inside
// it, dir stands before the two paths because their initialisers read it.
struct Fixture {
  TempDir dir;
  std::atomic<std::uint64_t> now{kNow};
  // Atomic because the store's writer thread increments it while the test thread may read it.
  std::atomic<int> writes{0};
  std::filesystem::path path = dir / "data/history.json";
  std::filesystem::path former = dir / "former/zarvo/history.json";

  // The write function counts the call before passing the bytes on, so a write that fails is
  // counted too. Tests that need another writer change the returned copy before opening the store.
  HistoryStoreOptions options() {
    HistoryStoreOptions o;
    o.path = path;
    o.former_path = former;
    o.clock = [this] { return now.load(); };
    o.writer.write_file = [this](const std::filesystem::path& p, std::string_view bytes) {
      ++writes;
      return atomic_write_file(p, bytes);
    };
    return o;
  }
  // A failed open is recorded as a test failure and gives null rather than stopping the test.
  std::shared_ptr<HistoryStore> open() {
    auto store = HistoryStore::open(options());
    EXPECT_TRUE(store.ok());
    return store.ok() ? *store : nullptr;
  }
  // Passing the store in with std::move can leave the engine as its only owner, and then
  // destroying the engine also ends the store. A test that keeps its own pointer keeps the store
  // alive longer.
  std::unique_ptr<QueryEngine> engine(std::shared_ptr<HistoryStore> store, std::uint64_t limit = 10) {
    QueryEngineParts parts;
    parts.plugins = web_engine(limit);
    parts.history = std::move(store);
    return create_query_engine({}, std::move(parts));
  }
  // Parses the file afresh on each call and does not wait for the writer. A file that does not
  // parse fails the test and gives an empty history, so a later items.at() would throw instead of
  // reading stale data.
  HistoryFile on_disk() const {
    auto parsed = deserialize_history_file(test::read_file(path));
    EXPECT_TRUE(parsed.ok()) << test::read_file(path);
    return parsed.ok() ? *parsed : HistoryFile{};
  }
};

// The id equals owned_session in web_engine, which ties launches made in this session to that
// provider's history limit.
SearchEngineSession web_session() {
  SearchEngineSession s;
  s.id = "web";
  return s;
}

TEST(HistoryStore, NoFileStartsEmptyAndWritesNothingUntilALaunch) {
  Fixture f;
  auto store = f.open();
  // With nothing pending the wait succeeds at once, so true here does not mean that a file was
  // written.
  EXPECT_TRUE(store->wait_flushed(1s));
  EXPECT_FALSE(std::filesystem::exists(f.path));
  EXPECT_TRUE(store->snapshot().file.items.empty());
}

TEST(HistoryStore, LaunchIsCountedAndSavedWithOneTrailingLineFeed) {
  Fixture f;
  auto engine = f.engine(f.open());
  record_launch(*engine, "app:note", "Note", std::nullopt);
  ASSERT_TRUE(wait_history_flushed(*engine));
  const HistoryFile disk = f.on_disk();
  // One launch, last used at kNow, with a count and a time kept per query. The typed "Note" is
  // stored under its normalised key "note".
  const UsageRecord expected{1, kNow, {{"note", 1}}, {{"note", kNow}}};
  EXPECT_EQ(disk.items.at("app:note"), expected);
  const std::string text = test::read_file(f.path);
  EXPECT_TRUE(text.ends_with("}\n") && !text.ends_with("\n\n"));
  EXPECT_NE(text.find("\"favorites\": []"), std::string::npos);
}

TEST(HistoryStore, TenLaunchesInABurstGiveOneWriteHoldingAllTen) {
  Fixture f;
  auto engine = f.engine(f.open());
  const auto started = std::chrono::steady_clock::now();
  // The ids app:0 to app:9 are distinct, so a lost launch would show as fewer than ten items.
  for (int i = 0; i < 10; ++i) record_launch(*engine, "app:" + std::to_string(i), "q", std::nullopt);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(wait_history_flushed(*engine));
  EXPECT_EQ(f.on_disk().items.size(), 10u);
  // The writer waits 150 ms after the first change; a burst inside 100 ms fits in that window.
  if (took < 100ms) {
    EXPECT_EQ(f.writes.load(), 1);
  }
}

TEST(HistoryStore, LaunchRightBeforeTheEngineGoesIsOnDisk) {
  Fixture f;
  {
    // The store is moved straight into the engine, so no other pointer keeps it alive past the
    // closing brace.
    auto engine = f.engine(f.open());
    record_launch(*engine, "app:last", "", std::nullopt);
  }  // no wait: releasing the engine writes the pending snapshot and joins the writer
  EXPECT_EQ(f.on_disk().items.at("app:last").launches, 1u);
}

#if !defined(_WIN32)  // needs fork
TEST(HistoryStore, LaunchRightBeforeProcessExitIsOnDisk) {
  Fixture f;
  // The fork comes before the store is opened because a child process inherits only the forking
  // thread. A writer started earlier would not exist in the child.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 1;
    {
      auto store = HistoryStore::open(f.options());
      if (store.ok()) {
        (*store)->record_launch("app:exit", "x", std::nullopt, 0);
        code = 0;
      }
    }
    _exit(code);
  }
  int status = 0;
  // Waiting for the child first guarantees that its write is finished before the parent reads the
  // file.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(f.on_disk().items.at("app:exit").launches, 1u);
}

// The history holds what the user typed: it is written readable by its owner only, also over a
// file that others could read.
TEST(HistoryStore, FileIsWrittenForItsOwnerOnlyWhenCreatedAndWhenReplaced) {
  struct Case {
    const char* name;
    int before;  // mode of the file already there; 0: none
  };
  // The modes cover no file, one that others can read, one that others can write, and one already
  // restricted. All must end at 0600.
  const Case cases[] = {{"created", 0}, {"replacing 0644", 0644}, {"replacing 0666", 0666}, {"replacing 0600", 0600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.before != 0) {
      std::filesystem::create_directories(f.path.parent_path());
      std::ofstream(f.path) << "{}\n";
      ASSERT_EQ(::chmod(f.path.c_str(), static_cast<mode_t>(c.before)), 0);
    }
    HistoryStoreOptions o = f.options();
    o.writer.write_file = nullptr;  // the store's own writer
    auto opened = HistoryStore::open(o);
    ASSERT_TRUE(opened.ok());
    auto engine = f.engine(*opened);
    // The first launch creates the file or replaces the prepared one; the second replaces the file
    // the store itself wrote. The mode is checked after both.
    for (int launch = 0; launch < 2; ++launch) {
      record_launch(*engine, "app:note", "secret query", std::nullopt);
      ASSERT_TRUE(wait_history_flushed(*engine));
      struct stat st {};
      // The mask keeps the permission bits and drops the file type, which st_mode also carries.
      ASSERT_EQ(::stat(f.path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u) << "after write " << launch + 1;
    }
    EXPECT_EQ(f.on_disk().items.at("app:note").launches, 2u);
  }
}
#endif

TEST(HistoryStore, UnreadableFileIsMovedAsideNotOverwritten) {
  struct Case {
    const char* name;
    std::string contents;
  };
  // Each entry is refused for a different reason: broken syntax, a duplicate key, a wrong value
  // type, an invalid byte and no content at all. An existing but empty file thus counts as
  // damaged, unlike a missing one.
  const Case cases[] = {
      {"not JSON", "{\"items\": {"},
      {"repeated key", "{\"items\": {}, \"items\": {}}"},
      {"a value of another form", "{\"items\": {\"a\": {\"launches\": \"many\"}}}"},
      {"not UTF-8", "{\"items\": {\"\xff\": {}}}"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.dir.write("data/history.json", c.contents);
    // The capture starts before the open because the file is read, moved and reported during that
    // call.
    testing::internal::CaptureStderr();
    auto engine = f.engine(f.open());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("could not read ranking history " + f.path.string()), std::string::npos) << c.name << err;
    EXPECT_NE(err.find("history.json.bad"), std::string::npos) << c.name << err;
    EXPECT_EQ(test::read_file(f.dir / "data/history.json.bad"), c.contents) << c.name;
    record_launch(*engine, "app:new", "", std::nullopt);
    ASSERT_TRUE(wait_history_flushed(*engine));
    EXPECT_EQ(f.on_disk().items.size(), 1u) << c.name;
    // Checked again after a launch has been saved, to show that the new file does not disturb the
    // copy set aside.
    EXPECT_EQ(test::read_file(f.dir / "data/history.json.bad"), c.contents) << c.name;
  }
}

#if !defined(_WIN32)
// Opening a FIFO for reading would wait for a writer for ever, and hold up the start with it.
TEST(HistoryStore, HistoryThatIsNotARegularFileIsSetAsideLikeADamagedOne) {
  Fixture f;
  std::filesystem::create_directories(f.path.parent_path());
  ASSERT_EQ(mkfifo(f.path.c_str(), 0600), 0);
  testing::internal::CaptureStderr();
  auto store = f.open();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "could not read ranking history " + f.path.string() + ": not a regular file (a FIFO); moved it to " +
                     f.path.string() + ".bad and starting with an empty history\n");
  // The entry set aside is still a FIFO, so it was moved as it stood and not read and copied.
  EXPECT_TRUE(std::filesystem::is_fifo(f.dir / "data/history.json.bad"));
  ASSERT_NE(store, nullptr);
}
#endif

// The name .bad is already taken, so the second damaged file gets .bad.2 and neither copy is lost.
TEST(HistoryStore, AnEarlierDamagedCopyIsKept) {
  Fixture f;
  f.dir.write("data/history.json.bad", "first");
  f.dir.write("data/history.json", "second");
  testing::internal::CaptureStderr();
  auto store = f.open();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(test::read_file(f.dir / "data/history.json.bad"), "first");
  EXPECT_EQ(test::read_file(f.dir / "data/history.json.bad.2"), "second");
}

// There is no file at the current path, so the store falls back to the former one. The record is
// ten seconds old by the test clock, recent enough to survive pruning at load, and it is saved
// under the new path.
TEST(HistoryStore, FormerFileIsLoadedAndWrittenAtStartWithoutALaunch) {
  Fixture f;
  f.dir.write("former/zarvo/history.json",
              "{\"items\": {\"app:a\": {\"launches\": 2, \"last_used\": " + std::to_string(kNow - 10) + "}}}");
  auto store = f.open();
  ASSERT_TRUE(store->wait_flushed());
  EXPECT_EQ(f.on_disk().items.at("app:a").launches, 2u);
  EXPECT_TRUE(std::filesystem::exists(f.former));  // never changed
}

// A damaged former file is left in place, whereas a damaged current file is renamed. With nothing
// loaded there is nothing to save, so the current path stays absent.
TEST(HistoryStore, DamagedFormerFileIsNotMovedAndStartsEmpty) {
  Fixture f;
  f.dir.write("former/zarvo/history.json", "nonsense");
  auto store = f.open();
  ASSERT_TRUE(store->wait_flushed());
  EXPECT_FALSE(std::filesystem::exists(f.path));
  EXPECT_EQ(test::read_file(f.former), "nonsense");
}

// By the test clock, "old" was last used almost 1.7 billion seconds ago and is dropped, while
// "new" has age zero and stays. The drop alone marks the history as changed, so it is saved
// without a launch.
TEST(HistoryStore, PruneAtLoadRewritesTheFile) {
  Fixture f;
  f.dir.write("data/history.json", "{\"items\": {\"old\": {\"launches\": 1, \"last_used\": 5}, \"new\": "
                                   "{\"launches\": 1, \"last_used\": " + std::to_string(kNow) + "}}}");
  auto store = f.open();
  ASSERT_TRUE(store->wait_flushed());
  EXPECT_EQ(f.on_disk().items.size(), 1u);
  EXPECT_TRUE(f.on_disk().items.contains("new"));
}

TEST(HistoryStore, FailedWriteIsReportedAndDoesNotHoldUpShutdown) {
  Fixture f;
  HistoryStoreOptions o = f.options();
  o.writer.write_file = [](const std::filesystem::path&, std::string_view) -> Status { return Error("disk full"); };
  auto store = HistoryStore::open(o);
  ASSERT_TRUE(store.ok());
  // Captured before the launch, since the writer thread may report the error at any moment after
  // it.
  testing::internal::CaptureStderr();
  (*store)->record_launch("app:a", "", std::nullopt, 0);
  // True means that the writer has no work left, not that the bytes reached the disk: a failed
  // write also ends the wait.
  EXPECT_TRUE((*store)->wait_flushed());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "could not persist ranking history " + f.path.string() + ": disk full\n");
}

TEST(HistoryStore, FlushWaitGivesUpOnAStuckDisk) {
  Fixture f;
  // These three are declared before the store, so they outlive its writer thread, which uses them
  // by reference.
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  HistoryStoreOptions o = f.options();
  o.writer.write_file = [&](const std::filesystem::path& p, std::string_view bytes) {
    std::unique_lock lock(m);
    // Holds the writer inside its write until the test releases it, which makes the 300 ms wait
    // below run out.
    cv.wait(lock, [&] { return released; });
    return atomic_write_file(p, bytes);
  };
  auto store = HistoryStore::open(o);
  ASSERT_TRUE(store.ok());
  (*store)->record_launch("app:a", "", std::nullopt, 0);
  EXPECT_FALSE((*store)->wait_flushed(300ms));
  {
    // The flag changes under the mutex so that the writer cannot check it, miss the notification
    // and then sleep on. The launch is still pending, and the second wait sees it written.
    std::lock_guard lock(m);
    released = true;
  }
  cv.notify_all();
  EXPECT_TRUE((*store)->wait_flushed(10s));
}

TEST(HistoryStore, ThirtyThirdQueryKeyPrunesInTheSameLaunch) {
  Fixture f;
  auto engine = f.engine(f.open());
  for (int i = 0; i < 33; ++i) {
    // Moving the clock gives each query its own time, from kNow + 1 to kNow + 33, so which key is
    // the oldest is unambiguous.
    ++f.now;
    record_launch(*engine, "app:a", "query " + std::to_string(i), std::nullopt);
  }
  const UsageRecord r = history_store(*engine)->snapshot().file.items.at("app:a");
  // Pruning removes query keys but not launches: the count stays 33 while "query 0", the oldest of
  // 33 keys, goes to get back to 32.
  EXPECT_EQ(r.launches, 33u);
  EXPECT_EQ(r.query_launches.size(), 32u);
  EXPECT_TRUE(r.query_launches.contains("query 32"));
  EXPECT_FALSE(r.query_launches.contains("query 0"));
  EXPECT_EQ(history_store(*engine)->snapshot().query_entry_total, 32u);
}

TEST(HistoryStore, EngineSearchesFollowTheOwnersLimit) {
  struct Case {
    std::uint64_t owner_limit;
    std::size_t remembered;
  };
  // The result is the smaller of the owner's limit and 50: 80 gives 50, 3 gives 3, and 0 remembers
  // nothing. Sixty launches exceed each cap, and asking for 100 keeps the request itself from
  // being the limit.
  for (const Case c : {Case{80, 50}, Case{0, 0}, Case{3, 3}}) {
    Fixture f;
    auto engine = f.engine(f.open(), c.owner_limit);
    for (int i = 0; i < 60; ++i) record_launch(*engine, "web:r", "search " + std::to_string(i), web_session());
    auto searches = engine->history()->engine_searches("web", 100);
    EXPECT_EQ(searches.size(), c.remembered) << c.owner_limit;
    if (!searches.empty()) {
      // Searches come back newest first, so the last one recorded is in front.
      EXPECT_EQ(searches.front().query, "search 59");
    }
  }
}

TEST(HistoryStore, BlankQueryInASessionAddsNoSearch) {
  Fixture f;
  auto engine = f.engine(f.open());
  // Two blanks normalise to an empty query. The launch still creates the item, but neither a
  // search nor a query key is stored.
  record_launch(*engine, "web:r", "  ", web_session());
  EXPECT_TRUE(engine->history()->engine_searches("web", 10).empty());
  EXPECT_TRUE(history_store(*engine)->snapshot().file.items.at("web:r").query_launches.empty());
}

TEST(HistoryStore, BoostsAndFavouritesReachTheEngine) {
  Fixture f;
  auto store = f.open();
  store->record_launch("app:a", "", std::nullopt, 0);
  // Changes made through edit go the same way as launches: visible to readers of the store and
  // saved by the next flush.
  store->edit([](HistoryFile& h) {
    FavoriteRecord fav;
    fav.item.id = "app:fav";
    h.favorites.push_back(fav);
  });
  std::vector<std::pair<std::string, std::int32_t>> boosts;
  ASSERT_TRUE(store->usage_boosts("", kNow, boosts));
  // The favourite was never launched, so it earns no boost. One launch at this very moment gives
  // app:a its 8.
  ASSERT_EQ(boosts.size(), 1u);
  EXPECT_EQ(boosts[0], (std::pair<std::string, std::int32_t>("app:a", 8)));
  std::vector<std::string> ids;
  std::vector<FavoriteRecord> records;
  ASSERT_TRUE(store->favorites(ids, &records));
  EXPECT_EQ(ids, std::vector<std::string>{"app:fav"});
  ASSERT_TRUE(store->wait_flushed());
  EXPECT_EQ(f.on_disk().favorites.size(), 1u);
}

#if !defined(_WIN32)  // thread names are read from /proc
TEST(HistoryStore, WriterThreadIsNamedAndEndsWithTheStore) {
  // The name has 15 characters, the longest that Linux keeps for a thread.
  auto count = [] { return test::threads_named("ranking-history"); };
  // Compares against a starting count instead of zero, in case another thread of that name is
  // already running.
  const auto before = count();
  {
    Fixture f;
    auto store = f.open();
    EXPECT_EQ(count(), before + 1);
  }
  // Polls because a joined thread can remain listed in /proc for a moment.
  EXPECT_TRUE(test::wait_until([&] { return count() == before; }));
}
#endif

}  // namespace
}  // namespace vemra::engine
