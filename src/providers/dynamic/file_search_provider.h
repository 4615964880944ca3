// File search by name from the launcher: an entry row in root queries, and inside the session
// (the file-search keyword and a blank) pages of 30 files from the configured back end. The
// settings come from the engine's shared file-search state; a newer query cancels a page query.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/search_provider.h"
#include "providers/dynamic/file_search_entry.h"

namespace vemra::file_search {

inline constexpr std::string_view kFileSearchSessionId = "plugin:everything:search";
inline constexpr std::string_view kFileSearchEntryId = "plugin:everything:entry";
inline constexpr std::string_view kFileSearchEmptyStateId = "plugin:everything:search:empty-state";
inline constexpr std::string_view kFileRowIdPrefix = "plugin:everything:file:";
inline constexpr std::size_t kFileSearchPageSize = 30;
inline constexpr std::string_view kFileSearchCancelledMessage = "file search query cancelled";

std::string read_file_search_keyword(engine::FileSearchState& state);

std::string file_search_text(const std::string& language, std::string_view text);
std::string file_search_notice(const std::string& language, std::string_view effective_backend);
std::string file_search_description(const std::string& language, std::string_view effective_backend);
// The same for the session's empty state, which also tells how to create a missing database.
std::string file_search_empty_description(const std::string& language, std::string_view effective_backend);
IconSpec file_search_icon(std::string_view effective_backend);
SearchResult file_search_entry_row(const std::string& language, std::string_view query,
                                   std::string_view configured_backend, const std::string& keyword);
SearchResult file_search_file_row(const FileSearchEntry& entry);

class FileSearchProvider final : public engine::PagedSessionProvider {
 public:
  // Reads its settings from `state`, which the engine shares.
  FileSearchProvider(std::string language, engine::SharedFileSearchState state);

  SearchEngineSettings root_settings() override;
  std::optional<SearchEngineSession> match_search_engine(std::string_view raw_text) override;
  std::vector<SearchResult> search(std::string_view text) override;
  std::optional<SearchResult> empty_state_row(const SearchEngineSession& session, std::string_view text) override;
  std::vector<SearchResult> search_engine(const engine::QueryContext& context) override;
  std::vector<SearchResult> search_engine_page(const engine::QueryContext& context, std::size_t offset) override;
  bool owns_search_engine(const SearchEngineSession& session) override { return session.id == kFileSearchSessionId; }
  std::optional<std::string> entry_engine_prefix(std::string_view result_id) override;
  std::optional<SearchResult> engine_entry(const SearchEngineSession& session) override;
  void set_language(const std::string& language) override { language_ = language; }

  // Stops, with no rows, as soon as the context is invalidated.
  std::vector<SearchResult> file_search_rows(const engine::QueryContext& context, std::size_t offset);

 private:
  bool enabled() const { return state_ && state_->enabled.load(); }
  std::string configured_backend() const;

  std::string language_;
  engine::SharedFileSearchState state_;
};

}  // namespace vemra::file_search
