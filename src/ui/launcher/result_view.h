// The event-loop side of a query run: applies a SearchOutcome while it is still current
// (session header, empty state, chips, rows with sections, selection, first-row detail, the top
// result and the session icon in the header, loading flag, height, first row icons), and the
// helpers other handlers reuse.
//
// Use: post `apply_search_results(state, generation, text, std::move(outcome), policy)` from the
// search job (ResetToTop) or the search worker (KeepById); the category-filter handler calls
// fill_results_model with the state's list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/launcher/launcher_state.h"
#include "ui/launcher/query_run.h"

namespace vemra::ui {

enum class SelectionPolicy : std::uint8_t { ResetToTop = 0, KeepById = 1, KeepIndex = 2 };

struct ResultsUpdate {
  bool only_if_unchanged = false;
  std::size_t expected_count = 0;
  std::vector<PreparedResultRow> rows;
  SharedSearchResults results;
  std::uint64_t generation = 0;
  bool select_first = true;
  SelectionPolicy selection = SelectionPolicy::ResetToTop;
  std::optional<QueryMode> mode;  // none keeps the state's mode
};

struct ViewUpdate {
  bool replaced = false;
  std::size_t rows = 0;
};

// The opacity new rows fade in from, and the delay before they are revealed.
inline constexpr float kResultsFadeFrom = 0.35f;
inline constexpr int kRevealDelayMs = 16;

void apply_search_results(const SharedLauncherState& state, std::uint64_t generation, const std::string& query_text,
                          SearchOutcome outcome, SelectionPolicy policy);
// The reveal task: shows the rows whole while the reveal generation still holds.
void reveal_results(const std::weak_ptr<LauncherState>& state, StalenessTicket::Token reveal);
// None when stale.
std::optional<ViewUpdate> update_results_view(const SharedLauncherState& state, ResultsUpdate update);
// Fills the rows model from `list` (the state's list, changed by the caller).
ViewUpdate fill_results_model(LauncherWindow& window, LauncherState& state, const ResultListState& list);

// Pure: the rows the model shows for a list state, with their results, in display order.
std::pair<std::vector<PreparedResultRow>, std::vector<SearchResult>> display_rows(const ResultListState& list);
ResultRowData to_result_row_data(const PreparedResultRow& row);

std::pair<bool, std::size_t> find_model_row_by_text(const std::optional<std::string>& id, std::size_t count,
                                                    LauncherWindow& window);
void defer_visible_rows_update(const WeakWindow& window, int n);
bool sync_window_height(LauncherWindow& window);

void collect_result_rows(std::vector<SearchResult>& results, const std::vector<SearchResult>& run);
void result_row_from_result(std::vector<PreparedResultRow>& rows, const std::vector<SearchResult>& run,
                            LauncherWindow& window, LauncherState& state);

}  // namespace vemra::ui
