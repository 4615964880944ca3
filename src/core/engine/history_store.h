// The usage history of the query engine: the records behind one lock, the launch counters and
// the writer that saves every change. The engine reads it through UsageHistory.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/guarded.h"
#include "core/engine/history_writer.h"
#include "core/engine/usage_history.h"
#include "core/model/history.h"
#include "core/model/plugin_values.h"
#include "utils/result.h"

namespace vemra::engine {

class QueryEngine;

// "history.json" in the data folder.
std::filesystem::path history_file_path();
// The former product's "history.json", read once while ours is missing and never changed.
std::filesystem::path former_history_file_path();

// Read with this bound; a larger file is treated as damaged.
inline constexpr std::size_t kHistoryFileMaxBytes = 64 * 1024 * 1024;

enum class HistoryFileState { Missing, Read, Unreadable };

struct HistoryFileRead {
  HistoryFileState state = HistoryFileState::Missing;
  HistoryFile history;  // empty unless Read
  std::optional<Error> error;  // set when Unreadable
};

// The parsed file. A missing file, and one that cannot be read, is not valid UTF-8 or does not
// parse, all give an empty history; `state` tells them apart.
HistoryFileRead read_history_file(const std::filesystem::path& path);

struct HistoryState {
  HistoryFile file;
  std::uint64_t launches_since_prune = 0;
  std::uint64_t query_entry_total = 0;
};

struct HistoryStoreOptions {
  std::filesystem::path path;         // default: history_file_path()
  std::filesystem::path former_path;  // default: former_history_file_path()
  std::function<std::uint64_t()> clock;  // Unix seconds; default: the wall clock
  HistoryWriterOptions writer;
};

class HistoryStore : public UsageHistory {
 public:
  // Loads the history (the former product's file while ours is missing), prunes it and starts
  // the writer. A file of ours that cannot be read is moved aside first so that the next save
  // cannot replace it. Fails only when the writer cannot be started.
  static Result<std::shared_ptr<HistoryStore>> open(HistoryStoreOptions options = {});
  // A store that holds `history` and saves nothing (no writer).
  explicit HistoryStore(HistoryFile history = {}, std::function<std::uint64_t()> clock = {});
  ~HistoryStore() override;  // the writer saves what is pending and is joined

  bool favorites(std::vector<std::string>& ids, std::vector<FavoriteRecord>* records) override;
  std::vector<EngineSearchRecord> engine_searches(std::string_view engine_id, std::size_t limit) override;
  bool usage_boosts(std::string_view query_key, std::uint64_t now,
                    std::vector<std::pair<std::string, std::int32_t>>& out) override;

  // Counts a launch; `engine_limit` is the session owner's history limit (asked before the
  // lock is taken), used only with a session.
  void record_launch(std::string_view result_id, std::string_view query,
                     const std::optional<SearchEngineSession>& session, std::size_t engine_limit);

  // Runs f on the history under the lock and hands the result to the writer (the favourites
  // handler adds and removes favourites this way). False when the store is unavailable.
  bool edit(const std::function<void(HistoryFile&)>& f);

  // A copy of the whole history (empty when unavailable).
  HistoryState snapshot();

  // Waits until every snapshot handed over so far was handled, at most `timeout`.
  bool wait_flushed(std::chrono::milliseconds timeout = kHistoryFlushWait);

  std::uint64_t now() const { return clock_(); }

 private:
  // Under the history lock.
  void queue_snapshot(const HistoryState& state);

  std::function<std::uint64_t()> clock_;
  Guarded<HistoryState> state_;
  std::unique_ptr<HistoryWriter> writer_;
};

// Counts a launch of a result in the engine's history: the session owner's history limit is
// asked first, then the store's lock is taken. Does nothing when the engine has no store.
void record_launch(QueryEngine& engine, std::string_view result_id, std::string_view query,
                   const std::optional<SearchEngineSession>& session);

// The engine's history store, when the engine holds one.
std::shared_ptr<HistoryStore> history_store(const QueryEngine& engine);

// At shutdown: waits until the last snapshot is handled, at most `timeout`. True when flushed
// or when there is nothing to wait for.
bool wait_history_flushed(const QueryEngine& engine, std::chrono::milliseconds timeout = kHistoryFlushWait);

}  // namespace vemra::engine
