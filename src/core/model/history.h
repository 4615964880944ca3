// The usage-history file "history.json": launch statistics, remembered searches, favourites.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/model/plugin_values.h"
#include "core/model/search_result.h"

namespace vemra {

struct UsageRecord {
  std::uint32_t launches = 0;
  std::uint64_t last_used = 0;  // Unix seconds
  std::map<std::string, std::uint32_t> query_launches;  // by normalised query
  std::map<std::string, std::uint64_t> query_last_used;
  friend bool operator==(const UsageRecord&, const UsageRecord&) = default;
};

struct EngineSearchRecord {
  std::string query;
  std::string result_id;
  friend bool operator==(const EngineSearchRecord&, const EngineSearchRecord&) = default;
};

struct FavoriteRecord {
  SearchResult item;
  std::optional<SearchEngineSession> session;
  friend bool operator==(const FavoriteRecord&, const FavoriteRecord&) = default;
};

struct HistoryFile {
  std::map<std::string, UsageRecord> items;  // by result id
  std::map<std::string, std::vector<EngineSearchRecord>> engine_searches;  // by session id
  std::vector<FavoriteRecord> favorites;  // in the user's order
  friend bool operator==(const HistoryFile&, const HistoryFile&) = default;
};

}  // namespace vemra
