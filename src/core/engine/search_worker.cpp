/*
 * Keeps the application index current on a background thread. start_up fills the state from the
 * cache or by scanning, then run repeats run_pass, which waits for source changes, does the
 * periodic check on a timeout and picks up new settings. Records are kept per source in
 * state.sources, and merge_into_index derives state.index from them. When something changed,
 * publish_and_rerun gives that index to the engine and asks for the current query again. The
 * worker's state belongs to the thread in run; other threads end it through interrupt().
 */
#include "core/engine/search_worker.h"

#include <array>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/engine/query_engine.h"
#include "platform/free_memory.h"
#include "utils/thread_name.h"

namespace vemra::engine {
namespace {

// One row per source that can be scanned, with the setting that enables it. Scans follow this
// order, and custom directories count as enabled once at least one is configured.
constexpr std::array<SourceRow, 5> kSourceTable = {{
    {DiscoverySource::AppsFolder, [](const ProviderConfig& c) { return c.store_apps; }},
    {DiscoverySource::StartMenu, [](const ProviderConfig& c) { return c.start_menu; }},
    {DiscoverySource::Desktop, [](const ProviderConfig& c) { return c.desktop; }},
    {DiscoverySource::ControlPanel, [](const ProviderConfig& c) { return c.control_panel; }},
    {DiscoverySource::CustomDirectories, [](const ProviderConfig& c) { return !c.indexed_directories.empty(); }},
}};

class SystemClock : public SearchWorkerClock {
 public:
  std::chrono::steady_clock::time_point monotonic_now() override { return std::chrono::steady_clock::now(); }
  std::uint64_t unix_now() override {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    // A system clock set before 1970 gives 0 instead of wrapping to a huge unsigned time.
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
  }
};

}  // namespace

std::span<const SourceRow> source_table() { return kSourceTable; }

const SourceRow* find_source_row(DiscoverySource source) {
  // Packaged and store apps have no row of their own and share the apps folder's. Callers must
  // therefore key their state by row->source, not by the source they passed in.
  if (source == DiscoverySource::PackagedApps || source == DiscoverySource::StoreApps) {
    source = DiscoverySource::AppsFolder;
  }
  for (const SourceRow& row : kSourceTable) {
    if (row.source == source) return &row;
  }
  return nullptr;
}

bool all_provider_debug_enabled() {
  const char* value = std::getenv("VEMRA_ALL_PROVIDER_DEBUG");
  return value != nullptr && std::string_view(value) != "0";
}

std::vector<SearchResult> scan_timed(AppDiscovery& discovery, DiscoverySource source, const AppIndexState& state) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<SearchResult> records = discovery.scan_source(source, state);
  if (all_provider_debug_enabled()) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::cerr << "[provider] discovery stats source=" << discovery_source_name(source) << " records=" << records.size()
              << " elapsed_ms=" << elapsed.count() << '\n';
  }
  return records;
}

// Replaces state.index with a newly stored merge of the sources. Call it after any change to
// state.sources, or the index keeps the old rows.
void merge_into_index(AppDiscovery& discovery, AppIndexState& state) {
  discovery.rebuild_source_lookup(state);
  state.index = store_records(discovery.merge_app_sources(whole_sources(state.sources)));
}

// Rescans one source and answers whether its records differ from the stored ones. A source without
// a row, or a disabled one, gives false and leaves the state as it was.
bool refresh_app_source(AppDiscovery& discovery, AppIndexState& state, DiscoverySource source,
                        std::uint64_t unix_now) {
  const SourceRow* row = find_source_row(source);
  if (row == nullptr || !row->enabled(state.config)) return false;
  std::vector<SearchResult> records = scan_timed(discovery, row->source, state);
  // The time and fingerprint are noted even when the rows turn out equal, so that later checks can
  // tell this source was just scanned.
  state.source_indexed_at[row->source] = unix_now;
  if (std::optional<std::uint64_t> fingerprint = discovery.source_fingerprint(row->source, state)) {
    state.source_fingerprints[row->source] = *fingerprint;
  }
  auto old = state.sources.find(row->source);
  // A source not stored before counts as unchanged when its scan is empty, which spares a merge
  // that would add nothing.
  const bool same = old == state.sources.end() ? records.empty() : same_records(*old->second, records);
  if (!same) {
    state.sources[row->source] = store_records(records);
    merge_into_index(discovery, state);
  }
  // Saved even without new rows, because the scan time above has changed.
  save_app_index(state);
  return !same;
}

bool AppDiscovery::refresh_source(AppIndexState& state, DiscoverySource source, std::uint64_t unix_now) {
  return refresh_app_source(*this, state, source, unix_now);
}

std::shared_ptr<SearchWorkerClock> system_search_worker_clock() { return std::make_shared<SystemClock>(); }

