// The rules of the usage history: recording a launch into the records, pruning them, the boost
// a record gives a result, and the ids of remembered engine searches. Pure functions on a
// HistoryFile; the store that locks and saves it is history_store.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/history.h"

namespace vemra::engine {

inline constexpr std::uint64_t kHistoryMaxAgeSeconds = 7776000;  // 90 days
inline constexpr std::size_t kHistoryMaxRecords = 2048;
inline constexpr std::size_t kHistoryMaxQueriesPerRecord = 32;
inline constexpr std::size_t kHistoryMaxQueryEntries = 8192;
inline constexpr std::size_t kEngineHistoryMaxLimit = 50;

// Whole seconds since 1970 on the wall clock; 0 before 1970.
std::uint64_t unix_seconds_now();

// Drops old and empty records and per-query entries, merges per-query keys that normalise
// alike, and cuts the store to its limits. True when anything changed.
bool prune_history(HistoryFile& history, std::uint64_t now);

// The number of per-query launch entries over all records.
std::uint64_t count_query_entries(const HistoryFile& history);

// 0..100: the record's overall weight plus twice its weight for the normalised query.
std::int32_t usage_boost(const UsageRecord* record, std::string_view query_key, std::uint64_t now);

// "<engine id>:history:<16 hex digits>", the FNV-1a hash of the engine id, a 0xFF byte and the
// normalised query.
std::string history_entry_id(std::string_view engine_id, std::string_view query);

struct LaunchCount {
  bool added_query_key = false;  // the normalised query was new for this record
  std::size_t query_keys = 0;    // per-query entries of the record afterwards
};

// Counts one launch of `result_id` at `now` from the normalised query (may be empty).
LaunchCount count_launch(HistoryFile& history, const std::string& result_id, const std::string& query_key,
                         std::uint64_t now);

// Remembers the search inside engine `engine_id` that launched `result_id`, keeping at most
// `limit` searches. A blank query moves the remembered search that produced the result to the front.
void remember_engine_search(HistoryFile& history, const std::string& engine_id, std::string_view query,
                            std::string_view result_id, std::size_t limit);

}  // namespace vemra::engine
