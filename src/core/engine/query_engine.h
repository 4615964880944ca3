// The search side's one shared object: the providers in their fixed order, the published
// application index, the shown results, the order preferences, the usage history and the
// behaviour flags. Every thread that searches uses the same engine; each function takes the
// locks it needs itself.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/engine/app_index.h"
#include "core/engine/query_context.h"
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
// missing one keeps its place empty. The handles the providers share with the engine (the
// results-changed counter, the file-search state) are made first and given to both.
struct QueryEngineParts {
  std::unique_ptr<SearchProvider> plugins;
  std::unique_ptr<SearchProvider> bookmarks;
  std::unique_ptr<SearchProvider> calculator;
  std::unique_ptr<SearchProvider> file_search;
  std::unique_ptr<SearchProvider> shortcuts;
  std::unique_ptr<SearchProvider> open_windows;
  // Bumped by a provider that learns of new results in the background; a fresh one when absent.
  SharedCounter results_changed;
  // The file-search settings the file-search provider reads; a fresh one when absent.
  SharedFileSearchState file_search_state;
  // The bookmarks' stale check, started right after the bookmarks provider is added.
  std::function<void(const SharedCounter&)> refresh_bookmarks_if_stale;
  // Stores the resolved language in the plugin host's shared locale state.
  std::function<void(const std::string& language)> set_plugin_locale;
  std::shared_ptr<UsageHistory> history;
  std::shared_ptr<SettingsCatalogue> catalogue;
  std::shared_ptr<LaunchEntryRules> launch_entry_rules;
};

// How many results a search keeps.
enum class ResultLimit : std::uint8_t { All, Best256 };

struct EngineState;

class QueryEngine {
 public:
  QueryEngine(std::vector<SearchResult> initial_index, QueryEngineParts parts);
  ~QueryEngine();
  QueryEngine(const QueryEngine&) = delete;
  QueryEngine& operator=(const QueryEngine&) = delete;

  // ---- searching (any thread) ----
  // Answers the context's text (inside its session, if any), best first. Never fails; problems
  // narrow the answer. A run whose context is invalidated stops early with what it has.
  std::vector<SearchResult> execute_search(const QueryContext& context, ResultLimit limit);
  // A further page of the context's session from its owner, after `offset` rows.
  std::vector<SearchResult> search_engine_page(const QueryContext& context, std::size_t offset);
  // Invalidates the contexts of every search and page load running now.
  void cancel_running_searches();

  // ---- sessions ----
  // The session a provider recognises at the start of the text; busy providers are skipped.
  std::optional<SearchEngineSession> recognize_search_engine(std::string_view text);
  // How many remembered searches the session's owner is given: its history limit, at most 50.
  std::size_t engine_history_limit(const SearchEngineSession& session);
  SearchEngineSettings session_engine_settings(const std::optional<SearchEngineSession>& session);
  // The owner's delay before a session query runs; none when no free provider owns it.
  std::optional<std::chrono::milliseconds> session_debounce(const SearchEngineSession& session);
  // The row shown when a query gave none: the session owner's, or for a root query (no
  // session) the first provider's that has one.
  std::optional<SearchResult> empty_state_row(const std::optional<SearchEngineSession>& session,
                                              std::string_view text);
  // The row that stands for the active session.
  std::optional<SearchResult> engine_entry(const SearchEngineSession& session);
  std::optional<std::string> entry_prefix_for_result(std::string_view result_id);
  bool is_demoted_engine_entry(const SearchResult& result);

  // ---- records ----
  std::optional<SearchResult> find_indexed_result(std::string_view id);
  // Prepares the records for matching (outside the lock), then replaces the snapshot.
  void publish_app_index(SharedSearchResults snapshot);
  void publish_app_index(SharedRecordStore store);
  void publish_prepared_index(SharedPublishedIndex index);
  // The published index as it is now (what the application-index providers read).
  SharedPublishedIndex published_index();
  std::size_t indexed_record_count();
  // The list the launcher shows now, replaced whole when it fills its list.
  void set_displayed_results(SharedSearchResults results);
  // Bumped whenever a provider learned of new results in the background.
  std::uint64_t results_changed() const;

  // ---- settings (start-up and configuration refresh) ----
  void set_file_search_settings(std::string_view backend, bool enabled, std::string_view keyword);
  void set_priority_orders(const std::vector<std::string>& categories, const std::vector<std::string>& plugins);
  void set_engine_language(const std::string& language);
  void set_shortcuts(const std::vector<ShortcutConfig>& shortcuts, const ShortcutKeywords& keywords);
  bool fuzzy_search() const;
  void set_fuzzy_search(bool on);
  bool separate_launch_entries() const;
  void set_separate_launch_entries(bool on);
  bool show_advanced_launch_entries() const;
  void set_show_advanced_launch_entries(bool on);

  // ---- shared parts ----
  const std::shared_ptr<UsageHistory>& history() const;
  const std::shared_ptr<LaunchEntryRules>& launch_entry_rules() const;

 private:
  std::unique_ptr<EngineState> state_;
};

std::unique_ptr<QueryEngine> create_query_engine(std::vector<SearchResult> initial_index, QueryEngineParts parts);

// The trimmed keyword, or "e" when that is empty or holds white space.
std::string normalize_file_search_keyword(std::string_view keyword);

}  // namespace vemra::engine
