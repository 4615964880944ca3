#include "ui/launcher/result_view.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>

#include "core/engine/query_text.h"
#include "ui/launcher/detail_model_p.h"
#include "ui/launcher/icon_resolution_p.h"
#include "ui/launcher/icon_jobs_p.h"

namespace vemra::ui {
namespace {

bool same_row_but_icon(const ResultRowData& a, const ResultRowData& b) {
  ResultRowData x = a;
  x.icon_image = b.icon_image;
  return x == b;
}

}  // namespace

ResultRowData to_result_row_data(const PreparedResultRow& row) {
  ResultRowData out;
  out.result_tag = row.item_kind;
  out.glyph_name = row.glyph;
  out.fallback_glyph = row.fallback_glyph;
  out.result_id = row.id;
  out.subtitle = row.subtitle;
  out.kind_tag = row.icon_kind;
  out.presentation = row.detail_mode;
  out.section_id = row.section_id;
  out.see_more_filter = row.see_more_filter;
  out.badge_text = row.badge;
  out.title = row.title;
  out.sections_before = row.headers_above;
  out.section_size = row.section_size;
  out.badge_width = row.badge_width;
  out.favorite = row.favorite;
  out.pinned_best_match = row.is_best_match;
  return out;
}

std::pair<std::vector<PreparedResultRow>, std::vector<SearchResult>> display_rows(const ResultListState& list) {
  std::pair<std::vector<PreparedResultRow>, std::vector<SearchResult>> out;
  std::int32_t headers = 0;
  for (const ResultSectionEntry& entry : build_result_sections(list)) {
    PreparedResultRow row = list.rows[entry.row_index];
    if (entry.starts_section) {
      row.section_id = entry.section_id;
      row.see_more_filter = entry.see_more_filter;
      row.section_size = static_cast<std::int32_t>(entry.section_size);
    } else {
      row.section_id.clear();
      row.see_more_filter.clear();
      row.section_size = 0;
    }
    row.headers_above = headers;  // section starts before this entry
    if (entry.starts_section) ++headers;
    row.is_best_match = entry.best_match;
    out.first.push_back(std::move(row));
    out.second.push_back((*list.results)[entry.row_index]);
  }
  return out;
}

ViewUpdate fill_results_model(LauncherWindow& window, LauncherState& state, const ResultListState& list) {
  const auto chips = build_category_filters(list);
  std::int32_t focused = 0;
  for (std::size_t i = 0; i < chips.size(); ++i) {
    if (chips[i].text == list.category_filter) {
      focused = static_cast<std::int32_t>(i);
      break;
    }
  }
  window.set_category_filters(make_model(chips));
  window.set_category_filter(list.category_filter);
  window.set_category_filter_index(focused);

  auto [rows, results] = display_rows(list);
  std::vector<ResultRowData> data;
  data.reserve(rows.size());
  for (const auto& row : rows) data.push_back(to_result_row_data(row));

  bool kept = false;
  if (auto current = window.get_results_model(); current && current->rows().size() == data.size()) {
    kept = std::equal(data.begin(), data.end(), current->rows().begin(), same_row_but_icon);
  }
  auto shared = std::make_shared<const std::vector<SearchResult>>(std::move(results));
  state.shown_results = shared;
  // The engine looks a shown row up here first: a result no index holds is found too.
  if (state.engine) state.engine->set_displayed_results(shared);
  state.listed_results = ListedResults{list.generation, shared};
  state.row_icon_requests = RowIconRequests{list.generation, {}};
  const std::size_t n = data.size();
  if (!kept) window.set_results_model(make_model(std::move(data)));
  return ViewUpdate{!kept, n};
}

std::pair<bool, std::size_t> find_model_row_by_text(const std::optional<std::string>& id, std::size_t count,
                                                    LauncherWindow& window) {
  if (!id) return {false, 0};
  const auto model = window.get_results_model();
  const std::size_t n = model ? std::min(count, model->rows().size()) : 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (model->rows()[i].result_id == *id) return {true, i};
  }
  return {false, count};
}

void defer_visible_rows_update(const WeakWindow& window, int n) {
  start_single_shot(0, [window, n] {
    if (auto w = window.lock()) w->invoke_visible_rows_changed(0, std::max(n, 0));
  });
}

