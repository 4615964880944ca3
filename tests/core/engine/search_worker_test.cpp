/*
 * Drives SearchWorker through its start and its passes with faked discovery, clock, configuration
 * and query callbacks, and checks what it scans, caches and publishes. Apart from the last test,
 * start_up and run_pass are called on the test's own thread, so each pass is a step whose effects
 * can be read straight afterwards. The Fixture supplies the parts and keeps the sending ends of
 * the channels, through which tests announce source and settings changes. Effects are read from
 * the discovery's scan log, the recorded query reruns and the worker's state.
 */
#include "core/engine/search_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/engine/query_engine.h"
#include "search_worker_fixture.h"
#include "support/temp_dir.h"
#include "support/threads.h"
#include "support/wait.h"

namespace vemra::engine {
namespace {

using namespace std::chrono_literals;
using test::TempDir;
using DS = DiscoverySource;

// Wall-clock start in Unix seconds; ages in the periodic test are counted from it.
constexpr std::uint64_t kStart = 1'700'000'000;

using test_fixture::record;

// Discovery with fixed records and fingerprints per source, logging every scan.
class FakeDiscovery : public test_fixture::ConcatenatingDiscovery {
 public:
  std::vector<SearchResult> scan_source(DiscoverySource source, const AppIndexState&) override {
    std::lock_guard lock(mutex);
    // Logged before the lookup, so a scan of a source without records still shows up.
    scans.push_back(source);
    auto at = records.find(source);
    return at == records.end() ? std::vector<SearchResult>{} : at->second;
  }
  std::optional<std::uint64_t> source_fingerprint(DiscoverySource source, const AppIndexState&) override {
    std::lock_guard lock(mutex);
    auto at = fingerprints.find(source);
    // No value means that the source cannot tell whether it has changed, which is different from a
    // fingerprint of 0.
    if (at == fingerprints.end()) return std::nullopt;
    return at->second;
  }
  std::vector<DS> take_scans() {
    std::lock_guard lock(mutex);
    // Hands over the log and empties it in one step, so each check sees only the scans made since
    // the previous one.
    return std::exchange(scans, {});
  }

  // Guards the maps and the log inside the methods, which a worker thread may call. Tests write to
  // the maps directly, but only between passes that they run themselves.
  std::mutex mutex;
  std::map<DS, std::vector<SearchResult>> records = {
      {DS::AppsFolder, {record("aumid:a")}},
      {DS::StartMenu, {record("lnk:s")}},
      {DS::Desktop, {record("lnk:d")}},
      {DS::ControlPanel, {record("cp:c")}},
  };
  // Control Panel has no entry and so reports no fingerprint, which is why a restart rescans it
  // even when nothing has changed.
  std::map<DS, std::uint64_t> fingerprints = {{DS::AppsFolder, 1}, {DS::StartMenu, 2}, {DS::Desktop, 3}};
  std::vector<DS> scans;
};

// The two clocks move independently, so a test can separate when a check runs (monotonic) from how
// old a scan is (Unix time). They are atomic because the threaded test reads them from the
// worker's thread.
class FakeClock : public SearchWorkerClock {
 public:
  std::chrono::steady_clock::time_point monotonic_now() override {
    return std::chrono::steady_clock::time_point(std::chrono::seconds(monotonic.load()));
  }
  std::uint64_t unix_now() override { return unix.load(); }
  std::atomic<std::int64_t> monotonic{1000};
  std::atomic<std::uint64_t> unix{kStart};
};

struct Rerun {
  std::uint64_t generation;
  std::string query;
  std::optional<SearchEngineSession> session;
};

// The callbacks made by parts() capture this, so the fixture must stay in place and outlive each
// worker built from it. Members are initialised in declaration order, and results_changed must
// come before engine, whose initialiser hands the counter on.
struct Fixture {
  TempDir dir;
  std::shared_ptr<FakeDiscovery> discovery = std::make_shared<FakeDiscovery>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  SharedCounter results_changed = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<QueryEngine> engine{[this] {
    QueryEngineParts parts;
    parts.results_changed = results_changed;
    return create_query_engine({}, std::move(parts));
  }()};
  Sender<DS> changes;
  Sender<SettingsNotice> notices;
  std::mutex mutex;
  std::vector<Rerun> reruns;
  std::vector<Config> applied;
  LoadedConfig next_config{Config{}, true};
  std::string query_text = "no";
  ProviderConfig providers;

