// 2,000 generated desktop entries in temporary XDG folders: the full discovery, a refresh of
// the unchanged apps folder, and handing back to the system what such a refresh freed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/free_memory.h"
#include "providers/app/discovery_p.h"

namespace {

namespace fs = std::filesystem;

// Writes the desktop entries once, points the XDG and HOME variables at them and times discovery
// against that fixed tree. Each benchmark calls tree() before its loop, because the constructor
// sets the environment that discovery depends on. The full runs start from an empty state in each
// pass, while the refresh runs fill one state first and reuse it. Registration order matters: the
// cold run has to be first.
struct Tree {
  fs::path root;
  Tree() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char name[] = "/tmp/vemra-discovery-bench-XXXXXX";
    root = ::mkdtemp(name);
    for (int i = 0; i < 2000; ++i) {
      // Every tenth entry goes into a subfolder: 200 there and 1,800 directly in applications.
      fs::path dir = root / "share" / "applications" / (i % 10 == 0 ? "vendor" : "");
      fs::create_directories(dir);
      std::ofstream(dir / ("app" + std::to_string(i) + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=Application " << i << "\nName[de]=Anwendung " << i
          << "\nComment=Does thing " << i << "\nGenericName=Tool\nKeywords=alpha;beta;\nExec=/usr/bin/app" << i
          << " %U\nIcon=app" << i << "\nCategories=Utility;\n";
    }
    // Stays empty, and XDG_DATA_DIRS below names a folder that is not created, so that installed
    // apps do not disturb the count of 2,000.
    fs::create_directories(root / "home" / "Desktop");
    ::setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root / "none").c_str(), 1);
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  }
  ~Tree() {
    // With an error code the removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Tree& tree() {
  static Tree t;
  return t;
}

// First in the process: no desktop entry has been parsed yet.
void BM_FullDiscoveryCold(benchmark::State& s) {
  tree();
  for (auto _ : s) {
    vemra::discovery::AppIndexState state;
    vemra::discovery::run_full_discovery(state);
    benchmark::DoNotOptimize(state.index->size());
  }
}
// One iteration, since a second would no longer be cold.
BENCHMARK(BM_FullDiscoveryCold)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FullDiscovery2000Entries(benchmark::State& s) {
  tree();
  for (auto _ : s) {
    vemra::discovery::AppIndexState state;
    vemra::discovery::run_full_discovery(state);
    benchmark::DoNotOptimize(state.index->size());
    // Catches a run that is fast because it missed entries or picked up foreign ones.
    if (state.index->size() != 2000) s.SkipWithError("wrong record count");
  }
}
BENCHMARK(BM_FullDiscovery2000Entries)->Unit(benchmark::kMillisecond);

void BM_RefreshUnchangedAppsFolder(benchmark::State& s) {
  tree();
  vemra::discovery::AppIndexState state;
  vemra::discovery::run_full_discovery(state);
  for (auto _ : s) {
    bool changed = vemra::discovery::refresh_app_source(state, vemra::DiscoverySource::AppsFolder);
    // A reported change would mean the unchanged case was not measured.
    if (changed) s.SkipWithError("refresh saw a change");
  }
}
BENCHMARK(BM_RefreshUnchangedAppsFolder)->Unit(benchmark::kMillisecond);

void BM_RefreshUnchangedDesktop(benchmark::State& s) {
  tree();
  vemra::discovery::AppIndexState state;
  vemra::discovery::run_full_discovery(state);
  for (auto _ : s) {
    benchmark::DoNotOptimize(vemra::discovery::refresh_app_source(state, vemra::DiscoverySource::Desktop));
  }
}
BENCHMARK(BM_RefreshUnchangedDesktop)->Unit(benchmark::kMillisecond);

// What the search worker adds to every rescan: the trim after it, timed alone.
void BM_ReleaseAfterUnchangedRefresh(benchmark::State& s) {
  tree();
  vemra::discovery::AppIndexState state;
  vemra::discovery::run_full_discovery(state);
  for (auto _ : s) {
    // The untimed refresh gives each pass freshly freed memory; without it later passes would time
    // a trim with little left to do.
    s.PauseTiming();
    benchmark::DoNotOptimize(vemra::discovery::refresh_app_source(state, vemra::DiscoverySource::AppsFolder));
    s.ResumeTiming();
    vemra::platform::release_free_memory();
  }
}
BENCHMARK(BM_ReleaseAfterUnchangedRefresh)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