bool sync_window_height(LauncherWindow& window) {
  QQuickWindow* native = window.window();
  if (!native) return false;
  const double content = window.get_content_height();
  if (std::abs(static_cast<double>(native->height()) - content) <= 0.5) return false;
  // A non-owning handle: the resize only reads the toolkit window.
  resize_launcher_window(LauncherWindowHandle(LauncherWindowHandle(), &window), native->width(),
                         static_cast<int>(std::lround(content)));
  native->requestUpdate();
  return true;
}

std::optional<ViewUpdate> update_results_view(const SharedLauncherState& state, ResultsUpdate update) {
  auto window = state->window.lock();
  if (!window || !state->query_run.is_current(update.generation)) return std::nullopt;
  std::optional<std::string> remembered;
  if (update.selection == SelectionPolicy::KeepById) {
    const auto model = window->get_results_model();
    const auto at = static_cast<std::size_t>(std::max(window->get_selected_index(), 0));
    if (model && at < model->rows().size()) remembered = model->rows()[at].result_id;
  }
  const int previous_index = window->get_selected_index();

  ResultListState& list = state->list_state;
  if (update.only_if_unchanged &&
      (!state->query_run.is_current(list.generation) || list.results->size() != update.expected_count)) {
    return std::nullopt;
  }
  list.generation = update.generation;
  list.results = update.results ? update.results : std::make_shared<const std::vector<SearchResult>>();
  list.rows = std::move(update.rows);
  if (update.mode) list.mode = *update.mode;
  if (list.category_filter != "all") {
    bool present = false;
    for (const auto& [kind, count] : count_results_by_kind(list)) present = present || kind == list.category_filter;
    if (!present) list.category_filter = "all";
  }
  const std::optional<ViewUpdate> filled = fill_results_model(*window, *state, list);

  const std::size_t n = filled->rows;
  int index = -1;
  switch (update.selection) {
    case SelectionPolicy::ResetToTop:
      index = update.select_first && n > 0 ? 0 : -1;
      break;
    case SelectionPolicy::KeepIndex:
      if (!filled->replaced) return filled;
      index = previous_index;
      break;
    case SelectionPolicy::KeepById:
      if (!filled->replaced) return filled;
      if (update.select_first && n > 0) {
        const auto [found, at] = find_model_row_by_text(remembered, n, *window);
        index = found ? static_cast<int>(at) : 0;
      }
      break;
  }
  state->applied_selection = {update.generation, index};
  window->set_selected_index(index);
  window->scroll_selected_result_into_view();
  window->invoke_selected_index_changed(index);
  return filled;
}

