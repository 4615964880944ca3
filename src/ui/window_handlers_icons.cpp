// Row icons of the rows in view: asked for once per row and rows' generation, decoded on one
// background job that stops as soon as the query changes, and applied in one post only to rows
// that still show the same result.
#include <algorithm>

#include "ui/icon_resolution.h"
#include "ui/result_view.h"
#include "ui/window_handlers.h"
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
  for (const RowIconRequest& request : requests) {
    if (state->query_generation.load() != generation) return;
    if (SharedIconImage image = resolve_result_icon(state->icons, request.result, sources)) {
      images.push_back(RowIconResult{request.result.id, request.row, std::move(image)});
    }
  }
  if (images.empty()) return;
  post_to_event_loop([state, images = std::move(images), generation] { row_icons_result_task(state, images, generation); });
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
