// One query run: the search box's text (and the open engine session) becomes a SearchOutcome
// with the ranked results, one prepared row each, the empty-state row and the session's entry
// row. Runs off the event loop, never touches the window and loads no icon.
//
// Use: a query job (search_edits.h) runs it and posts the outcome back to the event loop.
#pragma once

#include <optional>
#include <string>

#include "core/model/plugin_values.h"
#include "ui/launcher/icon_cache.h"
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

// The context's session is decided already (none searches the root): no keyword in its text is
// looked for.
SearchOutcome run_search_query(engine::QueryEngine& engine, const engine::QueryContext& context,
                               bool show_advanced_details, const RowSources& sources);

}  // namespace vemra::ui
