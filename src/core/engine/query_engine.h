// The shared search state: providers in their fixed order, each behind its own lock, the
// published application index, counters, order maps, the usage history and the flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/engine/app_index.h"
#include "core/engine/guarded.h"
#include "core/engine/search_provider.h"
#include "core/engine/usage_history.h"

namespace vemra::engine {

// The launch-entry rules of installed-items discovery, reached through this interface.
class LaunchEntryRules {
 public:
  virtual ~LaunchEntryRules() = default;
  virtual std::optional<LaunchEntry> primary_launch_entry(const SearchResult& result) = 0;
  virtual std::vector<std::pair<std::size_t, LaunchEntry>> secondary_launch_entries(const SearchResult& result,
                                                                                   bool show_advanced) = 0;
  virtual std::string launch_entry_label(const LaunchEntry& entry) = 0;
};

// The sources that live above the core, built by the application and handed over whole. A
// missing one keeps its place empty.
struct QueryEngineParts {
  std::unique_ptr<SearchProvider> plugins;
  std::unique_ptr<SearchProvider> bookmarks;
  std::unique_ptr<SearchProvider> calculator;
  std::unique_ptr<SearchProvider> file_search;
  std::unique_ptr<SearchProvider> shortcuts;
  std::unique_ptr<SearchProvider> open_windows;
  // The bookmarks' stale check, started right after the bookmarks provider is added.
  std::function<void(const SharedCounter&)> refresh_bookmarks_if_stale;
  // Stores the resolved language in the plugin host's shared locale state.
  std::function<void(const std::string& language)> set_plugin_locale;
  std::shared_ptr<UsageHistory> history;
  std::shared_ptr<SettingsCatalogue> catalogue;
  std::shared_ptr<LaunchEntryRules> launch_entry_rules;
};

using ProviderEntry = Guarded<std::unique_ptr<SearchProvider>>;
using OrderMap = std::unordered_map<std::string, std::size_t>;

struct QueryEngine {
  std::function<void(const std::string&)> set_plugin_locale;
  std::vector<std::unique_ptr<ProviderEntry>> providers;
  std::shared_ptr<AppIndexHolder> app_index = std::make_shared<AppIndexHolder>();
  SharedCounter results_changed = std::make_shared<std::atomic<std::uint64_t>>(0);
  SharedCounter search_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
  SharedFileSearchState file_search_state = std::make_shared<FileSearchState>();
  Guarded<SharedSearchResults> displayed_results{std::make_shared<const std::vector<SearchResult>>()};
  Guarded<OrderMap> category_order;
  Guarded<OrderMap> plugin_order;
  std::shared_ptr<UsageHistory> history;
  std::shared_ptr<LaunchEntryRules> launch_entry_rules;
  std::atomic<bool> separate_launch_entries{false};
  std::atomic<bool> show_advanced_launch_entries{false};
  std::atomic<bool> fuzzy_search{true};
};

std::unique_ptr<QueryEngine> create_query_engine(std::vector<SearchResult> initial_index, QueryEngineParts parts);

void add_provider(QueryEngine& engine, std::unique_ptr<SearchProvider> provider);
void add_index_provider(QueryEngine& engine, std::unique_ptr<SearchProvider> provider);

void set_file_search_settings(QueryEngine& engine, std::string_view backend, bool enabled, std::string_view keyword);
// The trimmed keyword, or "e" when that is empty or holds white space.
std::string normalize_file_search_keyword(std::string_view keyword);
void set_priority_orders(QueryEngine& engine, const std::vector<std::string>& categories,
                         const std::vector<std::string>& plugins);
void set_engine_language(QueryEngine& engine, const std::string& language);
std::optional<SearchEngineSession> recognize_search_engine(QueryEngine& engine, std::string_view text);
std::optional<SearchResult> find_indexed_result(QueryEngine& engine, std::string_view id);
// Prepares the records for matching (outside the lock), then replaces the snapshot.
void publish_app_index(QueryEngine& engine, SharedSearchResults snapshot);
void publish_prepared_index(QueryEngine& engine, SharedPublishedIndex index);
std::size_t indexed_record_count(QueryEngine& engine);

// Runs f(provider) on the first provider that owns the session, under its lock; false when
// none does.
bool with_session_owner(QueryEngine& engine, const SearchEngineSession& session,
                        const std::function<void(SearchProvider&)>& f);
// How many remembered searches the session's owner is given: its history limit, at most 50.
std::size_t engine_history_limit(QueryEngine& engine, const SearchEngineSession& session);
SearchEngineSettings session_engine_settings(QueryEngine& engine, const std::optional<SearchEngineSession>& session);

std::optional<std::string> entry_prefix_for_result(QueryEngine& engine, std::string_view result_id);
bool is_demoted_engine_entry(QueryEngine& engine, const SearchResult& result);

}  // namespace vemra::engine