// interrupter_ is drawn from parts_ after the move, so parts_ must be declared before it. Empty
// parts get defaults below, but discovery gets none and must be set, while a null engine is
// tolerated.
SearchWorker::SearchWorker(SearchWorkerParts parts)
    : parts_(std::move(parts)), interrupter_(parts_.source_changes.interrupter()) {
  if (!parts_.clock) parts_.clock = system_search_worker_clock();
  if (!parts_.load_config) parts_.load_config = load_config_or_default;
  if (parts_.state.cache_path.empty()) parts_.state.cache_path = app_index_cache_path();
  if (parts_.former_cache_path.empty()) parts_.former_cache_path = former_app_index_cache_path();
  if (!parts_.query_generation) parts_.query_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
  if (!parts_.release_free_memory) parts_.release_free_memory = platform::release_free_memory;
}

void SearchWorker::start_up() {
  std::optional<PersistedAppIndex> cache =
      load_app_index_cache(parts_.state.cache_path, parts_.former_cache_path, parts_.state.config);
  restored_ = cache.has_value();
  if (cache) {
    restore(std::move(*cache));
  } else {
    discover();
  }
  // Counted from the end of the start-up build, however long that took.
  next_check_ = parts_.clock->monotonic_now() + kPeriodicCheckInterval;
  last_seen_changes_ = parts_.engine ? parts_.engine->results_changed() : 0;
  first_pass_ = true;
}

// Rebuilds the state from the cache, then rescans only the enabled sources whose fingerprint no
// longer matches.
void SearchWorker::restore(PersistedAppIndex cache) {
  AppIndexState& state = parts_.state;
  AppDiscovery& discovery = *parts_.discovery;
  // A source listed twice keeps its last value.
  state.source_fingerprints.clear();
  for (const auto& [source, value] : cache.source_fingerprints) state.source_fingerprints[source] = value;
  state.source_indexed_at.clear();
  for (const auto& [source, value] : cache.source_indexed_at) state.source_indexed_at[source] = value;
  state.sources.clear();
  for (auto& [source, records] : cache.sources) {
    state.sources[source] = store_records(records);
    std::vector<SearchResult>().swap(records);  // the whole records go as soon as they are stored
  }
  state.sources.erase(DiscoverySource::ControlPanel);
  // Merged before the refreshes, since a refresh merges only when its rows differ; with no stale
  // source this is the only merge.
  merge_into_index(discovery, state);
  std::cerr << "[provider] restored " << state.index->size() << " app index record(s) from cache\n";
  for (const SourceRow& row : kSourceTable) {
    if (!row.enabled(state.config)) continue;
    std::optional<std::uint64_t> now = discovery.source_fingerprint(row.source, state);
    auto stored = state.source_fingerprints.find(row.source);
    // Stale when no fingerprint can be taken now, none was stored, or the two differ: stored 7 and
    // now 7 keeps the cached rows, now 8 scans again.
    const bool stale = !now || stored == state.source_fingerprints.end() || stored->second != *now;
    // The answer can be dropped because the first pass publishes in any case.
    if (stale) (void)discovery.refresh_source(state, row.source, parts_.clock->unix_now());
  }
}

void SearchWorker::discover() {
  AppIndexState& state = parts_.state;
  AppDiscovery& discovery = *parts_.discovery;
  // Collected aside, so that every scan sees the state as it was before discovery began.
  StoredSources sources;
  for (const SourceRow& row : kSourceTable) {
    if (row.enabled(state.config)) sources[row.source] = store_records(scan_timed(discovery, row.source, state));
  }
  state.sources = std::move(sources);
  state.source_fingerprints.clear();
  for (const SourceRow& row : kSourceTable) {
    if (auto fingerprint = discovery.source_fingerprint(row.source, state)) {
      state.source_fingerprints[row.source] = *fingerprint;
    }
  }
  const std::uint64_t now = parts_.clock->unix_now();
  state.source_indexed_at.clear();
  // Only scanned sources get a time; the periodic check takes a source without one as due.
  for (const auto& [source, records] : state.sources) state.source_indexed_at[source] = now;
  merge_into_index(discovery, state);
  save_app_index(state);
}

// Empties the queue before scanning, and the set folds repeats: five queued notices for the
// desktop cause one scan.
SearchWorker::Rescan SearchWorker::receive_batch(DiscoverySource first) {
  std::set<DiscoverySource> codes{first};
  for (;;) {
    Received<DiscoverySource> more = parts_.source_changes.try_recv();
    if (!more) break;
    codes.insert(*more.item);
  }
  Rescan rescan;
  for (DiscoverySource code : codes) {
    const SourceRow* row = find_source_row(code);
    rescan.scanned = rescan.scanned || (row != nullptr && row->enabled(parts_.state.config));
    // The refresh stands left of the ||, so it runs even when an earlier source has already
    // changed.
    rescan.changed = parts_.discovery->refresh_source(parts_.state, code, parts_.clock->unix_now()) || rescan.changed;
  }
  return rescan;
}

