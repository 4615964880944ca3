#include "ui/launcher/activation_p.h"

#include <iostream>

#include "core/engine/history_store.h"
#include "platform/clipboard.h"
#include "platform/shell_launch.h"
#include "ui/launcher/detail_model_p.h"
#include "ui/launcher/icon_resolution_p.h"
#include "utils/background_queue.h"
#include "utils/text.h"
#include "utils/translation.h"
#include "utils/utf8.h"

namespace vemra::ui {
namespace {

// The shell launch of a result, from its actions and its own target.
Status default_activate(const SearchResult& result) {
  platform::ActivationRequest request;
  for (const Action& action : result.actions) {
    platform::ActionSummary summary;
    summary.kind = static_cast<platform::ActionKind>(action.value.index());
    if (const auto* sw = action.get_if<Action::SwitchWindow>()) {
      summary.window = platform::WindowTarget{static_cast<std::int64_t>(sw->hwnd), sw->process_id};
    }
    request.actions.push_back(summary);
  }
  request.launch.target = utf8_lossy(native_path_text(result.launch_target.fs()));
  request.launch.arguments = result.launch_arguments;
  if (result.launch_working_directory) {
    request.launch.working_directory = utf8_lossy(native_path_text(result.launch_working_directory->fs()));
  }
  return platform::activate_search_result(request, nullptr);
}

void enter_session(const SharedLauncherState& state, const LauncherWindowHandle& window, const std::string& prefix) {
  const std::string query = window->get_search_text();
  const std::string candidate = prefix + trim(query);
  auto session = state->engine->recognize_search_engine(candidate);
  state->active_session = session;
  const std::string argument = trim(query.starts_with(prefix) ? std::string_view(query).substr(prefix.size())
                                                                    : std::string_view(query));
  if (session) {
    show_session_header(*window, session);
  } else {
    // An unrecognised prefix still shows a session; the prefix stands in for its title.
    window->set_session_active(true);
    window->set_session_title(prefix);
  }
  std::weak_ptr<LauncherWindow> weak = window;
  start_single_shot(0, [weak, argument] {
    if (auto w = weak.lock()) {
      w->set_search_text(argument);
      invoke_search_text_edited(w, argument);
    }
  });
}

void update_session(const SharedLauncherState& state, const LauncherWindowHandle& window, const SearchResult& result,
                    const std::map<std::string, std::string>& updates) {
  auto active = state->active_session;
  if (!active && state->engine->history()) {
    std::vector<std::string> ids;
    std::vector<FavoriteRecord> records;
    if (state->engine->history()->favorites(ids, &records)) {
      for (const FavoriteRecord& record : records) {
        if (record.item.id == result.id && record.session) {
          active = record.session;
          state->active_session = active;
          show_session_header(*window, active);
          break;
        }
      }
    }
  }
  if (!active) return;
  for (const auto& [key, value] : updates) {  // std::map: ascending byte order
    if (value.empty()) {
      active->state.erase(key);
    } else {
      active->state[key] = value;
    }
  }
  state->active_session = active;
  invoke_search_text_edited(window, window->get_search_text());
}

// A dynamic detail request: fixed on the event loop, answered on a background job.
struct DetailRequest {
  std::uint64_t request = 0;
  SearchResult result;
  std::string language;
  std::shared_ptr<engine::DetailProvider> provider;
  // A newer request stops the job before it asks the provider.
  std::stop_token stop;
};
struct DetailAnswer {
  DetailRequest request;
  Result<DetailView> view;
};

void receive_detail_answer(const SharedLauncherState& state, const WeakWindow& weak, const DetailAnswer& answer) {
  auto w = weak.lock();
  const DetailRequest& request = answer.request;
  if (!w || !state->detail_request.is_current(request.request)) return;
  if (answer.view) {
    show_detail_view(*w, &*answer.view, state->icons);
  } else {
    std::cerr << "dynamic detail request failed: " << answer.view.error().chain() << "\n";
    const DetailView fallback = request.provider->plugin_detail_fallback(request.result, request.language);
    show_detail_view(*w, &fallback, state->icons);
  }
  w->set_detail_open(true);
}

void open_detail(const SharedLauncherState& state, const LauncherWindowHandle& window, const SearchResult& result,
                 std::int32_t row, const std::shared_ptr<engine::DetailProvider>& provider) {
  (void)begin_detail_request(*state);
  state->detail_target_id = result.id;
  window->set_selected_index(row);
  if (result.detail) show_detail_view(*window, &*result.detail, state->icons);
  window->set_detail_open(true);
  if (!provider) return;

  const std::string language = state->ui_language;
  const std::uint64_t request = begin_detail_request(*state);
  if (auto view = provider->immediate_detail(result, language)) {
    show_detail_view(*window, &*view, state->icons);
    window->set_detail_open(true);
    return;
  }
  const std::int32_t width = window->get_detail_preferred_width();
  show_detail_view(*window, nullptr, state->icons);
  window->set_detail_preferred_width(width);
  window->set_detail_open(true);
  const std::int32_t noted = window->get_detail_request_id();
  DetailView loading = loading_detail_view(result, language, width);

  std::weak_ptr<LauncherWindow> weak = window;
  start_single_shot(kLoadingDetailDelayMs, [state, weak, request, noted, loading = std::move(loading)] {
    auto w = weak.lock();
    if (!w || !state->detail_request.is_current(request) || w->get_detail_request_id() != noted) return;
    show_detail_view(*w, &loading, state->icons);
    w->set_detail_open(true);
  });

  DetailRequest job{request, result, language, provider, state->detail_job_stop.get_token()};
  submit_background_task([state, weak, job = std::move(job)]() mutable {
    if (job.stop.stop_requested()) return;
    Result<DetailView> view = job.provider->load_plugin_detail(job.result, job.language);
    post_to_event_loop([state, weak, answer = DetailAnswer{std::move(job), std::move(view)}] {
      receive_detail_answer(state, weak, answer);
    });
  });
}

// What a launch or plugin-action job needs, fixed on the event loop; the job reads nothing else.
struct ActivationRequest {
  SearchResult result;
  std::string action_id;  // the plugin action to run; empty for a launch
  std::string query;
  std::optional<SearchEngineSession> session;
  std::uint64_t edit = 0;
  std::shared_ptr<engine::QueryEngine> engine;
  LaunchHook launch;
  PluginActionHook execute;
};

ActivationRequest activation_request(const LauncherState& state, LauncherWindow& window, const SearchResult& result,
                                     std::string action_id) {
  return ActivationRequest{result,         std::move(action_id),       window.get_search_text(),
                           state.active_session, state.text_edit.current(), state.engine,
                           launch_hook(state),   state.execute_plugin_action};
}

// Queues the job; the flag stays set until its answer is received, or is cleared at once when
// the queue refuses the job.
void submit_activation_job(LauncherState& state, std::function<void()> job) {
  state.activation_busy = true;
  if (!submit_background_task(std::move(job))) state.activation_busy = false;
}

struct PluginActionAnswer {
  std::uint64_t edit = 0;
  std::string id;
  Result<PluginActionReply> outcome;
};

void receive_plugin_action_answer(const SharedLauncherState& state, const WeakWindow& weak,
                                  const PluginActionAnswer& answer) {
  state->activation_busy = false;
  auto w = weak.lock();
  if (!w || !state->text_edit.is_current(answer.edit)) return;
  if (answer.outcome) {
    w->set_action_status_row_id(answer.id);
    w->set_action_status_text(answer.outcome->title);
    w->set_action_status_badge(answer.outcome->subtitle);
    w->set_error_text("");
  } else {
    std::cerr << "plugin action failed: " << answer.outcome.error().chain() << "\n";
    w->set_error_text(answer.outcome.error().message());
  }
}

void run_plugin_action(const SharedLauncherState& state, const LauncherWindowHandle& window, const SearchResult& result,
                       const std::string& action_id) {
  if (state->activation_busy) return;
  std::weak_ptr<LauncherWindow> weak = window;
  submit_activation_job(*state, [state, weak, request = activation_request(*state, *window, result, action_id)] {
    Result<PluginActionReply> outcome = request.execute
                                            ? request.execute(*request.engine, request.result, request.action_id)
                                            : Result<PluginActionReply>(Error("plugin not found"));
    if (outcome) engine::record_launch(*request.engine, request.result.id, request.query, request.session);
    post_to_event_loop([state, weak, answer = PluginActionAnswer{request.edit, request.result.id, std::move(outcome)}] {
      receive_plugin_action_answer(state, weak, answer);
    });
  });
}

struct LaunchAnswer {
  std::uint64_t edit = 0;
  std::string query;
  std::optional<SearchEngineSession> session;
  Status status;
};

void receive_launch_answer(const SharedLauncherState& state, const WeakWindow& weak, const LaunchAnswer& answer) {
  state->activation_busy = false;
  // A launch that happened is remembered even when the query moved on meanwhile.
  if (answer.status) push_query_history_entry(state->query_history, answer.query, answer.session);
  auto w = weak.lock();
  if (!w || !state->text_edit.is_current(answer.edit)) return;
  if (answer.status) {
    w->set_error_text("");
    defer_clear_query(w, state->active_session);
    (void)hide_launcher_window(w);
    state->launcher_visible = false;
    return;
  }
  std::cerr << "launch failed: " << answer.status.error().chain() << "\n";
  w->set_error_text(translate_text(state->ui_language, "Launcher", answer.status.error().message()));
  std::weak_ptr<LauncherWindow> weak_window = w;
  start_single_shot(kLaunchErrorClearMs, [state, weak_window, edit = answer.edit] {
    auto win = weak_window.lock();
    if (win && state->text_edit.is_current(edit)) win->set_error_text("");
  });
}

void run_launch(const SharedLauncherState& state, const LauncherWindowHandle& window, const SearchResult& result) {
  if (state->activation_busy) return;
  // A launched web row's site icon is worth having the next time it shows.
  if (const auto origin = site_icon_origin(result); origin && site_icon_pending(state->icons, *origin)) {
    (void)submit_network_task([icons = state->icons, sources = row_sources(*state), result] {
      (void)resolve_result_icon(icons, result, sources);
    });
  }
  std::weak_ptr<LauncherWindow> weak = window;
  submit_activation_job(*state, [state, weak, request = activation_request(*state, *window, result, {})] {
    Status status = request.launch(request.result);
    if (status) engine::record_launch(*request.engine, request.result.id, request.query, request.session);
    post_to_event_loop([state, weak, answer = LaunchAnswer{request.edit, request.query, request.session, std::move(status)}] {
      receive_launch_answer(state, weak, answer);
    });
  });
}

// A calculator row has nothing to open: its value is what the user came for.
bool copies_its_value(const SearchResult& result) {
  return result.category == ResultCategory::Calculator && result.actions.empty() && result.launch_target.empty();
}

// A row with no window to switch to and no target (a plugin's row without an action, which only
// informs) has nothing to open: Enter leaves the window as it is, with no failed launch shown.
bool has_nothing_to_open(const SearchResult& result) {
  const Action* primary = primary_action(result);
  return (primary == nullptr || !primary->get_if<Action::SwitchWindow>()) && result.launch_target.empty();
}

void copy_value_and_hide(const SharedLauncherState& state, const LauncherWindowHandle& window,
                         const SearchResult& result) {
  std::string_view value = result.title;
  if (value.starts_with("= ")) value.remove_prefix(2);
  const Status copied = platform::set_clipboard_text(value);
  if (!copied) {
    std::cerr << "copy failed: " << copied.error().chain() << "\n";
    window->set_error_text(copied.error().message());
    return;
  }
  window->set_error_text("");
  defer_clear_query(window, state->active_session);
  (void)hide_launcher_window(window);
  state->launcher_visible = false;
}

}  // namespace

LaunchHook launch_hook(const LauncherState& state) {
  if (state.activate_search_result) return state.activate_search_result;
  return default_activate;
}

DetailView loading_detail_view(const SearchResult& result, const std::string& language, std::int32_t preferred_width) {
  DetailView view;
  view.title = result.title;
  view.blocks.push_back(DetailBlock{DetailBlock::Loading{translate_text(language, "", "Loading preview")}});
  if (preferred_width > 0) view.preferred_width = preferred_width;
  view.scrollable = false;
  return view;
}

std::optional<SearchResult> find_row_result(LauncherState& state, LauncherWindow& window, std::int32_t row) {
  const auto model = window.get_results_model();
  if (!model || row < 0 || static_cast<std::size_t>(row) >= model->rows().size()) return std::nullopt;
  const std::string id = model->rows()[static_cast<std::size_t>(row)].result_id;
  if (auto found = state.engine->find_indexed_result(id)) return found;
  for (const SearchResult& r : *state.listed_results.results) {
    if (r.id == id) return r;
  }
  return std::nullopt;
}

ActivationPath activation_path(LauncherState& state, const SearchResult& result) {
  const Action* primary = primary_action(result);
  if (primary && primary->get_if<Action::EnterSearchEngine>()) return ActivationPath::EnterSession;
  if (primary && primary->get_if<Action::UpdateSession>()) return ActivationPath::UpdateSession;
  const auto session = state.engine->recognize_search_engine(state.last_query_text);
  const bool panel = session && session->mode == SessionMode::Panel;
  const bool provider = find_detail_provider(state, result) != nullptr;
  if ((primary && primary->get_if<Action::OpenDetail>()) ||
      ((!primary || panel) && (result.detail.has_value() || provider))) {
    return ActivationPath::Detail;
  }
  if (primary && primary->get_if<Action::Plugin>()) return ActivationPath::PluginAction;
  return ActivationPath::Launch;
}

void activate_result_row(const SharedLauncherState& state, std::int32_t row) {
  auto window = state->window.lock();
  if (!window || !window->get_results_ready()) return;
  const auto result = find_row_result(*state, *window, row);
  if (!result) return;
  const Action* primary = primary_action(*result);
  switch (activation_path(*state, *result)) {
    case ActivationPath::EnterSession:
      enter_session(state, window, primary->get_if<Action::EnterSearchEngine>()->prefix);
      return;
    case ActivationPath::UpdateSession:
      update_session(state, window, *result, primary->get_if<Action::UpdateSession>()->updates);
      return;
    case ActivationPath::Detail:
      open_detail(state, window, *result, row, find_detail_provider(*state, *result));
      return;
    case ActivationPath::PluginAction:
      run_plugin_action(state, window, *result, primary->get_if<Action::Plugin>()->action_id);
      return;
    case ActivationPath::Launch:
      if (copies_its_value(*result)) {
        copy_value_and_hide(state, window, *result);
        return;
      }
      if (has_nothing_to_open(*result)) return;
      run_launch(state, window, *result);
      return;
    case ActivationPath::None:
      return;
  }
}

}  // namespace vemra::ui
