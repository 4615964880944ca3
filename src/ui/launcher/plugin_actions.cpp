#include "ui/launcher/plugin_actions_p.h"

#include "core/engine/history_store.h"
#include "ui/launcher/activation_p.h"
#include "utils/background_queue.h"

namespace vemra::ui {
namespace {

// The job of both kinds, fixed on the event loop; a detail action counts as a use of the
// result, a menu action does not.
struct PluginActionJob {
  SearchResult result;
  std::string action_id;
  std::uint64_t generation = 0;
  bool record = false;
  std::string query;
  std::optional<SearchEngineSession> session;
  std::shared_ptr<engine::QueryEngine> engine;
  PluginActionHook execute;
};

PluginActionJob plugin_action_job(const LauncherState& l, SearchResult result, std::string action_id) {
  return PluginActionJob{std::move(result), std::move(action_id), l.query_run.current(), false, {}, {},
                         l.engine,          l.execute_plugin_action};
}

struct PluginActionAnswer {
  std::string result_id;
  std::uint64_t generation = 0;
  Result<PluginActionReply> outcome;
};

PluginActionAnswer run_plugin_action_job(const PluginActionJob& job) {
  Result<PluginActionReply> outcome = job.execute && job.engine
                                          ? job.execute(*job.engine, job.result, job.action_id)
                                          : Result<PluginActionReply>(Error("plugin not found"));
  if (outcome && job.record) engine::record_launch(*job.engine, job.result.id, job.query, job.session);
  return PluginActionAnswer{job.result.id, job.generation, std::move(outcome)};
}

void receive_plugin_action_answer(const SharedLauncherState& l, const PluginActionAnswer& answer) {
  auto window = l->window.lock();
  if (!l->query_run.is_current(answer.generation) || !window) return;
  if (!answer.outcome) {
    window->set_error_text(answer.outcome.error().message());
    return;
  }
  window->set_action_status_row_id(answer.result_id);
  window->set_action_status_text(answer.outcome->title);
  window->set_action_status_badge(answer.outcome->subtitle);
  window->set_error_text("");
}

bool submit_plugin_action(const SharedLauncherState& l, PluginActionJob job) {
  return submit_background_task([l, job = std::move(job)] {
    post_to_event_loop([l, answer = run_plugin_action_job(job)] { receive_plugin_action_answer(l, answer); });
  });
}

}  // namespace

bool submit_window_plugin_action(const SharedWindowState& state, const SearchResult& result,
                                 const std::string& action_id) {
  return submit_plugin_action(state->launcher, plugin_action_job(*state->launcher, result, action_id));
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
  PluginActionJob job = plugin_action_job(*l, std::move(*result), std::move(action_id));
  job.record = true;
  job.query = window->get_search_text();
  job.session = l->active_session;
  (void)submit_plugin_action(l, std::move(job));
}

}  // namespace vemra::ui
