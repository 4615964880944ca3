// The launcher's state, owned by the event loop, and the small helpers that keep its window
// consistent: the session header, clearing the query after a launch, the query history, hiding
// on focus loss, the favourite test and posting work back to the event loop.
//
// Use: the application makes one LauncherState (make_shared), fills `engine`, `window`,
// `detail_providers` and the hooks, and hands the shared pointer to every window handler; the
// query run, the result view and activation take it as their context. Work that leaves the
// event loop takes a request (copies of what it needs, with the run's context to stop early)
// and posts its answer back with post_to_event_loop, where the state decides whether it still
// applies.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/query_context.h"
#include "core/engine/query_engine.h"
#include "core/engine/search_provider.h"
#include "core/model/plugin_values.h"
#include "core/model/search_result.h"
#include "ui/launcher/icon_cache.h"
#include "ui/launcher/launcher_window.h"
#include "ui/launcher/result_rows.h"
#include "ui/shared/event_loop.h"
#include "utils/result.h"
#include "utils/staleness_ticket.h"

namespace vemra::ui {

// The results in list order (one per model row) with the run of the list model.
struct ListedResults {
  StalenessTicket::Token generation = 0;
  SharedSearchResults results = std::make_shared<const std::vector<SearchResult>>();
};

struct RowIconRequests {
  StalenessTicket::Token generation = 0;
  std::set<std::size_t> requested;
};

// The search indicator: the run it belongs to, whether it was answered or shown, and when its
// edit arrived (it shows 180 ms after that at the earliest).
struct LoadingState {
  StalenessTicket::Token generation = 0;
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

// Everything below the hooks belongs to the event loop: background jobs get what they need in
// their request and hand their answer back as a post, so none of it is locked. The three flags
// are the exception: the configuration reload on the search worker writes them.
struct LauncherState {
  // Set once before the window shows; jobs may hold copies.
  std::shared_ptr<engine::QueryEngine> engine;
  std::vector<std::shared_ptr<engine::DetailProvider>> detail_providers;
  WeakWindow window;
  IconLoader icons = make_icon_loader();

  // Written by the configuration reload on the search worker.
  std::atomic<bool> hide_on_focus_loss{true};
  std::atomic<bool> show_advanced_details{false};
  std::atomic<bool> show_advanced_launch_entries{false};

  // The query run: the run the window shows or waits for. Every piece of work of a run carries
  // a copy of its context and its token, so that the next run's start, which invalidates the
  // context and issues the next token, stops all of them and drops their answers.
  engine::QueryContext current_query;
  StalenessTicket query_run;
  // Every text edit: the launch and plugin-action outcomes of the text before it stay quiet.
  StalenessTicket text_edit;
  std::string last_query_text;
  std::optional<SearchEngineSession> active_session;
  std::string ui_language = "system";
  QueryHistory query_history;

  // The result list, the rows the window shows, their icon requests and the search indicator.
  ResultListState list_state;
  ListedResults listed_results;
  SharedSearchResults shown_results = std::make_shared<const std::vector<SearchResult>>();
  RowIconRequests row_icon_requests;
  LoadingState loading_state;
  // Selection: the row the result view selected itself, with the run of its rows: any other
  // selection is the user's.
  std::pair<StalenessTicket::Token, std::int32_t> applied_selection{0, 0};
  // Reveal: new rows fade in; only the newest reveal shows them.
  StalenessTicket reveal;

  // The detail request, the result whose detail activation opened, and the stop signal its
  // dynamic detail job holds (a newer request stops it).
  StalenessTicket detail_request;
  std::optional<std::string> detail_target_id;
  std::stop_source detail_job_stop;

  // The header's session icon: its cross-fade and the job that loads its image.
  StalenessTicket header_icon;
  // The top result shown beside the search box outside a session: every edit and every answer
  // shown issue anew, so a picture that arrives for an older one is dropped.
  StalenessTicket summary_generation;

  // The row the empty list shows instead, and the job that loads its icon.
  std::optional<SearchResult> empty_state_row;
  StalenessTicket empty_state_icon;

  // The context menu: whether it is open, its result, and the jobs that load its icons.
  StalenessTicket context_menu;
  bool context_menu_active = false;
  std::optional<SearchResult> context_menu_result;

  // One activation job (launch or plugin action) at a time.
  bool activation_busy = false;
  bool launcher_visible = false;

  // Runs a plugin's action (an id "context-menu:" + id names a context-menu action). Without
  // a plugin host the action fails with "plugin not found". Called on background jobs.
  std::function<Result<PluginActionReply>(engine::QueryEngine&, const SearchResult&, const std::string&)>
      execute_plugin_action;
  // Switches to the result's window or opens its target; default: the desktop's shell launch.
  // Called on background jobs.
  std::function<Status(const SearchResult&)> activate_search_result;
  // The shell's description of a program, for application subtitles; default: the platform's.
  std::function<std::optional<std::string>(const Path&)> describe_app_identity;
};
using SharedLauncherState = std::shared_ptr<LauncherState>;


// The primary action: the first that is not a context-menu action.
const Action* primary_action(const SearchResult& result);
RowSources row_sources(const LauncherState& state);
// The first detail provider that builds this result's detail, or null.
std::shared_ptr<engine::DetailProvider> find_detail_provider(const LauncherState& state, const SearchResult& result);
// A new detail request: older dynamic detail answers and loading views are dropped, and a job
// that has not asked its provider yet never will. Returns the request's token.
StalenessTicket::Token begin_detail_request(LauncherState& state);

void show_session_header(LauncherWindow& window, const std::optional<SearchEngineSession>& session);
void defer_clear_query(const LauncherWindowHandle& window, std::optional<SearchEngineSession>& stored);
void push_query_history_entry(QueryHistory& history, const std::string& text,
                              const std::optional<SearchEngineSession>& session);
bool is_favorite(engine::QueryEngine& engine, std::string_view id);
// The focus-loss callback of the launcher window.
void on_launcher_focus_change(const SharedLauncherState& state);
void close_context_menu(const WeakWindow& window, LauncherState& state);

}  // namespace vemra::ui
