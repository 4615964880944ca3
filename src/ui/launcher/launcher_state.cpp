#include "ui/launcher/launcher_state.h"

#include "core/engine/query_text.h"
#include "platform/app_description.h"
#include "utils/background_queue.h"

namespace vemra::ui {

const Action* primary_action(const SearchResult& result) {
  for (const Action& a : result.actions) {
    if (!a.is_context_menu()) return &a;
  }
  return nullptr;
}

RowSources row_sources(const LauncherState& state) {
  RowSources sources;
  if (state.engine && state.engine->launch_entry_rules()) {
    std::weak_ptr<engine::LaunchEntryRules> rules = state.engine->launch_entry_rules();
    sources.primary_launch_entry = [rules](const SearchResult& r) -> std::optional<LaunchEntry> {
      if (auto locked = rules.lock()) return locked->primary_launch_entry(r);
      return std::nullopt;
    };
  }
  if (state.describe_app_identity) {
    sources.describe_app_identity = state.describe_app_identity;
  } else {
    sources.describe_app_identity = [](const Path& p) { return platform::describe_app_identity(p.fs()); };
  }
  return sources;
}

std::shared_ptr<engine::DetailProvider> find_detail_provider(const LauncherState& state, const SearchResult& result) {
  for (const auto& provider : state.detail_providers) {
    if (provider && provider->owns_result_detail(result)) return provider;
  }
  return nullptr;
}

void show_session_header(LauncherWindow& window, const std::optional<SearchEngineSession>& session) {
  window.set_session_active(session.has_value());
  if (session) {
    window.set_session_submit_allowed(session->mode == SessionMode::Execute);
    window.set_session_title(is_blank(session->placeholder) ? session->title : session->placeholder);
  } else {
    window.set_session_submit_allowed(false);
    window.set_session_title("");
  }
}

StalenessTicket::Token begin_detail_request(LauncherState& state) {
  state.detail_job_stop.request_stop();
  state.detail_job_stop = std::stop_source();
  return state.detail_request.issue();
}

void defer_clear_query(const LauncherWindowHandle& window, std::optional<SearchEngineSession>& stored) {
  if (window) {
    window->set_session_active(false);
    window->set_session_submit_allowed(false);
    window->set_session_title("");
  }
  stored.reset();
  std::weak_ptr<LauncherWindow> weak = window;
  start_single_shot(0, [weak] {
    if (auto w = weak.lock()) {
      w->set_search_text("");
      invoke_search_text_edited(w, "");
    }
  });
}

void push_query_history_entry(QueryHistory& history, const std::string& text,
                              const std::optional<SearchEngineSession>& session) {
  if (is_blank(text)) return;
  const bool same =
      !history.entries.empty() && history.entries.back().text == text && history.entries.back().session == session;
  if (!same) history.entries.push_back(QueryHistoryEntry{text, session});
  history.cursor = history.entries.size();
}

bool is_favorite(engine::QueryEngine& engine, std::string_view id) {
  if (!engine.history()) return false;
  std::vector<std::string> ids;
  if (!engine.history()->favorites(ids, nullptr)) return false;
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void on_launcher_focus_change(const SharedLauncherState& state) {
  close_context_menu(state->window, *state);
  if (!state->hide_on_focus_loss.load() || !state->launcher_visible) return;
  state->launcher_visible = false;
  std::weak_ptr<LauncherState> weak_state = state;
  start_single_shot(0, [weak_state] {
    auto s = weak_state.lock();
    if (!s || s->launcher_visible) return;
    if (auto w = s->window.lock()) (void)hide_launcher_window(w);
  });
}

void close_context_menu(const WeakWindow& window, LauncherState& state) {
  state.context_menu.invalidate();
  state.context_menu_active = false;
  state.context_menu_result.reset();
  if (auto w = window.lock()) {
    w->set_context_menu_from_keyboard(false);
    w->set_context_menu_shown(false);
    w->set_context_menu_entries(make_model<ContextMenuEntryData>());
  }
}

}  // namespace vemra::ui
