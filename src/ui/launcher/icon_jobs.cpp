#include "ui/launcher/icon_jobs_p.h"

#include <algorithm>

#include "ui/launcher/icon_resolution_p.h"
#include "utils/background_queue.h"

namespace vemra::ui {
namespace {

// Resolves each row's icon, stopping as soon as the run is given up; `download` also fetches
// site icons the caches do not know.
std::optional<RowIconsAnswer> resolve_row_icons(const RowIconsRequest& request, bool download) {
  const IconJobRequest& job = request.job;
  RowIconsAnswer answer{job.generation, {}, {}};
  for (const RowIconRequest& row : request.rows) {
    if (!job.run.is_valid()) return std::nullopt;
    if (download) {
      if (SharedIconImage image = resolve_result_icon(job.icons, row.result, job.sources)) {
        answer.images.push_back(RowIconResult{row.result.id, row.row, std::move(image)});
      }
      continue;
    }
    LocalResultIcon icon = resolve_result_icon_locally(job.icons, row.result, job.sources);
    if (icon.image) answer.images.push_back(RowIconResult{row.result.id, row.row, std::move(icon.image)});
    if (icon.site_pending) answer.site_pending.push_back(row);
  }
  return answer;
}

void post_row_icons(const SharedLauncherState& state, std::optional<RowIconsAnswer> answer) {
  if (!answer || (answer->images.empty() && answer->site_pending.empty())) return;
  post_to_event_loop([state, answer = std::move(*answer)]() mutable { receive_row_icons(state, std::move(answer)); });
}

// The header's session icon: what the job found, and whether a download could find more.
struct SessionIconAnswer {
  std::uint64_t generation = 0;
  std::uint64_t header_generation = 0;
  LocalResultIcon icon;
};

bool header_still_shows(const LauncherState& state, std::uint64_t generation, std::uint64_t header_generation) {
  return state.query_run.is_current(generation) && state.header_icon.is_current(header_generation);
}

void show_session_icon(const LauncherState& state, const SharedIconImage& image, std::uint64_t generation,
                       std::uint64_t header_generation) {
  auto window = state.window.lock();
  if (image && window && header_still_shows(state, generation, header_generation)) {
    window->set_header_icon_secondary(to_launcher_image(image));
  }
}

void download_session_icon(const SharedLauncherState& state, IconJobRequest job, SearchResult entry_row,
                           std::uint64_t header_generation) {
  (void)submit_network_task([state, job = std::move(job), entry_row = std::move(entry_row), header_generation] {
    if (!job.run.is_valid()) return;
    SharedIconImage image = resolve_result_icon(job.icons, entry_row, job.sources);
    if (!image) return;
    post_to_event_loop([state, image, generation = job.generation, header_generation] {
      show_session_icon(*state, image, generation, header_generation);
    });
  });
}

}  // namespace

IconJobRequest icon_job_request(const LauncherState& state) {
  return IconJobRequest{state.current_query, state.query_run.current(), state.icons, row_sources(state)};
}

bool request_row_icons(const SharedLauncherState& l, std::int32_t first, std::int32_t end) {
  const std::uint64_t generation = l->listed_results.generation;
  const SharedSearchResults shown = l->listed_results.results;
  if (generation == 0 || !l->query_run.is_current(generation)) return false;
  const std::size_t begin = static_cast<std::size_t>(std::max(first, 0));
  const std::size_t stop = std::min(shown->size(), static_cast<std::size_t>(std::max(end, 0)));

  RowIconsRequest request{icon_job_request(*l), {}};
  RowIconRequests& marked = l->row_icon_requests;
  if (marked.generation != generation) marked = RowIconRequests{generation, {}};
  for (std::size_t i = begin; i < stop; ++i) {
    if (!marked.requested.insert(i).second) continue;
    if (!builtin_glyph_name((*shown)[i].icon).empty()) continue;
    request.rows.push_back(RowIconRequest{i, (*shown)[i]});
  }
  if (request.rows.empty()) return false;
  // A refused job keeps its rows marked: they are asked for again with the next rows.
  return submit_background_task([l, request = std::move(request)] { post_row_icons(l, load_row_icons_job(request)); });
}

std::optional<RowIconsAnswer> load_row_icons_job(const RowIconsRequest& request) {
  return resolve_row_icons(request, false);
}

std::optional<RowIconsAnswer> download_row_icons_job(const RowIconsRequest& request) {
  return resolve_row_icons(request, true);
}

void receive_row_icons(const SharedLauncherState& state, RowIconsAnswer answer) {
  auto window = state->window.lock();
  if (!state->query_run.is_current(answer.generation) || !window) return;
  if (auto model = window->get_results_model()) {
    for (const RowIconResult& image : answer.images) {
      if (image.row >= model->rows().size()) continue;
      ResultRowData row = model->rows()[image.row];
      // A refill within the same query (a category filter) may have put another result here.
      if (row.result_id != image.id) continue;
      row.icon_image = to_launcher_image(image.image);
      model->set_row(image.row, std::move(row));
    }
  }
  if (answer.site_pending.empty()) return;
  start_single_shot(kSiteIconSettleMs, [state, generation = answer.generation, rows = std::move(answer.site_pending)] {
    if (!state->query_run.is_current(generation)) return;
    (void)download_row_site_icons(state, RowIconsRequest{icon_job_request(*state), rows});
  });
}

bool download_row_site_icons(const SharedLauncherState& state, RowIconsRequest request) {
  return submit_network_task(
      [state, request = std::move(request)] { post_row_icons(state, download_row_icons_job(request)); });
}

void download_selected_site_icon(const SharedLauncherState& state, std::int32_t row, const SearchResult& result) {
  const auto origin = site_icon_origin(result);
  if (row < 0 || !origin || !site_icon_pending(state->icons, *origin)) return;
  (void)download_row_site_icons(
      state, RowIconsRequest{icon_job_request(*state), {RowIconRequest{static_cast<std::size_t>(row), result}}});
}

void resolve_session_icon(const SharedLauncherState& state, SearchResult entry_row, std::uint64_t header_generation) {
  IconJobRequest job = icon_job_request(*state);
  (void)submit_background_task([state, job = std::move(job), entry_row = std::move(entry_row), header_generation] {
    if (!job.run.is_valid()) return;
    SessionIconAnswer answer{job.generation, header_generation,
                             resolve_result_icon_locally(job.icons, entry_row, job.sources)};
    post_to_event_loop([state, job, entry_row, answer = std::move(answer)] {
      show_session_icon(*state, answer.icon.image, answer.generation, answer.header_generation);
      if (!answer.icon.site_pending) return;
      start_single_shot(kSiteIconSettleMs, [state, job, entry_row, header_generation = answer.header_generation] {
        if (!header_still_shows(*state, job.generation, header_generation)) return;
        download_session_icon(state, job, entry_row, header_generation);
      });
    });
  });
}

void resolve_empty_state_icon(const SharedLauncherState& state, SearchResult row, StalenessTicket::Token panel) {
  (void)submit_background_task([state, job = icon_job_request(*state), row = std::move(row), panel] {
    SharedIconImage image = resolve_result_icon_locally(job.icons, row, job.sources).image;
    post_to_event_loop([state, image = std::move(image), panel] {
      auto window = state->window.lock();
      if (window && state->empty_state_icon.is_current(panel)) {
        window->set_empty_state_image(to_launcher_image(image));
      }
    });
  });
}

}  // namespace vemra::ui
