// The launcher's shared state and the small event-loop helpers that keep its window consistent:
// the session header, clearing the query after a launch, the query history, hiding on focus
// loss, the favourite test and posting work back to the event loop.
//
// Use: the application makes one LauncherState (make_shared), fills `engine`, `window`,
// `detail_providers` and the hooks, and hands the shared pointer to every window handler; the
// query run, the result view and activation take it as their context.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "utils/guarded.h"
#include "core/engine/query_engine.h"
#include "core/engine/search_provider.h"
#include "core/model/plugin_values.h"
#include "core/model/search_result.h"
#include "ui/shared/icon_cache.h"
#include "ui/launcher/launcher_window.h"
#include "ui/launcher/result_rows.h"
#include "utils/result.h"

namespace vemra::ui {

// The results in list order (one per model row) with the generation of the list model.
struct ListedResults {
  std::uint64_t generation = 0;
  SharedSearchResults results = std::make_shared<const std::vector<SearchResult>>();
};

struct RowIconRequests {
  std::uint64_t generation = 0;
  std::set<std::size_t> requested;
};

// The search indicator: the generation it belongs to, whether it was answered or shown, and
// when its edit arrived (it shows 180 ms after that at the earliest). Event loop only.
struct LoadingState {
  std::uint64_t generation = 0;
  bool pending = false;
  bool answered = false;
  bool shown = false;
  std::optional<std::chrono::steady_clock::time_point> started_at;
};

struct QueryHistoryEntry {
  std::string text;
  std::optional<SearchEngineSession> session;
  bool operator==(const QueryHistoryEntry&) const = default;
};
struct QueryHistory {
  std::vector<QueryHistoryEntry> entries;
  std::size_t cursor = 0;
};

// A plugin's reply to an action: what the row shows afterwards.
struct PluginActionReply {
  std::string title;
  std::string subtitle;
};

using WeakWindow = std::weak_ptr<LauncherWindow>;

struct LauncherState {
  std::shared_ptr<engine::QueryEngine> engine;
  std::vector<std::shared_ptr<engine::DetailProvider>> detail_providers;
  WeakWindow window;
  IconLoader icons = make_icon_loader();

  Guarded<std::string> last_query_text;
  Guarded<std::optional<SearchEngineSession>> active_session;
  Guarded<std::optional<std::string>> detail_target_id;
  Guarded<std::string> ui_language{std::string("system")};
  Guarded<QueryHistory> query_history;

  std::atomic<std::uint64_t> query_generation{0};
  std::uint64_t edit_generation = 0;  // event loop only: +1 on every text edit
  std::atomic<std::uint64_t> detail_request_generation{0};
  std::atomic<std::uint64_t> header_icon_generation{0};
  std::atomic<std::uint64_t> reveal_generation{0};
  std::atomic<std::uint64_t> context_menu_generation{0};
  std::atomic<std::int64_t> empty_state_icon_generation{0};

  std::atomic<bool> activation_busy{false};
  std::atomic<bool> launcher_visible{false};
  std::atomic<bool> hide_on_focus_loss{true};
  std::atomic<bool> show_advanced_details{false};
  std::atomic<bool> show_advanced_launch_entries{false};
  std::atomic<bool> context_menu_active{false};

  Guarded<ResultListState> list_state;
  Guarded<ListedResults> listed_results;
  Guarded<SharedSearchResults> shown_results{std::make_shared<const std::vector<SearchResult>>()};
  Guarded<RowIconRequests> row_icon_requests;
  Guarded<std::optional<SearchResult>> empty_state_row;
  LoadingState loading_state;  // event loop only
  Guarded<std::optional<SearchResult>> context_menu_result;
  // The row the result view selected itself, with the generation of its rows: any other
  // selection is the user's.
  Guarded<std::pair<std::uint64_t, std::int32_t>> applied_selection;

  // Runs a plugin's action (an id "context-menu:" + id names a context-menu action). Without
  // a plugin host the action fails with "plugin not found".
  std::function<Result<PluginActionReply>(engine::QueryEngine&, const SearchResult&, const std::string&)>
      execute_plugin_action;
  // Switches to the result's window or opens its target; default: the desktop's shell launch.
  std::function<Status(const SearchResult&)> activate_search_result;
  // The shell's description of a program, for application subtitles; default: the platform's.
  std::function<std::optional<std::string>(const Path&)> describe_app_identity;
};
using SharedLauncherState = std::shared_ptr<LauncherState>;

// Posts f to the event loop; false when there is no event loop to run it.
bool post_to_event_loop(std::function<void()> f);
// A single-shot timer on the event loop of the calling thread; false (nothing armed) when the
// thread runs none.
bool start_single_shot(int milliseconds, std::function<void()> f);

// The primary action: the first that is not a context-menu action.
const Action* primary_action(const SearchResult& result);
RowSources row_sources(LauncherState& state);
// The first detail provider that builds this result's detail, or null.
std::shared_ptr<engine::DetailProvider> find_detail_provider(const LauncherState& state, const SearchResult& result);

void show_session_header(LauncherWindow& window, const std::optional<SearchEngineSession>& session);
void defer_clear_query(const LauncherWindowHandle& window, Guarded<std::optional<SearchEngineSession>>& stored);
void push_query_history_entry(Guarded<QueryHistory>& history, const std::string& text,
                              const std::optional<SearchEngineSession>& session);
bool is_favorite(engine::QueryEngine& engine, std::string_view id);
std::optional<std::string> current_or_shared_text(const std::optional<std::string>& text, Guarded<std::string>& shared);
std::optional<SearchEngineSession> clone_stored_session(Guarded<std::optional<SearchEngineSession>>& stored);
// The focus-loss callback of the launcher window.
void on_launcher_focus_change(const SharedLauncherState& state);
void close_context_menu(const WeakWindow& window, LauncherState& state);

}  // namespace vemra::ui
