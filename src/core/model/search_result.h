// One item of any source: what ranking, the result list, the detail pane and launching read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/action.h"
#include "core/model/detail.h"
#include "core/model/enums.h"
#include "core/model/icon.h"
#include "core/model/launch_entry.h"
#include "core/model/path.h"

namespace vemra {

// Declaration order is the written key order and the positional order.
struct SearchResult {
  std::string id;
  std::string identity;
  std::string title;
  ResultCategory category = ResultCategory::Unclassified;
  std::vector<std::string> aliases;
  SearchMetadata metadata;
  std::string location;
  Path launch_target;
  std::string launch_arguments;
  std::optional<Path> launch_working_directory;
  AppSource source;
  std::vector<AppSource> sources;
  std::vector<LaunchEntry> launch_entries;
  std::vector<Action> actions;
  std::optional<DetailView> detail;
  std::optional<std::string> description;
  std::optional<std::string> app_user_model_id;
  std::optional<std::string> package_family_name;
  std::optional<PackageMetadata> package_metadata;
  std::optional<IconSpec> icon;
  std::int32_t ranking_bias = 0;
  bool allow_favorite = true;
  ResultVisibility visibility = ResultVisibility::Always;

  friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

inline bool search_result_ne(const SearchResult& a, const SearchResult& b) { return !(a == b); }

// Results are immutable once published; the index and every query share them.
using SharedSearchResult = std::shared_ptr<const SearchResult>;
using SharedSearchResults = std::shared_ptr<const std::vector<SearchResult>>;

// Whether every path of the record has a text form, so that the record can be written to the
// history file and the index cache. Producers drop (or never build) records that fail this.
bool search_result_paths_are_utf8(const SearchResult& result);

// Makes every text of the record valid UTF-8 (bad sequences become U+FFFD). Producers call it
// on records built from outside text (window titles, file contents, plugin output).
void sanitize_search_result_texts(SearchResult& result);

}  // namespace vemra
