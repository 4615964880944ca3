/*
 * Drives the search worker over real desktop entries and checks when it hands free memory back and
 * when it reruns the query. A step may change a file, send a notice or move the test clock; one
 * pass then runs and the running totals are compared. A completed rescan releases memory even if
 * nothing changed, while the query is rerun only if the entries did.
 */
#include "providers/app/discovery_adapter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace vemra::discovery {
namespace {

using namespace std::chrono_literals;
using test::ScopedEnv;
using DS = DiscoverySource;

std::string entry(const std::string& name) {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name + "\n";
}

// Time moves only when a test adds to seconds, so a rescan can come due without waiting. Both
// clocks derive from the one counter and advance together.
class StepClock : public engine::SearchWorkerClock {
 public:
  std::chrono::steady_clock::time_point monotonic_now() override {
    return std::chrono::steady_clock::time_point(std::chrono::seconds(seconds.load()));
  }
  std::uint64_t unix_now() override { return 1'700'000'000 + static_cast<std::uint64_t>(seconds.load()); }
  std::atomic<std::int64_t> seconds{1000};
};

// The worker over real desktop entries in temporary folders, counting what it hands back.
class RescanRelease : public testing::Test {
 protected:
  // Declared first because the variables below take their paths from it.
  test::TempDir root;
  ScopedEnv data_home{"XDG_DATA_HOME", (root / "data").c_str()};
  ScopedEnv data_dirs{"XDG_DATA_DIRS", (root / "system").c_str()};
  ScopedEnv config_home{"XDG_CONFIG_HOME", (root / "config").c_str()};
  ScopedEnv home{"HOME", (root / "home").c_str()};
  ScopedEnv debug{"VEMRA_ALL_PROVIDER_DEBUG", nullptr};
  std::shared_ptr<StepClock> clock = std::make_shared<StepClock>();
  Sender<DS> changes;
  int releases = 0;
  int reruns = 0;

  std::unique_ptr<engine::SearchWorker> start() {
    root.write("data/applications/editor.desktop", entry("Editor"));
    root.write("data/applications/viewer.desktop", entry("Viewer"));
    engine::SearchWorkerParts parts;
    auto [tx, rx] = make_channel<DS>();
    changes = std::move(tx);
    parts.source_changes = std::move(rx);
    parts.discovery = std::make_shared<DesktopAppDiscovery>();
    // Switched off so that a Desktop notice meets a disabled source in the steps below.
    parts.state.config.desktop = false;
    parts.state.cache_path = root / "cache/app-index-v11.json";
    parts.former_cache_path = root / "cache/former.json";
    parts.load_config = [] { return LoadedConfig{}; };
    parts.rerun_query = [this](std::uint64_t, const std::string&, const std::optional<SearchEngineSession>&) {
      ++reruns;
    };
    // Both callbacks write to fixture members, so the worker must not outlive the fixture.
    parts.release_free_memory = [this] { ++releases; };
    parts.clock = clock;
    auto worker = std::make_unique<engine::SearchWorker>(std::move(parts));
    worker->start_up();
    return worker;
  }
};

TEST_F(RescanRelease, EveryRescanHandsFreeMemoryBackChangedOrNot) {
  auto worker = start();
  struct Step {
    const char* what;
    std::function<void()> before;
    int releases;  // after the pass
    int reruns;
  };
  // The counts are totals since the start, so a step without effect repeats the numbers before it.
  // The clock goes from 1000 to 1061, too early for a rescan, and then to 1961, when one is due.
  const Step steps[] = {
      {"the start-up build", [] {}, 1, 1},
      {"a notice, entries unchanged", [&] { changes.send(DS::AppsFolder); }, 2, 1},
      {"a notice after a rename",
       [&] {
         root.write("data/applications/viewer.desktop", entry("Picture Viewer"));
         changes.send(DS::AppsFolder);
       },
       3, 2},
      {"a notice for a source that is off", [&] { changes.send(DS::Desktop); }, 3, 2},
      {"a time-out before any rescan is due", [&] { clock->seconds += 61; }, 3, 2},
      {"the periodic rescan, entries unchanged", [&] { clock->seconds += 900; }, 4, 2},
  };
  for (const Step& step : steps) {
    step.before();
    ASSERT_TRUE(worker->run_pass()) << step.what;
    EXPECT_EQ(releases, step.releases) << step.what;
    EXPECT_EQ(reruns, step.reruns) << step.what;
  }
  ASSERT_EQ(worker->state().index->size(), 2u);
  // The last rescan ran at the present time of the clock, so its stamp must equal it.
  EXPECT_EQ(worker->state().source_indexed_at.at(DS::AppsFolder), clock->unix_now());
}

}  // namespace
}  // namespace vemra::discovery
