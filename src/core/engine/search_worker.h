// The search worker: the one thread that owns and rescans the application index. It restores
// the index from the cache (or discovers it), then rescans the sources the watchers name, checks
// AppsFolder and Control Panel on a timer, applies a changed configuration, and after anything
// visible publishes the index and re-runs the query the launcher shows.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/config/config.h"
#include "core/config/config_file.h"
#include "core/engine/app_index_cache.h"
#include "core/engine/search_provider.h"
#include "core/model/plugin_values.h"
#include "utils/channel.h"
#include "utils/result.h"

namespace vemra::engine {

class QueryEngine;

inline constexpr std::chrono::milliseconds kSourceChangeReceiveTimeout{200};
inline constexpr std::chrono::seconds kPeriodicCheckInterval{60};
inline constexpr std::uint64_t kPeriodicRescanAgeSeconds = 900;

// The notice of the configuration-file watcher.
struct SettingsNotice {};

// Installed-items discovery, as the worker reaches it.
class AppDiscovery {
 public:
  virtual ~AppDiscovery() = default;
  // The records of one source of the source table, read with the state's settings. A source
  // that is unavailable gives none; scans do not fail.
  virtual std::vector<SearchResult> scan_source(DiscoverySource source, const AppIndexState& state) = 0;
  // A fingerprint of the source's inputs; none for Control Panel or when none can be computed.
  virtual std::optional<std::uint64_t> source_fingerprint(DiscoverySource source, const AppIndexState& state) = 0;
  // Rebuilds the lookup keys discovery keeps from the state's sources.
  virtual void rebuild_source_lookup(const AppIndexState& state) = 0;
  // The merged, de-duplicated list of every source's records.
  virtual std::vector<SearchResult> merge_app_sources(const SourceRecords& sources) = 0;
  // Rescans one source and saves the cache; true when its records changed. The default is
  // refresh_app_source below.
  virtual bool refresh_source(AppIndexState& state, DiscoverySource source, std::uint64_t unix_now);
};

struct SourceRow {
  DiscoverySource source;
  bool (*enabled)(const ProviderConfig&);
};

// AppsFolder, StartMenu, Desktop, ControlPanel, CustomDirectories, in this order.
std::span<const SourceRow> source_table();
// PackagedApps and StoreApps stand for AppsFolder.
const SourceRow* find_source_row(DiscoverySource source);

// VEMRA_ALL_PROVIDER_DEBUG set to anything but "0".
bool all_provider_debug_enabled();

// Runs one row's scan, with the "[provider] discovery stats" trace when asked for.
std::vector<SearchResult> scan_timed(AppDiscovery& discovery, DiscoverySource source, const AppIndexState& state);

// Rebuilds the lookup keys and the merged index (a new shared list).
void merge_into_index(AppDiscovery& discovery, AppIndexState& state);

// Rescans an enabled source: its scan time and fingerprint are updated, the merge is redone
// when its records changed, and the cache is saved either way. True when the records changed.
bool refresh_app_source(AppDiscovery& discovery, AppIndexState& state, DiscoverySource source,
                        std::uint64_t unix_now);

class SearchWorkerClock {
 public:
  virtual ~SearchWorkerClock() = default;
  virtual std::chrono::steady_clock::time_point monotonic_now() = 0;
  virtual std::uint64_t unix_now() = 0;
};

std::shared_ptr<SearchWorkerClock> system_search_worker_clock();

struct SearchWorkerParts {
  Receiver<DiscoverySource> source_changes;
  Receiver<SettingsNotice> settings_notices;
  std::shared_ptr<QueryEngine> engine;
  std::shared_ptr<AppDiscovery> discovery;
  // Its `config` and `cache_path` set by the caller; the rest starts empty.
  AppIndexState state;
  std::filesystem::path former_cache_path;  // default: former_app_index_cache_path()
  // The launcher's query generation, current text and session (empty / none when unavailable).
  SharedCounter query_generation;
  std::function<std::string()> current_query_text;
  std::function<std::optional<SearchEngineSession>()> current_session;
  // Runs the query and posts its rows to the user-interface thread with the generation.
  std::function<void(std::uint64_t generation, const std::string& query,
                     const std::optional<SearchEngineSession>& session)>
      rerun_query;
  std::function<LoadedConfig()> load_config;  // default: load_config_or_default
  // Applies a reloaded configuration (the engine refresh).
  std::function<void(const Config&, AppIndexState&)> apply_config;
  std::shared_ptr<SearchWorkerClock> clock;  // default: the system clocks
  // Hands the heap's free pages back to the system, on the worker, after a pass that scanned
  // or rebuilt: a rescan that finds nothing new frees as much as one that does, and no re-run
  // follows it. Default: platform::release_free_memory.
  std::function<void()> release_free_memory;
};

class SearchWorker {
 public:
  explicit SearchWorker(SearchWorkerParts parts);

  // Restores the index from the cache, rescanning stale sources, or discovers every enabled
  // source. The next pass then publishes whatever the receive gives.
  void start_up();
  // One pass of the loop: false when the source-change channel is gone (or `stop` requested).
  bool run_pass(std::stop_token stop = {});
  // start_up, then passes until the channel is gone, `stop` is requested or interrupt is called.
  void run(std::stop_token stop = {});
  // Ends run at its next receive, for good; callable from any thread. Owners of a worker thread
  // use this rather than a stop token: a token-interrupted wait can hang on Windows.
  void interrupt();

  const AppIndexState& state() const { return parts_.state; }
  bool restored_from_cache() const { return restored_; }

 private:
  // What a pass did to the index: rescanned (or rebuilt) it, and changed what it holds.
  struct Rescan {
    bool scanned = false;
    bool changed = false;
  };

  void restore(PersistedAppIndex cache);
  void discover();
  Rescan receive_batch(DiscoverySource first);
  Rescan periodic_check();
  void publish_and_rerun();

  SearchWorkerParts parts_;
  ReceiveInterrupter<DiscoverySource> interrupter_;
  std::atomic<bool> interrupted_{false};
  std::chrono::steady_clock::time_point next_check_{};
  std::uint64_t last_seen_changes_ = 0;
  bool first_pass_ = true;
  bool restored_ = false;
};

// The worker on a thread of its own, ended and joined when this goes.
class SearchWorkerThread {
 public:
  // Starts the thread "search-worker"; fails when it cannot be started.
  static Result<std::unique_ptr<SearchWorkerThread>> start(SearchWorkerParts parts);
  ~SearchWorkerThread();
  SearchWorkerThread(const SearchWorkerThread&) = delete;
  SearchWorkerThread& operator=(const SearchWorkerThread&) = delete;

  // Asks the worker to end at its next receive and waits for it.
  void stop();

 private:
  explicit SearchWorkerThread(SearchWorkerParts parts);

  std::unique_ptr<SearchWorker> worker_;
  std::thread thread_;
};

}  // namespace vemra::engine
