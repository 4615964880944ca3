// When two launch entries behave the same, which entry stands for a record, which others are
// worth offering beside it, and how the chosen one sets the record's own launch fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/query_engine.h"
#include "core/model/search_result.h"

namespace vemra::discovery {

struct LaunchEntryIdentity {
  std::string target_key;
  std::string arguments;
  std::string working_folder_key;
  friend bool operator==(const LaunchEntryIdentity&, const LaunchEntryIdentity&) = default;
};

struct LaunchEntryCandidate {
  std::string target_text;
  std::string arguments;
  std::optional<Path> working_directory;
  std::uint8_t source_rank = 4;
  bool distinct_icon = false;
  std::string path_text;
  const LaunchEntry* entry = nullptr;
};

LaunchEntryIdentity launch_entry_identity(const LaunchEntry& entry);
std::string launch_entry_dedup_key(const LaunchEntry& entry);
bool has_distinct_icon(const LaunchEntry& entry);
LaunchEntryCandidate launch_entry_candidate(const LaunchEntry& entry);
const LaunchEntryCandidate& prefer_launch_entry(const LaunchEntryCandidate& earlier, const LaunchEntryCandidate& later);

const LaunchEntry* primary_launch_entry(const SearchResult& record);
std::vector<std::pair<std::size_t, const LaunchEntry*>> secondary_launch_entries(const SearchResult& record,
                                                                                 bool include_all);
void apply_primary_launch_entry(SearchResult& record);

// The label of a further launch entry: the shortcut's name, else the target's file name with
// the trimmed arguments.
std::string launch_entry_label(const LaunchEntry& entry);

// The rules as the search engine reaches them.
class DiscoveryLaunchEntryRules : public engine::LaunchEntryRules {
 public:
  std::optional<LaunchEntry> primary_launch_entry(const SearchResult& result) override;
  std::vector<std::pair<std::size_t, LaunchEntry>> secondary_launch_entries(const SearchResult& result,
                                                                           bool show_advanced) override;
  std::string launch_entry_label(const LaunchEntry& entry) override;
};

}  // namespace vemra::discovery
