// Row icons of the rows in view and the header's session icon: asked for on the event loop,
// decoded on background jobs that stop as soon as the query changes, and applied in one post
// only where the same result still shows. Those jobs never wait on the network: site icons
// the caches cannot answer are downloaded on the network queue once the text has stayed the
// same for a second (a host still being typed never gets asked), or at once for a row the user
// selects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/launcher/launcher_state.h"

namespace vemra::ui {

// The rows whose icons are asked for at once after the rows were refilled.
inline constexpr std::size_t kFirstRowsShown = 8;
// A site icon is downloaded only once the text has stayed the same this long.
inline constexpr int kSiteIconSettleMs = 1000;

struct RowIconRequest {
  std::size_t row = 0;
  SearchResult result;
};
struct RowIconResult {
  std::string id;
  std::size_t row = 0;
  SharedIconImage image;
};
// Asks for the icons of rows [first, end) not asked for yet in the current rows' generation
// (built-in glyphs need none) as one background job; false when nothing was queued.
bool request_row_icons(const SharedLauncherState& state, std::int32_t first, std::int32_t end);
// The job: stops without a post as soon as the query generation moves on. It never waits on the
// network: site icons still unknown are downloaded a second later if the query has not changed.
void load_row_icons_job(const SharedLauncherState& state, const std::vector<RowIconRequest>& requests,
                        std::uint64_t generation);
// Resolves the rows' icons with their site icons downloaded, on the network queue, and posts
// them like the row-icon job; false when the queue refused the job.
bool download_row_site_icons(const SharedLauncherState& state, std::vector<RowIconRequest> requests,
                             std::uint64_t generation);
// A row the user selected gets its site icon at once, not a second later.
void download_selected_site_icon(const SharedLauncherState& state, std::int32_t row, const SearchResult& result);
// The header's icon for a session entry row without a built-in glyph, resolved after the answer
// is shown and set only while the same text and header still show (a site icon a second later).
void resolve_session_icon(const SharedLauncherState& state, SearchResult entry_row, std::uint64_t generation,
                          std::uint64_t header_generation);
// The post: sets each icon on its row while that row still shows the same result.
void row_icons_result_task(const SharedLauncherState& state, const std::vector<RowIconResult>& images,
                           std::uint64_t generation);

}  // namespace vemra::ui
