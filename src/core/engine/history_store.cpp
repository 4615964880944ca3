/*
 * Loads, keeps and saves the ranking history. Opening reads the JSON file, turns to the former one
 * when ours is missing, and renames one it cannot use so that later saves do not overwrite it.
 * From then on the records live in memory behind one lock. Launches and edits change them there
 * and, still under that lock, hand a copy to the writer, so snapshots are queued in the order of
 * the changes. Two counters beside the records tell when pruning is due.
 */
#include "core/engine/history_store.h"

#include <algorithm>
#include <iostream>
#include <system_error>

#include "core/config/config_file.h"
#include "core/engine/query_engine.h"
#include "core/engine/query_text.h"
#include "core/model/path.h"
#include "core/engine/usage_records.h"
#include "core/model/history_json_p.h"
#include "utils/bounded_read.h"
#include "utils/utf8.h"

namespace vemra::engine {
namespace {

// The most launches that pass without a prune; the size limits checked in record_launch can bring
// one on sooner.
constexpr std::uint64_t kPruneEveryLaunches = 64;

// A free name beside the damaged file: "history.json.bad", then ".bad.2", ".bad.3" ...
std::optional<std::filesystem::path> free_aside_path(const std::filesystem::path& path) {
  for (int n = 1; n <= 100; ++n) {
    std::filesystem::path candidate = path;
    candidate += n == 1 ? ".bad" : ".bad." + std::to_string(n);
    std::error_code ec;
    (void)std::filesystem::symlink_status(candidate, ec);
    // symlink_status does not follow links, so a dangling link counts as a taken name and is not
    // replaced by the rename.
    if (ec == std::errc::no_such_file_or_directory) return candidate;
    // Another error leaves open whether the name is taken, so the search gives up rather than risk
    // replacing a file.
    if (ec) return std::nullopt;
  }
  return std::nullopt;
}

// Renames within the same folder, which keeps the damaged bytes as they are. A rename can replace
// an existing target, hence the search for a free name first.
Result<std::filesystem::path> move_aside(const std::filesystem::path& path) {
  std::optional<std::filesystem::path> aside = free_aside_path(path);
  if (!aside) return Error("no free name for a copy beside it");
  std::error_code ec;
  std::filesystem::rename(path, *aside, ec);
  if (ec) return Error::from_errno(ec.value());
  return *aside;
}

}  // namespace

std::filesystem::path history_file_path() { return data_dir() / "history.json"; }

std::filesystem::path former_history_file_path() { return former_config_file_path().parent_path() / "history.json"; }

HistoryFileRead read_history_file(const std::filesystem::path& path) {
  HistoryFileRead out;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A status that cannot be read is kept apart from a missing file: open takes over the former
  // history for Missing but not for Unreadable.
  if (ec && ec != std::errc::no_such_file_or_directory) {
    out.state = HistoryFileState::Unreadable;
    out.error = Error::from_errno(ec.value());
    return out;
  }
  if (!std::filesystem::exists(status)) return out;
  // Set ahead of the reads so that each early return below reports Unreadable; only a successful
  // parse changes it to Read.
  out.state = HistoryFileState::Unreadable;
  Result<std::string> text = read_file_limited(path, kHistoryFileMaxBytes);
  if (!text) {
    out.error = text.error();
    return out;
  }
  if (!is_valid_utf8(*text)) {
    out.error = Error("not valid UTF-8 text");
    return out;
  }
  Result<HistoryFile> parsed = deserialize_history_file(*text);
  if (!parsed) {
    out.error = parsed.error();
    return out;
  }
  out.state = HistoryFileState::Read;
  out.history = std::move(*parsed);
  return out;
}

HistoryStore::HistoryStore(HistoryFile history, std::function<std::uint64_t()> clock)
    : clock_(clock ? std::move(clock) : std::function<std::uint64_t()>(unix_seconds_now)) {
  // The total has to match the records from the start, because record_launch adds to it without
  // recounting.
  state_.with([&](HistoryState& s) {
    s.file = std::move(history);
    s.query_entry_total = count_query_entries(s.file);
  });
}

HistoryStore::~HistoryStore() = default;

Result<std::shared_ptr<HistoryStore>> HistoryStore::open(HistoryStoreOptions options) {
  const std::filesystem::path path = options.path.empty() ? history_file_path() : options.path;
  const std::filesystem::path former = options.former_path.empty() ? former_history_file_path() : options.former_path;

  HistoryFileRead ours = read_history_file(path);
  bool moved = false;
  bool writable = true;
  HistoryFile history;
  if (ours.state == HistoryFileState::Read) {
    history = std::move(ours.history);
  } else if (ours.state == HistoryFileState::Missing) {
    HistoryFileRead theirs = read_history_file(former);
    if (theirs.state == HistoryFileState::Read) {
      history = std::move(theirs.history);
      // Remembered so that the taken-over history is queued for our own path below; the next start
      // then finds our file and leaves the former one alone.
      moved = true;
    }
  } else {
    // The next save would replace what the user had with less.
    const std::string reason = ours.error ? ours.error->chain() : "unreadable";
    Result<std::filesystem::path> aside = move_aside(path);
    if (aside) {
      std::cerr << "could not read ranking history " << native_path_text(path) << ": " << reason << "; moved it to "
                << aside->string() << " and starting with an empty history\n";
    } else {
      // Without a writer the damaged file stays where it is, untouched, while the session works in
      // memory.
      writable = false;
      std::cerr << "could not read ranking history " << native_path_text(path) << ": " << reason
                << "; could not move it aside (" << aside.error().chain()
                << "), so the history of this session will not be saved\n";
    }
  }

  // Built empty and filled afterwards, so that pruning can use the clock the constructor has
  // already settled.
  auto store = std::make_shared<HistoryStore>(HistoryFile{}, std::move(options.clock));
  bool pruned = false;
  store->state_.with([&](HistoryState& s) {
    s.file = std::move(history);
    pruned = prune_history(s.file, store->clock_());
    s.query_entry_total = count_query_entries(s.file);
    s.launches_since_prune = 0;
  });
  if (writable) {
    // Has to come before the snapshot below, since queue_snapshot drops what it gets while there
    // is no writer.
    VEMRA_TRY_ASSIGN(store->writer_, HistoryWriter::start(path, std::move(options.writer)));
  }
  // A history neither taken over nor pruned gives no reason to write at startup.
  if (moved || pruned) {
    store->state_.with([&](HistoryState& s) { store->queue_snapshot(s); });
  }
  return store;
}

bool HistoryStore::favorites(std::vector<std::string>& ids, std::vector<FavoriteRecord>* records) {
  return state_.with([&](HistoryState& s) {
    ids.clear();
    ids.reserve(s.file.favorites.size());
    // Both lists are filled under the same lock, so ids[i] names the item of records[i].
    for (const FavoriteRecord& f : s.file.favorites) ids.push_back(f.item.id);
    if (records != nullptr) *records = s.file.favorites;
  });
}

std::vector<EngineSearchRecord> HistoryStore::engine_searches(std::string_view engine_id, std::size_t limit) {
  std::vector<EngineSearchRecord> out;
  state_.with([&](HistoryState& s) {
    auto at = s.file.engine_searches.find(std::string(engine_id));
    if (at == s.file.engine_searches.end()) return;
    // Takes entries from the front of the list: with a limit of 5 and 3 stored, all 3 are
    // returned. An unknown engine gives an empty list.
    const std::size_t n = std::min(limit, at->second.size());
    out.assign(at->second.begin(), at->second.begin() + static_cast<std::ptrdiff_t>(n));
  });
  return out;
}

bool HistoryStore::usage_boosts(std::string_view query_key, std::uint64_t now,
                                std::vector<std::pair<std::string, std::int32_t>>& out) {
  return state_.with([&](HistoryState& s) {
    for (const auto& [id, record] : s.file.items) {
      // Results are appended without clearing `out`, and records with no positive boost are left
      // out.
      const std::int32_t boost = usage_boost(&record, query_key, now);
      if (boost > 0) out.emplace_back(id, boost);
    }
  });
}

void HistoryStore::record_launch(std::string_view result_id, std::string_view query,
                                 const std::optional<SearchEngineSession>& session, std::size_t engine_limit) {
  state_.with([&](HistoryState& s) {
    // Read under the lock, so launches are stamped in the order in which they are counted.
    const std::uint64_t now = clock_();
    const std::string id(result_id);
    const LaunchCount count = count_launch(s.file, id, normalize_query(query), now);
    if (count.added_query_key) ++s.query_entry_total;
    if (session && engine_limit > 0) {
      // Remembers the query as typed, whereas the launch count above uses its normalised form.
      remember_engine_search(s.file, session->id, query, result_id, std::min(engine_limit, kEngineHistoryMaxLimit));
    }
    const std::uint64_t before = s.launches_since_prune++;
    // `before` is the count ahead of this launch: 63 gives 64 and prunes. The other tests prune at
    // once when the records, all query entries or this record's queries exceed their limits.
    if (before + 1 >= kPruneEveryLaunches || s.file.items.size() > kHistoryMaxRecords ||
        s.query_entry_total > kHistoryMaxQueryEntries || count.query_keys > kHistoryMaxQueriesPerRecord) {
      prune_history(s.file, now);
      s.launches_since_prune = 0;
      // Pruning may drop any number of entries, so the running total is counted afresh.
      s.query_entry_total = count_query_entries(s.file);
    }
    // Comes after pruning so that the saved copy is the trimmed one.
    queue_snapshot(s);
  });
}

bool HistoryStore::edit(const std::function<void(HistoryFile&)>& f) {
  return state_.with([&](HistoryState& s) {
    f(s.file);
    // f may add or remove anything, so the total cannot be adjusted step by step.
    s.query_entry_total = count_query_entries(s.file);
    queue_snapshot(s);
  });
}

HistoryState HistoryStore::snapshot() {
  HistoryState copy;
  state_.with([&](HistoryState& s) { copy = s; });
  return copy;
}

bool HistoryStore::wait_flushed(std::chrono::milliseconds timeout) {
  return writer_ == nullptr || writer_->wait_flushed(timeout);
}

void HistoryStore::queue_snapshot(const HistoryState& state) {
  if (writer_ == nullptr) return;
  // queue takes its argument by value, so the copy is made here under the history lock and the
  // writer thread needs no access to the live records.
  writer_->queue(state.file);
}

std::shared_ptr<HistoryStore> history_store(const QueryEngine& engine) {
  // Null when the engine has no history or holds another kind of UsageHistory.
  return std::dynamic_pointer_cast<HistoryStore>(engine.history());
}

void record_launch(QueryEngine& engine, std::string_view result_id, std::string_view query,
                   const std::optional<SearchEngineSession>& session) {
  std::shared_ptr<HistoryStore> store = history_store(engine);
  if (!store) return;
  // Provider locks come before the history lock, never while it is held.
  const std::size_t limit = session ? engine.engine_history_limit(*session) : 0;
  store->record_launch(result_id, query, session, limit);
}

bool wait_history_flushed(const QueryEngine& engine, std::chrono::milliseconds timeout) {
  std::shared_ptr<HistoryStore> store = history_store(engine);
  return !store || store->wait_flushed(timeout);
}

}  // namespace vemra::engine
