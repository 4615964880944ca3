#include "ui/launcher/plugin_actions.h"

#include "core/engine/history_store.h"
#include "ui/launcher/activation.h"
#include "utils/background_queue.h"

namespace vemra::ui {
namespace {

Result<PluginActionReply> execute_action(LauncherState& l, const SearchResult& result, const std::string& action_id) {
  if (!l.execute_plugin_action || !l.engine) return Error("plugin not found");
  return l.execute_plugin_action(*l.engine, result, action_id);
}

void plugin_action_result_task(const SharedLauncherState& l, const std::string& result_id,
                               const Result<PluginActionReply>& outcome, std::uint64_t generation) {
  auto window = l->window.lock();
  if (l->query_generation.load() != generation || !window) return;
  if (!outcome) {
    window->set_error_text(outcome.error().message());
    return;
  }
  window->set_action_status_row_id(result_id);
  window->set_action_status_text(outcome->title);
  window->set_action_status_badge(outcome->subtitle);
  window->set_error_text("");
}

// The job of both kinds; a detail action counts as a use of the result, a menu action does not.
struct PluginActionJob {
  SearchResult result;
  std::string action_id;
  std::uint64_t generation = 0;
  bool record = false;
  std::string query;
  std::optional<SearchEngineSession> session;
};

bool submit_plugin_action(const SharedLauncherState& l, PluginActionJob job) {
  return submit_background_task([l, job = std::move(job)] {
    Result<PluginActionReply> outcome = execute_action(*l, job.result, job.action_id);
    if (outcome && job.record) engine::record_launch(*l->engine, job.result.id, job.query, job.session);
    post_to_event_loop([l, id = job.result.id, outcome = std::move(outcome), generation = job.generation] {
      plugin_action_result_task(l, id, outcome, generation);
    });
  });
}

}  // namespace

bool submit_window_plugin_action(const SharedWindowState& state, const SearchResult& result,
                                 const std::string& action_id) {
  const SharedLauncherState& l = state->launcher;
  return submit_plugin_action(l, PluginActionJob{result, action_id, l->query_generation.load(), false, {}, {}});
}

void detail_action_clicked_handler(const SharedWindowState& state, std::int32_t index) {
  const SharedLauncherState& l = state->launcher;
  auto window = l->window.lock();
  if (!window || !window->get_results_ready() || window->get_selected_index() < 0 || !l->engine) return;
  std::optional<SearchResult> result = find_row_result(*l, *window, window->get_selected_index());
  if (!result || !result->detail || index < 0 || static_cast<std::size_t>(index) >= result->detail->actions.size()) {
    return;
  }
  std::string action_id = result->detail->actions[static_cast<std::size_t>(index)].id;
  PluginActionJob job{std::move(*result), std::move(action_id), l->query_generation.load(), true,
                      window->get_search_text(), clone_stored_session(l->active_session)};
  (void)submit_plugin_action(l, std::move(job));
}

}  // namespace vemra::ui
