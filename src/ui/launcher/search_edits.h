// The search bar's road: a keystroke becomes a query run, the run a job off the event loop, and
// the job's answer the rows shown. Sessions the text enters and Enter on the rows belong here.
//
//   TextInput.onTextEdited
//     -> rewrite_search_text_handler   recognise the session a keyword names
//     -> search_text_edited_handler
//          begin_query_run             the next run token and query context; the older run's
//                                      context is invalidated, so its work stops
//          show_pending_text           the window waits for the answer
//          arm_busy_indicator          the indicator shows only if the answer is slow
//          decide_text_and_session     the open session, the rewrite's, or none yet
//          schedule_query_job          after the debounce, an immutable QueryRequest leaves
//     -> run_query_job (background)    the request becomes a QueryAnswer, touching no GUI state
//                                      (with no session yet, it looks for a keyword once more)
//     -> receive_query_answer          on the event loop: a stale answer is dropped, the current
//                                      one is shown and a waiting Enter carried out
//
// Everything here runs on the event loop except run_query_job.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/launcher/query_run.h"
#include "ui/launcher/result_view.h"
#include "ui/launcher/window_state.h"

namespace vemra::ui {

inline constexpr int kBusyIndicatorDelayMs = 180;

// What a query job needs, fixed when the run starts; the job reads nothing else.
struct QueryRequest {
  std::uint64_t generation = 0;
  // The text as typed.
  std::string text;
  // What is searched (the session's argument when one was recognised, and the session), valid
  // while the run is the window's current one.
  engine::QueryContext context;
  // No session was open or found on the event loop: the job looks for a keyword itself (a
  // provider busy a moment ago may answer by then).
  bool recognise_in_job = false;
  bool show_advanced_details = false;
  RowSources sources;
  SelectionPolicy selection = SelectionPolicy::ResetToTop;
  std::shared_ptr<engine::QueryEngine> engine;
};

// A job's answer, posted back to the event loop.
struct QueryAnswer {
  std::uint64_t generation = 0;
  std::string text;
  engine::QueryContext context;
  // The run was invalidated before the job got to it: nothing was searched.
  bool cancelled = false;
  SelectionPolicy selection = SelectionPolicy::ResetToTop;
  SearchOutcome outcome;
};

// The edit road: what the search-text-edited callback runs.
void search_text_edited_handler(const SharedWindowState& state, const std::string& text);
// The rewrite step before it: enters a session a keyword names, or updates the open one.
std::string rewrite_search_text_handler(const SharedWindowState& state, const std::string& text);

// The job's body: pure in the request.
QueryAnswer run_query_job(const QueryRequest& request);
// Shows the answer while its run is still the current one, else drops it.
void receive_query_answer(const SharedWindowState& state, QueryAnswer answer);

// The search worker's report that the index changed: re-runs the current text and session,
// keeping the selected result by id.
void rerun_current_query(const SharedWindowState& state);

void exit_session_handler(const SharedWindowState& state);
void submit_session_query_handler(const SharedWindowState& state);
void navigate_back_handler(const SharedWindowState& state);
// Enter on a row; while the rows shown are an older text's, Enter waits for the answer.
void result_chosen_handler(const SharedWindowState& state, std::int32_t row);

}  // namespace vemra::ui
