#include "ui/launcher/visible_rows_p.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/engine/query_text.h"
#include "ui/launcher/icon_jobs_p.h"
#include "ui/launcher/result_view.h"
#include "ui/launcher/search_edits.h"
#include "utils/background_queue.h"

namespace vemra::ui {
namespace {

// One extra page: what it was asked with, and the base list it extends; the page load reads
// nothing else.
struct PageRequest {
  // The current run's, refined to the session and the text it pages with.
  engine::QueryContext context;
  std::string text;
  SearchEngineSession session;
  SharedSearchResults base;
  std::uint64_t generation = 0;
  std::uint64_t page = 0;
  VisibleRange range;
  bool advanced = false;
  std::shared_ptr<engine::QueryEngine> engine;
  RowSources sources;
};

// The page load's answer as it reaches the event loop.
struct PageAnswer {
  std::vector<SearchResult> taken;
  std::vector<PreparedResultRow> rows;
};

bool holds_page(const WindowState& s, std::uint64_t generation, std::uint64_t page, bool need_in_flight) {
  const VisibleRowsState& v = s.visible_rows_state;
  return v.generation == generation && v.page == page && (!need_in_flight || v.in_flight);
}

// The session the paging belongs to and the text it pages with: the stored session with the
// typed text, else one the engine recognises in the current text (with its argument).
std::optional<std::pair<SearchEngineSession, std::string>> paging_session(const LauncherState& l) {
  if (l.active_session) return std::make_pair(*l.active_session, l.last_query_text);
  if (!l.engine) return std::nullopt;
  auto recognised = l.engine->recognize_search_engine(l.last_query_text);
  if (!recognised) return std::nullopt;
  std::string argument = recognised->argument;
  return std::make_pair(std::move(*recognised), std::move(argument));
}

}  // namespace

std::vector<SearchResult> take_new_page_results(const std::vector<SearchResult>& base, std::vector<SearchResult> page,
                                                bool drop_empty_query_only) {
  std::unordered_set<std::string> known;
  for (const SearchResult& r : base) known.insert(r.id);
  const std::size_t capacity = base.size() >= kMaxAnswerResults ? 0 : kMaxAnswerResults - base.size();
  std::vector<SearchResult> taken;
  for (SearchResult& r : page) {
    if (taken.size() >= capacity) break;
    if (drop_empty_query_only && r.visibility == ResultVisibility::EmptyQueryOnly) continue;
    if (!known.insert(r.id).second) continue;
    taken.push_back(std::move(r));
  }
  return taken;
}

namespace {

void show_more_results(const SharedWindowState& state, const PageRequest& request, PageAnswer answer) {
  WindowState& s = *state;
  LauncherState& l = *s.launcher;
  if (!l.query_run.is_current(request.generation) || !holds_page(s, request.generation, request.page, false)) return;
  const bool added = !answer.taken.empty();
  s.visible_rows_state.in_flight = false;
  if (!added) s.visible_rows_state.exhausted = true;
  auto window = l.window.lock();
  if (!window) return;
  window->set_loading_more(false);
  if (!added) return;

  const ResultListState& list = l.list_state;
  const bool unchanged = list.generation == request.generation && list.results->size() == request.base->size() &&
                         list.rows.size() == request.base->size();
  if (!unchanged) return;
  ResultsUpdate update;
  update.rows = list.rows;
  const std::string filter = list.category_filter;
  const std::size_t total = request.base->size() + answer.taken.size();
  std::vector<SearchResult> results = *request.base;
  results.insert(results.end(), std::make_move_iterator(answer.taken.begin()),
                 std::make_move_iterator(answer.taken.end()));
  update.rows.insert(update.rows.end(), std::make_move_iterator(answer.rows.begin()),
                     std::make_move_iterator(answer.rows.end()));
  update.results = std::make_shared<const std::vector<SearchResult>>(std::move(results));
  update.only_if_unchanged = true;
  update.expected_count = request.base->size();
  update.generation = request.generation;
  update.selection = SelectionPolicy::KeepById;
  const auto view = update_results_view(state->launcher, std::move(update));
  if (!view) return;
  request_row_icons(state->launcher, request.range.first, request.range.end);
  // A filtered view may have gained no rows in view; its next pass can ask for another page.
  if (filter != "all" && total < kMaxAnswerResults) {
    defer_visible_rows_update(l.window, static_cast<int>(std::min<std::size_t>(view->rows, kFirstRowsShown)));
  }
}

// The page load's body: pure in the request.
PageAnswer load_more_results(const PageRequest& request) {
  engine::QueryEngine& engine = *request.engine;
  std::vector<SearchResult> page = engine.search_engine_page(request.context, request.base->size());
  const bool provider_owned =
      engine.session_engine_settings(request.session).matching_policy == MatchingPolicy::ProviderOwned;
  PageAnswer answer;
  answer.taken = take_new_page_results(*request.base, std::move(page), provider_owned && !is_blank(request.text));
  for (const SearchResult& r : answer.taken) {
    answer.rows.push_back(build_result_row(r, request.advanced, std::nullopt, is_favorite(engine, r.id),
                                           engine.is_demoted_engine_entry(r), request.sources));
  }
  return answer;
}

void viewport_task(const SharedWindowState& state) {
  WindowState& s = *state;
  LauncherState& l = *s.launcher;
  s.visible_rows_pass_scheduled = false;
  const std::optional<VisibleRange> range = std::exchange(s.pending_visible_range, std::nullopt);
  if (!range) return;
  request_row_icons(state->launcher, range->first, range->end);

  const SharedSearchResults base = l.list_state.results;
  const std::uint64_t generation = l.list_state.generation;
  if (generation == 0 || !l.query_run.is_current(generation) || base->size() >= kMaxAnswerResults) return;
  const std::size_t shown = l.shown_results->size();
  if (shown > static_cast<std::size_t>(std::max(range->end, 0)) + kPageLookahead) return;
  if (!l.engine) return;
  auto session = paging_session(l);
  if (!session) return;

  VisibleRowsState& paging = s.visible_rows_state;
  if (paging.generation != generation) paging = VisibleRowsState{generation, 0, false, false};
  if (paging.in_flight || paging.exhausted) return;
  paging.in_flight = true;
  const std::uint64_t page = ++paging.page;

  start_single_shot(kBusyIndicatorDelayMs, [state, generation, page] {
    LauncherState& launcher = *state->launcher;
    if (!launcher.query_run.is_current(generation) || !holds_page(*state, generation, page, true)) return;
    if (auto window = launcher.window.lock()) window->set_loading_more(true);
  });

  engine::QueryContext context = l.current_query.refined(session->second, session->first);
  PageRequest request{std::move(context), std::move(session->second), std::move(session->first), base, generation, page,
                      *range, l.show_advanced_details.load(), l.engine, row_sources(l)};
  if (!submit_background_task([state, request = std::move(request)] {
        post_to_event_loop([state, request, answer = load_more_results(request)]() mutable {
          show_more_results(state, request, std::move(answer));
        });
      })) {
    paging.in_flight = false;
    auto window = l.window.lock();
    if (window && l.query_run.is_current(generation)) window->set_loading_more(false);
  }
}

}  // namespace

void visible_rows_changed_handler(const SharedWindowState& state, std::int32_t first, std::int32_t end) {
  state->pending_visible_range = VisibleRange{first, end};
  if (state->visible_rows_pass_scheduled) return;
  state->visible_rows_pass_scheduled = true;
  if (!start_single_shot(0, [state] { viewport_task(state); })) state->visible_rows_pass_scheduled = false;
}

void category_filter_chosen_handler(const SharedWindowState& state, const std::string& text) {
  LauncherState& l = *state->launcher;
  auto window = l.window.lock();
  if (!window || !window->get_results_ready()) return;

  std::optional<std::string> noted;
  if (const auto model = window->get_results_model()) {
    const auto at = static_cast<std::size_t>(std::max(window->get_selected_index(), 0));
    if (at < model->rows().size()) noted = model->rows()[at].result_id;
  }
  ResultListState& list = l.list_state;
  const auto chips = build_category_filters(list);
  const bool offered =
      std::any_of(chips.begin(), chips.end(), [&](const CategoryFilterChip& chip) { return chip.text == text; });
  if (!offered || text == list.category_filter) return;
  list.category_filter = text;
  const ViewUpdate filled = fill_results_model(*window, l, list);

  const auto [found, at] = find_model_row_by_text(noted, filled.rows, *window);
  const int index = found ? static_cast<int>(at) : (filled.rows > 0 ? 0 : -1);
  window->set_selected_index(index);
  window->scroll_selected_result_into_view();
  window->invoke_selected_index_changed(index);
  const int first_rows = static_cast<int>(std::min<std::size_t>(filled.rows, kFirstRowsShown));
  defer_visible_rows_update(l.window, first_rows);
  request_row_icons(state->launcher, 0, first_rows);
}

}  // namespace vemra::ui
