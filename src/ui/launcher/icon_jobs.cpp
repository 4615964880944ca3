#include "ui/launcher/icon_jobs_p.h"

#include <algorithm>
#include <functional>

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

// A picture of the header: whether it still applies and where it goes, both asked on the event
// loop.
struct HeaderPicture {
  std::function<bool(const LauncherState&)> applies;
  std::function<void(LauncherWindow&, LauncherImage)> set;
};

void show_header_picture(const LauncherState& state, const HeaderPicture& target, const SharedIconImage& image) {
  auto window = state.window.lock();
  if (image && window && target.applies(state)) target.set(*window, to_launcher_image(image));
}

void download_header_picture(const SharedLauncherState& state, IconJobRequest job, SearchResult row,
                             HeaderPicture target) {
  (void)submit_network_task([state, job = std::move(job), row = std::move(row), target = std::move(target)] {
    if (!job.run.is_valid()) return;
    SharedIconImage image = resolve_result_icon(job.icons, row, job.sources);
    if (!image) return;
    post_to_event_loop([state, target, image] { show_header_picture(*state, target, image); });
  });
}

// The row's icon from the caches on a background job; a site icon that only a download can give
// follows from the network queue a second later, while the picture still applies. A row without
// a picture leaves the header as it is.
void resolve_header_picture(const SharedLauncherState& state, SearchResult row, HeaderPicture target) {
  (void)submit_background_task([state, job = icon_job_request(*state), row = std::move(row), target = std::move(target)] {
    if (!job.run.is_valid()) return;
    LocalResultIcon icon = resolve_result_icon_locally(job.icons, row, job.sources);
    if (!icon.image && !icon.site_pending) return;
    post_to_event_loop([state, job, row, target, icon = std::move(icon)] {
      show_header_picture(*state, target, icon.image);
      if (!icon.site_pending) return;
      start_single_shot(kSiteIconSettleMs, [state, job, row, target] {
        if (!target.applies(*state)) return;
        download_header_picture(state, job, row, target);
      });
    });
  });
}

HeaderPicture top_result_picture(StalenessTicket::Token summary) {
  return HeaderPicture{[summary](const LauncherState& s) { return s.summary_generation.is_current(summary); },
                       [](LauncherWindow& w, LauncherImage image) { w.set_top_result_icon(std::move(image)); }};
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
  const std::uint64_t generation = state->query_run.current();
  resolve_header_picture(
      state, std::move(entry_row),
      HeaderPicture{[generation, header_generation](const LauncherState& s) {
                      return s.query_run.is_current(generation) && s.header_icon.is_current(header_generation);
                    },
                    [](LauncherWindow& w, LauncherImage image) { w.set_header_icon_secondary(std::move(image)); }});
}

void show_top_result_summary(const SharedLauncherState& state, LauncherWindow& window, const SearchResult* top) {
  const StalenessTicket::Token summary = state->summary_generation.issue();
  window.set_top_result_icon({});
  const std::string glyph = top ? builtin_glyph_name(top->icon) : std::string();
  window.set_top_result_glyph(glyph);
  // The header draws a built-in glyph itself.
  if (top && glyph.empty()) resolve_header_picture(state, *top, top_result_picture(summary));
}

void top_icon_result_task(const LauncherState& state, const SharedIconImage& image, StalenessTicket::Token summary) {
  show_header_picture(state, top_result_picture(summary), image);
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
