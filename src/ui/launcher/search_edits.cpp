#include "ui/launcher/search_edits.h"

#include <QQuickWindow>

#include <cmath>
#include <utility>

#include "utils/text.h"
#include "core/engine/query_engine.h"
#include "core/engine/history_store.h"
#include "ui/launcher/activation_p.h"
#include "ui/launcher/selection_detail_p.h"
#include "ui/launcher/window_visibility.h"
#include "ui/launcher/launcher_window_creation.h"
#include "utils/background_queue.h"

namespace vemra::ui {
namespace {

using Clock = std::chrono::steady_clock;

// The text and session a run searches, decided once on the event loop.
struct QueryRun {
  std::uint64_t generation = 0;
  engine::QueryContext context;
  std::string text;
  std::string searched_text;
  std::optional<SearchEngineSession> session;
  // The session was open before the text arrived (not recognised in it).
  bool session_stored = false;
  bool recognise_in_job = false;
};

void recognise_session(engine::QueryEngine& engine, std::string& searched_text,
                       std::optional<SearchEngineSession>& session) {
  session = engine.recognize_search_engine(searched_text);
  if (session) searched_text = session->argument;
}

// The session of a text: the open one, else the one a keyword in the text names. When the
// rewrite step just looked in this very text, its answer (none) stands for the debounce.
QueryRun decide_text_and_session(WindowState& s, std::uint64_t generation, const std::string& text) {
  LauncherState& l = *s.launcher;
  QueryRun run{generation, l.current_query, text, text, l.active_session, false, false};
  run.session_stored = run.session.has_value();
  const bool looked_already = s.text_without_session == text;
  s.text_without_session.reset();
  if (!run.session && !looked_already && l.engine) recognise_session(*l.engine, run.searched_text, run.session);
  run.recognise_in_job = !run.session;
  return run;
}

// The debounce of a run: 0 for an empty query inside an open session, the session owner's own
// delay for a session, else 30 ms.
int debounce_ms(LauncherState& l, const QueryRun& run) {
  if (is_blank(run.text) && run.session_stored) return 0;
  if (!run.session || !l.engine) return static_cast<int>(kDefaultSearchDebounceMs);
  if (auto found = l.engine->session_debounce(*run.session)) return static_cast<int>(found->count());
  return static_cast<int>(kDefaultSearchDebounceMs);
}

QueryRequest make_query_request(LauncherState& l, QueryRun run, SelectionPolicy selection) {
  QueryRequest request;
  request.generation = run.generation;
  request.text = std::move(run.text);
  request.context = run.context.refined(std::move(run.searched_text), std::move(run.session));
  request.recognise_in_job = run.recognise_in_job;
  request.show_advanced_details = l.show_advanced_details.load();
  request.sources = row_sources(l);
  request.selection = selection;
  request.engine = l.engine;
  return request;
}

// ---- the steps of a keystroke

// A new run in place of the current one: its context is invalidated, so the plugin queries,
// file searches and page loads still running for it give up.
StalenessTicket::Token replace_current_run(LauncherState& l, const std::string& text) {
  l.current_query.invalidate();
  l.current_query = engine::QueryContext(text);
  return l.query_run.issue();
}

// A new run: launch and plugin-action outcomes, detail loads, the header icon, the context menu
// and all query work of the text before it no longer apply.
StalenessTicket::Token begin_query_run(WindowState& s, const std::string& text) {
  LauncherState& l = *s.launcher;
  l.text_edit.invalidate();
  s.enter_pending = false;
  const StalenessTicket::Token generation = replace_current_run(l, text);
  (void)begin_detail_request(l);
  l.header_icon.invalidate();
  l.summary_generation.invalidate();
  l.detail_target_id.reset();
  l.last_query_text = text;
  close_context_menu(l.window, l);
  return generation;
}

// The window waits for the answer to the new text: no results ready, no notices, the header
// icons (the session's and the top result's) and the detail of the old text gone, the window as
// tall as the text needs.
void show_pending_text(WindowState& s, LauncherWindow& window, const std::string& text) {
  const bool empty = is_blank(text);
  window.set_searching(false);
  window.set_loading_more(false);
  window.set_results_ready(false);
  window.set_header_icon_primary({});
  window.set_top_result_icon({});
  window.set_top_result_glyph("");
  window.set_detail_request_id(window.get_detail_request_id() + 1);
  window.set_query_empty(empty);
  if (empty && !window.get_session_active()) window.set_compact_expanded(false);
  if (QQuickWindow* native = window.window()) {
    // The logical height: the physical height divided by the scale factor.
    double height = native->height();
    if (height < kMinSavedWindowHeight) height = std::max<double>(window.get_window_height(), kMinSavedWindowHeight);
    if (std::abs(window.get_window_height() - height) > 0.5) window.set_window_height(static_cast<float>(height));
  }
  sync_height_and_center(s, window);
  window.set_action_status_row_id("");
  window.set_action_status_text("");
  window.set_action_status_badge("");
  window.set_error_text("");
}

void show_busy_indicator(const SharedWindowState& state, std::uint64_t generation) {
  LauncherState& l = *state->launcher;
  if (!l.query_run.is_current(generation)) return;
  auto window = l.window.lock();
  if (!window) return;
  LoadingState& activity = l.loading_state;
  if (activity.generation != generation || activity.answered || !activity.pending) return;
  // A clock that went backwards counts as not elapsed.
  if (activity.started_at && Clock::now() >= *activity.started_at + std::chrono::milliseconds(kBusyIndicatorDelayMs)) {
    activity.shown = true;
  }
  if (activity.shown) window->set_searching(true);
}

// The indicator waits 180 ms from the edit; an answer before then keeps it hidden.
void arm_busy_indicator(const SharedWindowState& state, LauncherWindow& window, std::uint64_t generation,
                        const std::string& text) {
  const bool pending = window.get_session_active() || !is_blank(text);
  state->launcher->loading_state = LoadingState{generation, pending, false, false, Clock::now()};
  start_single_shot(kBusyIndicatorDelayMs, [state, generation] { show_busy_indicator(state, generation); });
}

void submit_query_job(const SharedWindowState& state, QueryRequest request) {
  // The answer holds the state only to post back; the job itself reads nothing of it.
  (void)submit_background_task([state, request = std::move(request)] {
    QueryAnswer answer = run_query_job(request);
    post_to_event_loop([state, answer = std::move(answer)]() mutable { receive_query_answer(state, std::move(answer)); });
  });
}

// After the debounce, unless a newer text arrived meanwhile.
void schedule_query_job(const SharedWindowState& state, QueryRequest request, int delay_ms) {
  start_single_shot(delay_ms, [state, request = std::move(request)]() mutable {
    if (!state->launcher->query_run.is_current(request.generation)) return;
    submit_query_job(state, std::move(request));
  });
}

// What Enter does on the rows shown: the selected row, else the open session's own submit,
// else the empty state's detail.
void press_enter(const SharedWindowState& state, LauncherWindow& window) {
  const std::int32_t selected = window.get_selected_index();
  if (selected >= 0) {
    activate_result_row(state->launcher, selected);
  } else if (window.get_session_submit_allowed()) {
    submit_session_query_handler(state);
  } else if (!window.get_empty_state_title().empty()) {
    empty_state_clicked_handler(state);
  }
}

// ---- sessions

void rerun_query_text(const WeakWindow& weak, std::string text) {
  start_single_shot(0, [weak, text = std::move(text)] {
    auto window = weak.lock();
    if (!window) return;
    window->set_search_text(text);
    invoke_search_text_edited(window, text);
  });
}

// A session submit: the run's context refined to the submitted text and session, and what
// the job calls; the job reads nothing else.
struct SessionSubmitRequest {
  engine::QueryContext context;
  std::uint64_t generation = 0;
  std::shared_ptr<engine::QueryEngine> engine;
  LaunchHook launch;
};
// The launch of the first result that has something to run; none when no result had.
struct SessionSubmitAnswer {
  std::uint64_t generation = 0;
  std::string query;
  SearchEngineSession session;
  std::optional<Status> outcome;
};

SessionSubmitAnswer run_session_submit_job(const SessionSubmitRequest& request) {
  const engine::QueryContext& context = request.context;
  SessionSubmitAnswer answer{request.generation, context.text(), *context.session(), std::nullopt};
  std::vector<SearchResult> results = request.engine->execute_search(context, engine::ResultLimit::All);
  for (const SearchResult& result : results) {
    if (primary_action(result) == nullptr) continue;
    Status launched = request.launch(result);
    if (launched.ok()) engine::record_launch(*request.engine, result.id, answer.query, answer.session);
    answer.outcome = std::move(launched);
    break;
  }
  return answer;
}

void receive_session_submit_answer(const SharedWindowState& state, const SessionSubmitAnswer& answer) {
  state->submit_in_flight = false;
  LauncherState& l = *state->launcher;
  if (answer.outcome && answer.outcome->ok()) push_query_history_entry(l.query_history, answer.query, answer.session);
  auto window = l.window.lock();
  if (!l.query_run.is_current(answer.generation) || !window || !answer.outcome) return;
  if (answer.outcome->ok()) {
    window->set_error_text("");
    defer_clear_query(window, l.active_session);
    (void)hide_launcher_window(window);
    l.launcher_visible = false;
  } else {
    window->set_error_text(answer.outcome->error().chain());
  }
}

}  // namespace

// ---- the keystroke road

std::string rewrite_search_text_handler(const SharedWindowState& state, const std::string& text) {
  LauncherState& l = *state->launcher;
  l.query_history.cursor = l.query_history.entries.size();
  state->text_without_session.reset();
  if (l.active_session) {
    l.active_session->argument = trim(text);
    return text;
  }
  if (!l.engine) return text;
  std::optional<SearchEngineSession> found = l.engine->recognize_search_engine(text);
  if (!found) {
    state->text_without_session = text;
    return text;
  }
  std::string argument = found->argument;
  l.active_session = found;
  if (auto window = l.window.lock()) show_session_header(*window, found);
  return argument;
}

void search_text_edited_handler(const SharedWindowState& state, const std::string& text) {
  const std::uint64_t generation = begin_query_run(*state, text);
  if (auto window = state->launcher->window.lock()) {
    show_pending_text(*state, *window, text);
    arm_busy_indicator(state, *window, generation, text);
  }
  QueryRun run = decide_text_and_session(*state, generation, text);
  const int delay = debounce_ms(*state->launcher, run);
  schedule_query_job(state, make_query_request(*state->launcher, std::move(run), SelectionPolicy::ResetToTop), delay);
}

QueryAnswer run_query_job(const QueryRequest& request) {
  QueryAnswer answer{request.generation, request.text, request.context, false, request.selection, {}};
  if (!request.engine) return answer;
  if (!request.context.is_valid()) {
    answer.cancelled = true;
    return answer;
  }
  if (request.recognise_in_job) {
    std::string searched_text = request.context.text();
    std::optional<SearchEngineSession> session;
    recognise_session(*request.engine, searched_text, session);
    answer.context = request.context.refined(std::move(searched_text), std::move(session));
  }
  answer.outcome = run_search_query(*request.engine, answer.context, request.show_advanced_details, request.sources);
  return answer;
}

void receive_query_answer(const SharedWindowState& state, QueryAnswer answer) {
  LauncherState& l = *state->launcher;
  if (answer.cancelled || !answer.context.is_valid() || !l.window.lock() || !l.query_run.is_current(answer.generation)) {
    return;
  }
  apply_search_results(state->launcher, answer.generation, answer.text, std::move(answer.outcome), answer.selection);
  auto window = l.window.lock();
  if (!state->enter_pending || !window || !l.query_run.is_current(answer.generation) || !window->get_results_ready()) {
    return;
  }
  state->enter_pending = false;
  press_enter(state, *window);
}

void rerun_current_query(const SharedWindowState& state) {
  LauncherState& l = *state->launcher;
  if (!l.window.lock()) return;
  const std::string text = l.last_query_text;
  const StalenessTicket::Token generation = replace_current_run(l, text);
  QueryRun run{generation, l.current_query, text, text, l.active_session, false, false};
  run.session_stored = run.session.has_value();
  run.recognise_in_job = !run.session;
  submit_query_job(state, make_query_request(l, std::move(run), SelectionPolicy::KeepById));
}

// ---- sessions

void exit_session_handler(const SharedWindowState& state) {
  LauncherState& l = *state->launcher;
  auto window = l.window.lock();
  if (!window) return;
  show_session_header(*window, std::nullopt);
  l.active_session.reset();
  rerun_query_text(l.window, window->get_search_text());
}

void submit_session_query_handler(const SharedWindowState& state) {
  LauncherState& l = *state->launcher;
  auto window = l.window.lock();
  if (!window || !l.engine) return;
  std::optional<SearchEngineSession> session = l.active_session;
  if (!session || session->mode != SessionMode::Execute || state->submit_in_flight) return;
  std::string query = window->get_search_text();
  session->argument = query;
  SessionSubmitRequest request{l.current_query.refined(std::move(query), std::move(session)), l.query_run.current(),
                               l.engine, launch_hook(l)};
  state->submit_in_flight = true;
  const bool queued = submit_background_task([state, request = std::move(request)] {
    post_to_event_loop([state, answer = run_session_submit_job(request)] { receive_session_submit_answer(state, answer); });
  });
  // A refused job never answers: a later Return can submit again.
  if (!queued) state->submit_in_flight = false;
}

void navigate_back_handler(const SharedWindowState& state) {
  LauncherState& l = *state->launcher;
  auto window = l.window.lock();
  if (!window) return;
  QueryHistory& history = l.query_history;
  if (history.entries.empty()) return;
  history.cursor = history.cursor == 0 ? 0 : std::min(history.cursor - 1, history.entries.size() - 1);
  const QueryHistoryEntry& entry = history.entries[history.cursor];
  l.active_session = entry.session;
  show_session_header(*window, entry.session);
  start_single_shot(0, [weak = l.window, text = entry.text] {
    auto w = weak.lock();
    if (!w) return;
    w->set_search_text(text);
    w->set_search_cursor_request(static_cast<int>(text.size()));
    w->set_search_cursor_serial(w->get_search_cursor_serial() + 1);
    invoke_search_text_edited(w, text);
  });
}

void result_chosen_handler(const SharedWindowState& state, std::int32_t row) {
  // The rows shown belong to an older text: Enter waits for the answer to the current one.
  if (auto window = state->launcher->window.lock(); window && !window->get_results_ready()) {
    state->enter_pending = true;
    return;
  }
  activate_result_row(state->launcher, row);
}

}  // namespace vemra::ui