SearchWorker::Rescan SearchWorker::periodic_check() {
  const auto now = parts_.clock->monotonic_now();
  if (now < next_check_) return {};
  // Moved on before looking at the sources, so a check that finds nothing due also waits a full
  // interval.
  next_check_ = now + kPeriodicCheckInterval;
  const std::uint64_t unix_now = parts_.clock->unix_now();
  AppIndexState& state = parts_.state;
  Rescan rescan;
  for (const SourceRow& row : kSourceTable) {
    if (row.source != DiscoverySource::AppsFolder && row.source != DiscoverySource::ControlPanel) continue;
    if (!row.enabled(state.config)) continue;
    auto last = state.source_indexed_at.find(row.source);
    // A last scan later than the present time, as after the clock was set back, counts as age 0:
    // last 1000 and now 990 is not due, rather than a wrapped, enormous age.
    const bool due = last == state.source_indexed_at.end() ||
                     (last->second > unix_now ? 0 : unix_now - last->second) >= kPeriodicRescanAgeSeconds;
    if (!due) continue;
    rescan.scanned = true;
    rescan.changed = parts_.discovery->refresh_source(state, row.source, unix_now) || rescan.changed;
  }
  return rescan;
}

// Does one round of the loop; false means the change queue was disconnected or the wait was
// stopped, and nothing is published then.
bool SearchWorker::run_pass(std::stop_token stop) {
  Rescan rescan;
  if (first_pass_) {
    first_pass_ = false;
    // Skips the wait, so that the start-up index is published at once.
    rescan = {.scanned = true, .changed = true};  // the start-up build
  } else {
    // The timeout bounds the wait, so engine changes and settings notices below are looked at even
    // when no source changes.
    Received<DiscoverySource> got = parts_.source_changes.recv_timeout(kSourceChangeReceiveTimeout, stop);
    switch (got.status) {
      case RecvStatus::Item:
        rescan = receive_batch(*got.item);
        break;
      case RecvStatus::Timeout:
        rescan = periodic_check();
        break;
      case RecvStatus::Disconnected:
      case RecvStatus::Stopped:
        return false;
    }
  }
  bool changed = rescan.changed;
  // This value, not a fresh one, is remembered below, so a change that arrives during the rest of
  // the pass still shows as different in the next.
  const std::uint64_t seen = parts_.engine ? parts_.engine->results_changed() : 0;
  if (seen != last_seen_changes_) changed = true;
  if (parts_.settings_notices.try_recv()) {
    LoadedConfig loaded = parts_.load_config();
    // A failed load uses up the notice and keeps the settings in force.
    if (loaded.loaded) {
      if (parts_.apply_config) parts_.apply_config(loaded.config, parts_.state);
      changed = true;
      rescan.scanned = true;  // new provider settings rebuild the index there
    }
  }
  last_seen_changes_ = seen;
  if (changed) publish_and_rerun();
  // After the publish, so that the index it replaced is among what goes back.
  if (rescan.scanned) parts_.release_free_memory();
  return true;
}

void SearchWorker::run(std::stop_token stop) {
  start_up();
  // Both flags are read between passes only, so a scan under way, or start_up itself, is finished
  // first.
  while (!stop.stop_requested() && !interrupted_.load() && run_pass(stop)) {
  }
}

void SearchWorker::interrupt() {
  // The flag is set before the wait is broken; in the other order the worker could wake, read
  // false and wait again.
  interrupted_.store(true);
  interrupter_.interrupt();
}

// The index goes to the engine before the rerun is asked for, so the repeated query can find the
// new records.
void SearchWorker::publish_and_rerun() {
  if (parts_.engine) parts_.engine->publish_app_index(parts_.state.index);
  // fetch_add returns the old value, so with 4 stored both the counter and the rerun get 5.
  const std::uint64_t generation = parts_.query_generation->fetch_add(1) + 1;
  const std::string query = parts_.current_query_text ? parts_.current_query_text() : std::string();
  const std::optional<SearchEngineSession> session =
      parts_.current_session ? parts_.current_session() : std::nullopt;
  if (parts_.rerun_query) parts_.rerun_query(generation, query, session);
}

SearchWorkerThread::SearchWorkerThread(SearchWorkerParts parts)
    : worker_(std::make_unique<SearchWorker>(std::move(parts))) {}

Result<std::unique_ptr<SearchWorkerThread>> SearchWorkerThread::start(SearchWorkerParts parts) {
  std::unique_ptr<SearchWorkerThread> owner(new SearchWorkerThread(std::move(parts)));
  try {
    // The thread holds a plain pointer to the worker, which stays valid because the destructor
    // joins before worker_ is released. If starting throws, thread_ is not joinable and the
    // destructor skips the join.
    owner->thread_ = start_named_thread("search-worker", [w = owner->worker_.get()] { w->run(); });
  } catch (const std::system_error& e) {
    return Error("could not start search worker", Error(e.what()));
  }
  return owner;
}

SearchWorkerThread::~SearchWorkerThread() { stop(); }

// May be called again, as by the destructor after an explicit stop: the join is then skipped. It
// must not be called on the worker thread, which cannot join itself.
void SearchWorkerThread::stop() {
  worker_->interrupt();
  if (thread_.joinable()) thread_.join();
}

}  // namespace vemra::engine
