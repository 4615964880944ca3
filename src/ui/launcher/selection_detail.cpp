// The selected row and the detail panel. A burst of selection changes is applied once per
// event-loop turn, with the last index and only within the query it was made in.
#include "ui/launcher/selection_detail_p.h"

#include "platform/shell_launch.h"
#include "ui/launcher/activation_p.h"
#include "ui/launcher/context_menu_p.h"
#include "ui/launcher/detail_model_p.h"
#include "ui/launcher/icon_jobs_p.h"
#include "utils/translation.h"

namespace vemra::ui {
namespace {

void update_current_row(const SharedWindowState& state) {
  state->selection_update_scheduled = false;
  LauncherState& l = *state->launcher;
  auto window = l.window.lock();
  if (!window || !window->get_results_ready()) return;
  PendingSelection pending = std::exchange(state->pending_selection, PendingSelection{});
  if (!pending.present || !l.query_run.is_current(pending.generation)) return;

  std::optional<SearchResult> result;
  if (pending.index >= 0) result = find_row_result(l, *window, pending.index);
  const bool chosen_by_user =
      l.applied_selection != std::pair<std::uint64_t, std::int32_t>{pending.generation, pending.index};
  if (result && chosen_by_user) download_selected_site_icon(state->launcher, pending.index, *result);

  const bool same = l.detail_target_id && result && *l.detail_target_id == result->id;
  if (!same) {
    (void)begin_detail_request(l);
    l.detail_target_id.reset();
  }

  std::optional<DetailView> detail;
  bool has_actions = false;
  if (result) {
    bool dynamic = false;
    for (const auto& provider : l.detail_providers) dynamic = dynamic || (provider && provider->owns_result_detail(*result));
    if (!dynamic && result->visibility == ResultVisibility::Always && result->detail) detail = result->detail;
    has_actions = !context_menu_entries_for(l, *window, *result).empty();
  }
  window->set_current_row_has_actions(has_actions);
  if (!same) {
    show_detail_view(*window, detail ? &*detail : nullptr, l.icons);
    window->set_detail_open(detail.has_value());
  }
}

}  // namespace

void selected_index_changed_handler(const SharedWindowState& state, std::int32_t index) {
  state->pending_selection = PendingSelection{true, index, state->launcher->query_run.current()};
  if (state->selection_update_scheduled) return;
  state->selection_update_scheduled = true;
  if (!start_single_shot(0, [state] { update_current_row(state); })) state->selection_update_scheduled = false;
}

void escape_detail_handler(const SharedWindowState& state) {
  LauncherState& l = *state->launcher;
  const std::uint64_t request = begin_detail_request(l);
  l.detail_target_id.reset();
  auto window = l.window.lock();
  if (!window) return;
  window->set_detail_open(false);
  window->set_detail_from_empty_state(false);
  if (l.detail_request.is_current(request) && !window->get_detail_open()) {
    show_detail_view(*window, nullptr, l.icons);
  }
}

void detail_link_clicked_handler(const SharedWindowState& state, const std::string& link) {
  LauncherState& l = *state->launcher;
  auto window = l.window.lock();
  if (!window || !window->get_results_ready()) return;
  if (!platform::open_preview_link(link).ok()) {
    window->set_error_text(translate_text(l.ui_language, "", "Could not open preview link"));
  }
}

void empty_state_clicked_handler(const SharedWindowState& state) {
  LauncherState& l = *state->launcher;
  auto window = l.window.lock();
  if (!window || !window->get_results_ready()) return;
  const std::optional<SearchResult> row = l.empty_state_row;
  if (!row || !row->detail) return;
  (void)begin_detail_request(l);
  show_detail_view(*window, &*row->detail, l.icons);
  window->set_detail_from_empty_state(true);
  window->set_detail_open(true);
}
}  // namespace vemra::ui
