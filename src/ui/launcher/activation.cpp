#include "ui/launcher/activation.h"

#include <iostream>

#include "core/engine/history_store.h"
#include "platform/clipboard.h"
#include "platform/shell_launch.h"
#include "ui/launcher/detail_model.h"
#include "ui/launcher/icon_resolution.h"
#include "utils/background_queue.h"
#include "utils/text.h"
#include "utils/translation.h"
#include "utils/utf8.h"

namespace vemra::ui {
namespace {

std::string copy_text(Guarded<std::string>& g, std::string fallback) {
  g.with([&](const std::string& s) { fallback = s; });
  return fallback;
}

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
  state->active_session.with([&](auto& s) { s = session; });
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
  auto active = clone_stored_session(state->active_session);
  if (!active && state->engine->history()) {
    std::vector<std::string> ids;
    std::vector<FavoriteRecord> records;
    if (state->engine->history()->favorites(ids, &records)) {
      for (const FavoriteRecord& record : records) {
        if (record.item.id == result.id && record.session) {
          active = record.session;
          state->active_session.with([&](auto& s) { s = active; });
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
  bool stored = state->active_session.with([&](auto& s) { s = active; });
  if (!stored) return;
  invoke_search_text_edited(window, window->get_search_text());
}

void open_detail(const SharedLauncherState& state, const LauncherWindowHandle& window, const SearchResult& result,
                 std::int32_t row, const std::shared_ptr<engine::DetailProvider>& provider) {
  state->detail_request_generation.fetch_add(1);
  state->detail_target_id.with([&](auto& id) { id = result.id; });
  window->set_selected_index(row);
  if (result.detail) show_detail_view(*window, &*result.detail, state->icons);
  window->set_detail_open(true);
  if (!provider) return;

  const std::string language = copy_text(state->ui_language, "system");
  const std::uint64_t request = state->detail_request_generation.fetch_add(1) + 1;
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
    if (!w || state->detail_request_generation.load() != request || w->get_detail_request_id() != noted) return;
    show_detail_view(*w, &loading, state->icons);
    w->set_detail_open(true);
  });

  submit_background_task([state, weak, request, provider, result, language] {
    if (state->detail_request_generation.load() != request) return;
    Result<DetailView> answer = provider->load_plugin_detail(result, language);
    post_to_event_loop([state, weak, request, provider, result, language, answer = std::move(answer)] {
      auto w = weak.lock();
      if (!w || state->detail_request_generation.load() != request) return;
      if (answer) {
        show_detail_view(*w, &*answer, state->icons);
      } else {
        std::cerr << "dynamic detail request failed: " << answer.error().chain() << "\n";
        const DetailView fallback = provider->plugin_detail_fallback(result, language);
        show_detail_view(*w, &fallback, state->icons);
      }
      w->set_detail_open(true);
    });
  });
}

void run_plugin_action(const SharedLauncherState& state, const LauncherWindowHandle& window, const SearchResult& result,
                       const std::string& action_id) {
  if (state->activation_busy.exchange(true)) return;
  const std::string query = window->get_search_text();
  const auto session = clone_stored_session(state->active_session);
  const std::uint64_t edit = state->edit_generation;
  std::weak_ptr<LauncherWindow> weak = window;
  const bool queued = submit_background_task([state, weak, result, action_id, query, session, edit] {
    Result<PluginActionReply> outcome = state->execute_plugin_action
                                            ? state->execute_plugin_action(*state->engine, result, action_id)
                                            : Result<PluginActionReply>(Error("plugin not found"));
    if (outcome) engine::record_launch(*state->engine, result.id, query, session);
    const bool posted = post_to_event_loop([state, weak, id = result.id, edit, outcome = std::move(outcome)] {
      state->activation_busy.store(false);
      auto w = weak.lock();
      if (!w || state->edit_generation != edit) return;
      if (outcome) {
        w->set_action_status_row_id(id);
        w->set_action_status_text(outcome->title);
        w->set_action_status_badge(outcome->subtitle);
        w->set_error_text("");
      } else {
        std::cerr << "plugin action failed: " << outcome.error().chain() << "\n";
        w->set_error_text(outcome.error().message());
      }
    });
    if (!posted) state->activation_busy.store(false);
  });
  // A job the full queue dropped has no outcome to clear the flag.
  if (!queued) state->activation_busy.store(false);
}

void run_launch(const SharedLauncherState& state, const LauncherWindowHandle& window, const SearchResult& result) {
  if (state->activation_busy.exchange(true)) return;
  // A launched web row's site icon is worth having the next time it shows.
  if (const auto origin = site_icon_origin(result); origin && site_icon_pending(state->icons, *origin)) {
    (void)submit_network_task([state, result] { (void)resolve_result_icon(state->icons, result, row_sources(*state)); });
  }
  std::string query = window->get_search_text();
  const auto session = clone_stored_session(state->active_session);
  const std::uint64_t edit = state->edit_generation;
  std::weak_ptr<LauncherWindow> weak = window;
  const bool queued = submit_background_task([state, weak, result, query, session, edit] {
    Status status = launch_search_result(*state, result);
    if (status) {
      engine::record_launch(*state->engine, result.id, query, session);
      push_query_history_entry(state->query_history, query, session);
    }
    const bool posted = post_to_event_loop([state, weak, edit, status = std::move(status)] {
      state->activation_busy.store(false);
      auto w = weak.lock();
      if (!w || state->edit_generation != edit) return;
      if (status) {
        w->set_error_text("");
        defer_clear_query(w, state->active_session);
        (void)hide_launcher_window(w);
        state->launcher_visible.store(false);
        return;
      }
      std::cerr << "launch failed: " << status.error().chain() << "\n";
      const std::string language = copy_text(state->ui_language, "system");
      w->set_error_text(translate_text(language, "Launcher", status.error().message()));
      std::weak_ptr<LauncherWindow> weak_window = w;
      start_single_shot(kLaunchErrorClearMs, [state, weak_window, edit] {
        auto win = weak_window.lock();
        if (win && state->edit_generation == edit) win->set_error_text("");
      });
    });
    if (!posted) state->activation_busy.store(false);
  });
  if (!queued) state->activation_busy.store(false);
}

// A calculator row has nothing to open: its value is what the user came for.
bool copies_its_value(const SearchResult& result) {
  return result.category == ResultCategory::Calculator && result.actions.empty() && result.launch_target.empty();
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
  state->launcher_visible.store(false);
}

}  // namespace

Status launch_search_result(LauncherState& state, const SearchResult& result) {
  return state.activate_search_result ? state.activate_search_result(result) : default_activate(result);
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
  std::optional<SearchResult> listed;
  state.listed_results.with([&](const ListedResults& l) {
    for (const SearchResult& r : *l.results) {
      if (r.id == id) {
        listed = r;
        return;
      }
    }
  });
  return listed;
}

ActivationPath activation_path(LauncherState& state, const SearchResult& result) {
  const Action* primary = primary_action(result);
  if (primary && primary->get_if<Action::EnterSearchEngine>()) return ActivationPath::EnterSession;
  if (primary && primary->get_if<Action::UpdateSession>()) return ActivationPath::UpdateSession;
  bool panel = false;
  state.last_query_text.with([&](const std::string& text) {
    const auto session = state.engine->recognize_search_engine(text);
    panel = session && session->mode == SessionMode::Panel;
  });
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
      run_launch(state, window, *result);
      return;
    case ActivationPath::None:
      return;
  }
}

}  // namespace vemra::ui