void apply_search_results(const SharedLauncherState& state, std::uint64_t generation, const std::string& query_text,
                          SearchOutcome outcome, SelectionPolicy policy) {
  if (!state->query_run.is_current(generation)) return;
  auto window = state->window.lock();
  if (!window) return;

  show_session_header(*window, outcome.session);

  const StalenessTicket::Token g = state->empty_state_icon.issue();
  window->set_detail_from_empty_state(false);
  if (outcome.empty_state_row) {
    const SearchResult& row = *outcome.empty_state_row;
    window->set_empty_state_title(row.title);
    window->set_empty_state_hint(row.description ? *row.description : row.location);
    const std::string glyph = builtin_glyph_name(row.icon);
    window->set_empty_state_glyph(glyph);
    window->set_empty_state_image(nullptr);
    if (glyph.empty()) resolve_empty_state_icon(state, row, g);
  } else {
    window->set_empty_state_title("");
    window->set_empty_state_hint("");
    window->set_empty_state_glyph("");
    window->set_empty_state_image(nullptr);
  }
  state->empty_state_row = outcome.empty_state_row;

  const bool query_blank = is_blank(query_text);
  const bool select_first = (query_blank && !outcome.session_active) ? window->get_compact_expanded() : true;

  ResultsUpdate update;
  update.rows = std::move(outcome.rows);
  update.results = outcome.results;
  update.generation = generation;
  update.select_first = select_first;
  update.selection = policy;
  update.mode = outcome.mode;
  const auto view = update_results_view(state, std::move(update));
  if (!view) return;

  std::optional<DetailView> static_detail;
  bool open = false;
  if (const auto sections = build_result_sections(state->list_state); !sections.empty()) {
    const SearchResult& first = (*state->list_state.results)[sections.front().row_index];
    if (!find_detail_provider(*state, first)) {
      static_detail = first.detail;
      open = first.detail.has_value() && first.visibility == ResultVisibility::Always;
    }
  }

  // Outside a session the header shows the top result of a typed query beside the search box.
  const bool top_shown = !outcome.session_active && !query_blank && !state->shown_results->empty();
  show_top_result_summary(state, *window, top_shown ? &state->shown_results->front() : nullptr);

  const bool shown_before = window->get_header_icon_flip();
  if (!(shown_before == outcome.session_active && (!view->replaced || !outcome.session_active))) {
    if (outcome.session_active && view->replaced) {
      defer_visible_rows_update(window, static_cast<int>(std::min<std::size_t>(view->rows, 8)));
    }
    const StalenessTicket::Token h = state->header_icon.issue();
    const bool transition = shown_before != outcome.session_active && window->get_animations_enabled();
    // The first slot fades out as the swap runs, so it holds the icon being left and the
    // second the one being entered.
    if (transition) {
      window->set_header_icon_animate(false);
      window->set_header_icon_swap(0.0f);
      window->set_header_icon_primary(window->get_header_icon_secondary());
      window->set_header_glyph_primary(window->get_header_glyph_secondary());
    }
    // The entry row's image follows from its own job; the header shows at once without it.
    window->set_header_icon_secondary({});
    if (outcome.session_active && outcome.session_entry_row) {
      resolve_session_icon(state, std::move(*outcome.session_entry_row), h);
    }
    window->set_header_glyph_secondary(outcome.session_glyph);
    window->set_header_icon_flip(outcome.session_active);
    if (transition) {
      std::weak_ptr<LauncherState> weak_state = state;
      start_single_shot(16, [weak_state, h] {
        auto s = weak_state.lock();
        if (!s || !s->header_icon.is_current(h)) return;
        if (auto w = s->window.lock()) {
          w->set_header_icon_animate(true);
          w->set_header_icon_swap(1.0f);
        }
      });
    } else {
      window->set_header_icon_animate(false);
      window->set_header_icon_swap(1.0f);
      window->set_header_icon_animate(true);
    }
  }

  // New rows fade in; a reveal still pending for older rows goes stale either way.
  const StalenessTicket::Token reveal = state->reveal.issue();
  if (view->replaced && window->get_animations_enabled()) {
    window->set_results_revealed(false);
    window->set_results_opacity(kResultsFadeFrom);
    start_single_shot(kRevealDelayMs, [weak = std::weak_ptr<LauncherState>(state), reveal] { reveal_results(weak, reveal); });
  } else {
    window->set_results_revealed(true);
    window->set_results_opacity(1.0f);
  }

  if (view->replaced || static_detail || open) {
    show_detail_view(*window, static_detail ? &*static_detail : nullptr, state->icons);
    window->set_detail_open(open);
  }
  if (!query_blank || outcome.session_active) sync_window_height(*window);

  LoadingState& loading = state->loading_state;
  if (generation >= loading.generation) {
    if (generation > loading.generation) {
      loading.generation = generation;
      loading.pending = false;
    }
    loading.answered = true;
    loading.shown = false;
    window->set_searching(false);
  }
  window->set_results_ready(true);
  (void)request_row_icons(state, 0, static_cast<std::int32_t>(std::min<std::size_t>(view->rows, 8)));
}

void reveal_results(const std::weak_ptr<LauncherState>& state, StalenessTicket::Token reveal) {
  auto s = state.lock();
  if (!s || !s->reveal.is_current(reveal)) return;
  auto window = s->window.lock();
  if (!window) return;
  window->set_results_revealed(true);
  window->set_results_opacity(1.0f);
}

void collect_result_rows(std::vector<SearchResult>& results, const std::vector<SearchResult>& run) {
  results.insert(results.end(), run.begin(), run.end());
}

void result_row_from_result(std::vector<PreparedResultRow>& rows, const std::vector<SearchResult>& run,
                            LauncherWindow& window, LauncherState& state) {
  const bool session = window.get_session_active();
  const RowSources sources = row_sources(state);
  const bool advanced = state.show_advanced_details.load();
  for (const SearchResult& r : run) {
    std::optional<std::string> badge;
    if (!session) badge = state.engine->entry_prefix_for_result(r.id);
    rows.push_back(build_result_row(r, advanced, badge, is_favorite(*state.engine, r.id),
                                    state.engine->is_demoted_engine_entry(r), sources));
  }
}

}  // namespace vemra::ui