  // Leaves one source disabled by default, so tests can show that it is not scanned.
  Fixture() { providers.desktop = false; }

  // Each call makes new channels and replaces the stored senders, which cuts off a worker built
  // from an earlier call. The provider settings are copied here, so a test must change them before
  // calling parts() or started().
  SearchWorkerParts parts() {
    SearchWorkerParts p;
    auto [tx, rx] = make_channel<DS>();
    changes = std::move(tx);
    p.source_changes = std::move(rx);
    auto [ntx, nrx] = make_channel<SettingsNotice>();
    notices = std::move(ntx);
    p.settings_notices = std::move(nrx);
    p.engine = engine;
    p.discovery = discovery;
    p.state.config = providers;
    p.state.cache_path = dir / "cache/app-index-v11.json";
    p.former_cache_path = dir / "former/app-index-v11.json";
    p.current_query_text = [this] { return query_text; };
    p.current_session = [] {
      SearchEngineSession s;
      s.id = "windows";
      return std::optional<SearchEngineSession>(s);
    };
    p.rerun_query = [this](std::uint64_t g, const std::string& q, const std::optional<SearchEngineSession>& s) {
      // The callback runs on the worker's thread in the threaded test while the test polls
      // rerun_count().
      std::lock_guard lock(mutex);
      reruns.push_back({g, q, s});
    };
    // Reads next_config at the time of the call, so a test can change the configuration after the
    // worker has started.
    p.load_config = [this] { return next_config; };
    p.apply_config = [this](const Config& c, AppIndexState&) { applied.push_back(c); };
    p.clock = clock;
    return p;
  }
  std::size_t rerun_count() {
    std::lock_guard lock(mutex);
    return reruns.size();
  }
  // A started worker that has done its first pass, with the scan log cleared.
  std::unique_ptr<SearchWorker> started() {
    // The first pass publishes once, so tests that begin here start from one rerun of generation
    // 1, and a count of 2 later means one further publish.
    auto worker = std::make_unique<SearchWorker>(parts());
    worker->start_up();
    EXPECT_TRUE(worker->run_pass());
    discovery->take_scans();
    return worker;
  }
};

TEST(SearchWorker, WithoutCacheDiscoversEnabledSourcesSavesAndPublishesFirst) {
  Fixture f;
  SearchWorker worker(f.parts());
  worker.start_up();
  EXPECT_FALSE(worker.restored_from_cache());
  EXPECT_EQ(f.discovery->take_scans(), (std::vector<DS>{DS::AppsFolder, DS::StartMenu, DS::ControlPanel}));
  const AppIndexState& s = worker.state();
  EXPECT_EQ(s.index->size(), 3u);
  // Fingerprints of every table source that has one, enabled or not; times of the scanned ones.
  EXPECT_EQ(s.source_fingerprints, (SourceNumbers{{DS::AppsFolder, 1}, {DS::StartMenu, 2}, {DS::Desktop, 3}}));
  // Desktop is missing here although it has a fingerprint above, because it is disabled and was
  // not scanned.
  EXPECT_EQ(s.source_indexed_at,
            (SourceNumbers{{DS::AppsFolder, kStart}, {DS::StartMenu, kStart}, {DS::ControlPanel, kStart}}));
  EXPECT_TRUE(std::filesystem::exists(f.dir / "cache/app-index-v11.json"));

  ASSERT_TRUE(worker.run_pass());
  ASSERT_EQ(f.rerun_count(), 1u);
  EXPECT_EQ(f.reruns[0].generation, 1u);
  EXPECT_EQ(f.reruns[0].query, "no");
  EXPECT_EQ(f.reruns[0].session->id, "windows");
  EXPECT_EQ(f.engine->indexed_record_count(), 3u);
}

TEST(SearchWorker, RestoresFromCacheAndRescansOnlyStaleSourcesAndControlPanel) {
  Fixture f;
  {
    // The first worker only fills the cache in the shared directory. It is gone before the second
    // is built.
    SearchWorker first(f.parts());
    first.start_up();
  }
  f.discovery->take_scans();
  f.discovery->fingerprints[DS::StartMenu] = 20;  // Start menu changed since
  SearchWorker worker(f.parts());
  testing::internal::CaptureStderr();
  worker.start_up();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(worker.restored_from_cache());
  EXPECT_EQ(err, "[provider] restored 2 app index record(s) from cache\n");
  // The Start menu fingerprint went from 2 to 20, so it is stale; the Apps folder still has 1 and
  // is taken from the cache. The rescans bring the index back to three records.
  EXPECT_EQ(f.discovery->take_scans(), (std::vector<DS>{DS::StartMenu, DS::ControlPanel}));
  EXPECT_EQ(worker.state().index->size(), 3u);
  EXPECT_EQ(worker.state().source_fingerprints.at(DS::StartMenu), 20u);
}

TEST(SearchWorker, CacheForOtherSettingsMeansFullDiscovery) {
  Fixture f;
  {
    SearchWorker first(f.parts());
    first.start_up();
  }
  f.discovery->take_scans();
  // Changed after the cache was written, so the cached settings no longer match. The cache is
  // passed over without a message and all four sources are scanned.
  f.providers.desktop = true;
  SearchWorker worker(f.parts());
  testing::internal::CaptureStderr();
  worker.start_up();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(worker.restored_from_cache());
  EXPECT_EQ(f.discovery->take_scans(), (std::vector<DS>{DS::AppsFolder, DS::StartMenu, DS::Desktop, DS::ControlPanel}));
}

TEST(SearchWorker, ABatchRefreshesEachNotifiedSourceOnceInAscendingOrder) {
  Fixture f;
  f.providers.desktop = true;
  auto worker = f.started();
  // All four notices are queued before the pass, which takes them as one batch: the repeated Apps
  // folder is scanned once, and Desktop, sent second, is scanned last.
  for (DS code : {DS::AppsFolder, DS::Desktop, DS::AppsFolder, DS::StartMenu}) f.changes.send(code);
  f.discovery->records[DS::Desktop] = {record("lnk:d2")};
  ASSERT_TRUE(worker->run_pass());
  EXPECT_EQ(f.discovery->take_scans(), (std::vector<DS>{DS::AppsFolder, DS::StartMenu, DS::Desktop}));
  // One publish for the batch, since the desktop records changed.
  EXPECT_EQ(f.rerun_count(), 2u);
  EXPECT_EQ(f.reruns.back().generation, 2u);
}

TEST(SearchWorker, UnchangedRecordsDoNotRerunTheQuery) {
  Fixture f;
  auto worker = f.started();
  f.changes.send(DS::StartMenu);
  ASSERT_TRUE(worker->run_pass());
  // The scan does take place, but it returns equal records, so nothing is published and the count
  // stays at 1.
  EXPECT_EQ(f.discovery->take_scans(), std::vector<DS>{DS::StartMenu});
  EXPECT_EQ(f.rerun_count(), 1u);
  // A disabled source is not scanned.
  f.changes.send(DS::Desktop);
  ASSERT_TRUE(worker->run_pass());
  EXPECT_TRUE(f.discovery->take_scans().empty());
}

TEST(SearchWorker, PeriodicCheckEvery60sRescansSourcesLastScanned900sAgo) {
  Fixture f;
  auto worker = f.started();
  struct Step {
    std::int64_t advance_monotonic;
    std::uint64_t unix_since_start;
    std::vector<DS> scans;
  };
  const Step steps[] = {
      {59, 59, {}},                                // before the first check
      {2, 899, {}},                                // check at 61 s: 899 s old is not due
      {30, 930, {}},                               // next check only 60 s after that one
      {30, 960, {DS::AppsFolder, DS::ControlPanel}},  // 900 s or more: due; Start menu never
      {61, 1021, {}},                              // just rescanned
  };
  // The monotonic clock advances by the step, while Unix time is set outright. The first check
  // comes at 61 s, so the third step, at 91 s, is only 30 s later and scans nothing although the
  // records are 930 s old. The fourth, at 121 s, is the full 60 s later and finds them 960 s old.
  // By the last step they are 61 s old.
  for (const Step& s : steps) {
    f.clock->monotonic += s.advance_monotonic;
    f.clock->unix = kStart + s.unix_since_start;
    ASSERT_TRUE(worker->run_pass());  // a receive time-out
    EXPECT_EQ(f.discovery->take_scans(), s.scans) << s.unix_since_start;
  }
  EXPECT_EQ(worker->state().source_indexed_at.at(DS::AppsFolder), kStart + 960);
}

TEST(SearchWorker, SettingsNoticeAppliesAReloadedConfiguration) {
  Fixture f;
  auto worker = f.started();
  f.next_config.config.hotkey = "Alt+Space";
  f.notices.send({});
  ASSERT_TRUE(worker->run_pass());
  ASSERT_EQ(f.applied.size(), 1u);
  EXPECT_EQ(f.applied[0].hotkey, "Alt+Space");
  EXPECT_EQ(f.rerun_count(), 2u);
}

TEST(SearchWorker, BrokenConfigurationAppliesNothingAndReRunsNothing) {
  Fixture f;
  auto worker = f.started();
  // A failed load must leave the running configuration alone: no apply call and no publish, even
  // though a notice came in.
  f.next_config.loaded = false;
  f.notices.send({});
  ASSERT_TRUE(worker->run_pass());
  EXPECT_TRUE(f.applied.empty());
  EXPECT_EQ(f.rerun_count(), 1u);
}

TEST(SearchWorker, ResultsChangedCounterReRunsTheQueryOnce) {
  Fixture f;
  auto worker = f.started();
  f.results_changed->fetch_add(1);
  ASSERT_TRUE(worker->run_pass());
  EXPECT_EQ(f.rerun_count(), 2u);
  // The counter has not moved since the previous pass, so one increase leads to one rerun and not
  // to one on each later pass.
  ASSERT_TRUE(worker->run_pass());
  EXPECT_EQ(f.rerun_count(), 2u);
}

TEST(SearchWorker, EndsWhenEveryWatcherIsGone) {
  Fixture f;
  auto worker = f.started();
  f.changes.send(DS::StartMenu);
  // Drops the only sender and so closes the channel. A notice already queued is handled first, and
  // the closed channel ends the worker on the next pass.
  f.changes.reset();
  EXPECT_TRUE(worker->run_pass());  // what was sent is still handled
  EXPECT_FALSE(worker->run_pass());
}

TEST(SearchWorkerThread, RunsOnItsOwnThreadAndIsJoinedWhenReleased) {
  Fixture f;
  // Declared after the fixture, so the thread is released before the objects that its callbacks
  // use.
  auto thread = SearchWorkerThread::start(f.parts());
  ASSERT_TRUE(thread.ok());
  ASSERT_TRUE(test::wait_until([&] { return f.rerun_count() > 0; }));
  EXPECT_EQ(f.rerun_count(), 1u);
#if defined(__linux__)
  EXPECT_TRUE(test::wait_until([] { return test::threads_named("search-worker") == 1; }));
#endif
  thread->reset();  // the watchers are still alive: the stop request ends the receive
  // Read after the join, when no callback can still be adding to the count.
  const std::size_t after = f.rerun_count();
  f.results_changed->fetch_add(1);
#if defined(__linux__)
  // Joined: no worker is left that could pick the change up.
  EXPECT_TRUE(test::wait_until([] { return test::threads_named("search-worker") == 0; }));
#endif
  EXPECT_EQ(f.rerun_count(), after);
}

}  // namespace
}  // namespace vemra::engine
