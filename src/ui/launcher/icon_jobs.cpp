#include "ui/launcher/icon_jobs.h"

#include <algorithm>

#include "ui/launcher/icon_resolution.h"
#include "utils/background_queue.h"

namespace vemra::ui {

bool request_row_icons(const SharedLauncherState& l, std::int32_t first, std::int32_t end) {
  std::uint64_t generation = 0;
  SharedSearchResults shown = std::make_shared<const std::vector<SearchResult>>();
  l->listed_results.with([&](const ListedResults& listed) {
    generation = listed.generation;
    shown = listed.results;
  });
  if (generation == 0 || generation != l->query_generation.load()) return false;
  const std::size_t begin = static_cast<std::size_t>(std::max(first, 0));
  const std::size_t stop = std::min(shown->size(), static_cast<std::size_t>(std::max(end, 0)));

  std::vector<RowIconRequest> requests;
  l->row_icon_requests.with([&](RowIconRequests& marked) {
    if (marked.generation != generation) marked = RowIconRequests{generation, {}};
    for (std::size_t i = begin; i < stop; ++i) {
      if (!marked.requested.insert(i).second) continue;
      if (!builtin_glyph_name((*shown)[i].icon).empty()) continue;
      requests.push_back(RowIconRequest{i, (*shown)[i]});
    }
  });
  if (requests.empty()) return false;
  // A refused job keeps its rows marked: they are asked for again with the next rows.
  return submit_background_task([l, requests = std::move(requests), generation] {
    load_row_icons_job(l, requests, generation);
  });
}

void load_row_icons_job(const SharedLauncherState& state, const std::vector<RowIconRequest>& requests,
                        std::uint64_t generation) {
  const RowSources sources = row_sources(*state);
  std::vector<RowIconResult> images;
  std::vector<RowIconRequest> site_pending;
  for (const RowIconRequest& request : requests) {
    if (state->query_generation.load() != generation) return;
    LocalResultIcon icon = resolve_result_icon_locally(state->icons, request.result, sources);
    if (icon.image) images.push_back(RowIconResult{request.result.id, request.row, std::move(icon.image)});
    if (icon.site_pending) site_pending.push_back(request);
  }
  if (images.empty() && site_pending.empty()) return;
  post_to_event_loop([state, images = std::move(images), site_pending = std::move(site_pending), generation] {
    if (!images.empty()) row_icons_result_task(state, images, generation);
    if (site_pending.empty()) return;
    start_single_shot(kSiteIconSettleMs, [state, site_pending, generation] {
      if (state->query_generation.load() == generation) download_row_site_icons(state, site_pending, generation);
    });
  });
}

bool download_row_site_icons(const SharedLauncherState& state, std::vector<RowIconRequest> requests,
                             std::uint64_t generation) {
  return submit_network_task([state, requests = std::move(requests), generation] {
    const RowSources sources = row_sources(*state);
    std::vector<RowIconResult> images;
    for (const RowIconRequest& request : requests) {
      if (state->query_generation.load() != generation) return;
      if (SharedIconImage image = resolve_result_icon(state->icons, request.result, sources)) {
        images.push_back(RowIconResult{request.result.id, request.row, std::move(image)});
      }
    }
    if (images.empty()) return;
    post_to_event_loop([state, images = std::move(images), generation] { row_icons_result_task(state, images, generation); });
  });
}

void download_selected_site_icon(const SharedLauncherState& state, std::int32_t row, const SearchResult& result) {
  const auto origin = site_icon_origin(result);
  if (row < 0 || !origin || !site_icon_pending(state->icons, *origin)) return;
  (void)download_row_site_icons(state, {RowIconRequest{static_cast<std::size_t>(row), result}},
                                state->query_generation.load());
}

void resolve_session_icon(const SharedLauncherState& state, SearchResult entry_row, std::uint64_t generation,
                          std::uint64_t header_generation) {
  // The header still shows the session and the text this icon was asked for.
  auto current = [state, generation, header_generation] {
    return state->query_generation.load() == generation && state->header_icon_generation.load() == header_generation;
  };
  auto show = [state, current](const SharedIconImage& image) {
    auto window = state->window.lock();
    if (image && window && current()) window->set_header_icon_secondary(to_launcher_image(image));
  };
  (void)submit_background_task([state, entry_row = std::move(entry_row), current, show] {
    if (!current()) return;
    LocalResultIcon icon = resolve_result_icon_locally(state->icons, entry_row, row_sources(*state));
    post_to_event_loop([state, entry_row, current, show, icon = std::move(icon)] {
      show(icon.image);
      if (!icon.site_pending) return;
      start_single_shot(kSiteIconSettleMs, [state, entry_row, current, show] {
        if (!current()) return;
        (void)submit_network_task([state, entry_row, current, show] {
          if (!current()) return;
          SharedIconImage image = resolve_result_icon(state->icons, entry_row, row_sources(*state));
          if (image) post_to_event_loop([image, show] { show(image); });
        });
      });
    });
  });
}

void row_icons_result_task(const SharedLauncherState& state, const std::vector<RowIconResult>& images,
                           std::uint64_t generation) {
  auto window = state->window.lock();
  if (state->query_generation.load() != generation || !window) return;
  auto model = window->get_results_model();
  if (!model) return;
  for (const RowIconResult& image : images) {
    if (image.row >= model->rows().size()) continue;
    ResultRowData row = model->rows()[image.row];
    // A refill within the same query (a category filter) may have put another result here.
    if (row.result_id != image.id) continue;
    row.icon_image = to_launcher_image(image.image);
    model->set_row(image.row, std::move(row));
  }
}

}  // namespace vemra::ui
