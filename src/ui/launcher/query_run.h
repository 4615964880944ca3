// One query run: the search box's text (and the open engine session) becomes a SearchOutcome
// with the ranked results, one prepared row each, the empty-state row and the session's entry
// row. Runs off the event loop, never touches the window and loads no icon.
//
// Use: on a background job, `auto outcome = run_search_query(state, text, session);` then post
// apply_search_results(state, generation, text, std::move(outcome), policy) (result_view.h).
#pragma once

#include <optional>
#include <string>

#include "core/model/plugin_values.h"
#include "ui/shared/icon_cache.h"
#include "ui/launcher/launcher_state.h"
#include "ui/launcher/result_rows.h"

namespace vemra::ui {

struct SearchOutcome {
  std::vector<PreparedResultRow> rows;
  std::string session_glyph;
  std::optional<SearchEngineSession> session;
  std::optional<SearchResult> empty_state_row;
  SharedSearchResults results = std::make_shared<const std::vector<SearchResult>>();
  // The session's entry row when it has no built-in glyph: its icon is resolved after the
  // outcome is shown, by a job of its own, so that no icon load (a site icon may wait on the
  // network) holds up the answer.
  std::optional<SearchResult> session_entry_row;
  bool session_active = false;
  QueryMode mode = QueryMode::Empty;
};

SearchOutcome run_search_query(engine::QueryEngine& engine, const std::string& query_text,
                               const std::optional<SearchEngineSession>& session, bool show_advanced_details,
                               const RowSources& sources);
// The same with the state's engine, flag, icons and row sources.
SearchOutcome run_search_query(LauncherState& state, const std::string& query_text,
                               const std::optional<SearchEngineSession>& session);

// The keyword tokens that count as common across the results (shared by many of them).
engine::KeywordSet common_result_keywords(const std::vector<SearchResult>& results);

}  // namespace vemra::ui
