// Answers one query: candidates from the providers, matched, keyed, boosted and ordered.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/engine/query_engine.h"

namespace vemra::engine {

inline constexpr std::size_t kResultLimit = 256;

// With `limit_results` only the best 256. Never fails; problems narrow the answer.
std::vector<SearchResult> execute_search(QueryEngine& engine, const std::optional<SearchEngineSession>& session,
                                         std::string_view query, bool limit_results);

// The id suffix of a row made for one launch entry: 16 lower-case hex digits of its hash.
std::string launch_entry_hash_hex(const LaunchEntry& entry);

}  // namespace vemra::engine
