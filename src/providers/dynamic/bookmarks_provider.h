// Browser bookmarks as search results: every cached bookmark is a candidate of a root query,
// and the session "bookmarks" (prefix "bm ") lists them alone. Queries never wait for a file:
// a stale cache starts one background load run and the answer comes from what the cache holds.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/search_provider.h"
#include "providers/dynamic/browser_bookmarks.h"
#include "utils/background_queue.h"

namespace vemra::bookmarks {

inline constexpr std::string_view kBookmarksEngineId = "bookmarks";
inline constexpr std::string_view kBookmarksPrefix = "bm ";
inline constexpr std::string_view kBookmarksEntryId = "bookmarks:entry";
inline constexpr std::string_view kBookmarksEmptyStateId = "bookmarks:empty-state";
inline constexpr std::chrono::seconds kBookmarksStaleAfter{300};

// How the load job reaches the background queue (the process-wide queue unless a test says).
using SubmitTask = std::function<bool(BackgroundTask)>;

// Starts a load run when the last one started 300 s ago or more (or never) and none is queued
// or running. The job advances `counter` when the first run since the start of the job ends.
void refresh_bookmarks_if_stale(const engine::SharedCounter& counter);
void refresh_bookmarks_if_stale(const std::shared_ptr<BookmarkCache>& cache, const engine::SharedCounter& counter,
                                const SubmitTask& submit,
                                std::function<void(BookmarkCache&)> load = load_browser_bookmarks);

std::vector<SearchResult> bookmarks_to_results(const BookmarkList& bookmarks);
SearchResult bookmarks_entry(const std::string& language);

class BookmarksProvider final : public engine::SessionProvider {
 public:
  BookmarksProvider(std::string language, engine::SharedCounter results_changed);
  // With a cache, a queue and a loader of the caller's (tests).
  BookmarksProvider(std::string language, engine::SharedCounter results_changed, std::shared_ptr<BookmarkCache> cache,
                    SubmitTask submit, std::function<void(BookmarkCache&)> load);

  std::optional<SearchEngineSession> match_search_engine(std::string_view raw_text) override;
  std::vector<SearchResult> search(std::string_view text) override;
  std::optional<SearchResult> empty_state_row(const SearchEngineSession& session, std::string_view text) override;
  std::vector<SearchResult> search_engine(const engine::QueryContext& context) override;
  bool owns_search_engine(const SearchEngineSession& session) override { return session.id == kBookmarksEngineId; }
  std::optional<std::string> entry_engine_prefix(std::string_view result_id) override;
  std::optional<SearchResult> engine_entry(const SearchEngineSession& session) override;
  void set_language(const std::string& language) override { language_ = language; }

 private:
  std::vector<SearchResult> cached_rows();

  std::string language_;
  engine::SharedCounter results_changed_;
  std::shared_ptr<BookmarkCache> cache_;
  SubmitTask submit_;
  std::function<void(BookmarkCache&)> load_;
};

}  // namespace vemra::bookmarks
