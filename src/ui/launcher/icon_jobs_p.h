// Row icons of the rows in view and the header's pictures (the session's and the top result's):
// asked for on the event loop, decoded on background jobs that stop as soon as the query changes,
// and applied in one post only where the same result still shows. Those jobs never wait on the network: site icons
// the caches cannot answer are downloaded on the network queue once the text has stayed the
// same for a second (a host still being typed never gets asked), or at once for a row the user
// selects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/query_context.h"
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

// What an icon job needs, fixed on the event loop when it is asked for; the job reads nothing
// else. `run` is a copy of the query run the rows belong to: the job stops as soon as that run
// is given up (the next text or re-run invalidates it).
struct IconJobRequest {
  engine::QueryContext run;
  std::uint64_t generation = 0;
  IconLoader icons;
  RowSources sources;
};
IconJobRequest icon_job_request(const LauncherState& state);

struct RowIconsRequest {
  IconJobRequest job;
  std::vector<RowIconRequest> rows;
};
// A job's answer: the images found, and the rows whose site icon only a download can give.
struct RowIconsAnswer {
  std::uint64_t generation = 0;
  std::vector<RowIconResult> images;
  std::vector<RowIconRequest> site_pending;
};

// Asks for the icons of rows [first, end) not asked for yet in the current rows' generation
// (built-in glyphs need none) as one background job; false when nothing was queued.
bool request_row_icons(const SharedLauncherState& state, std::int32_t first, std::int32_t end);
// The job's body, from the caches only (it never waits on the network); none when the run was
// given up before the last row.
std::optional<RowIconsAnswer> load_row_icons_job(const RowIconsRequest& request);
// The same with site icons downloaded (the network queue's job).
std::optional<RowIconsAnswer> download_row_icons_job(const RowIconsRequest& request);
// On the event loop: sets each icon on its row while the query and that row's result are the
// same, and asks for the pending site icons a second later if the query has not changed.
void receive_row_icons(const SharedLauncherState& state, RowIconsAnswer answer);
// Queues download_row_icons_job and posts its answer; false when the queue refused the job.
bool download_row_site_icons(const SharedLauncherState& state, RowIconsRequest request);
// A row the user selected gets its site icon at once, not a second later.
void download_selected_site_icon(const SharedLauncherState& state, std::int32_t row, const SearchResult& result);

// The header's icon for a session entry row without a built-in glyph, resolved after the answer
// is shown and set only while the same text and header still show (a site icon a second later).
void resolve_session_icon(const SharedLauncherState& state, SearchResult entry_row, std::uint64_t header_generation);
// The top result beside the search box (none: no result, or a session shows there): a new
// summary, its glyph at once, else its picture from a job, set only while no newer edit or
// answer came.
void show_top_result_summary(const SharedLauncherState& state, LauncherWindow& window, const SearchResult* top);
// What the job's answer does on the event loop: sets the picture while the window exists and
// the summary is still current.
void top_icon_result_task(const LauncherState& state, const SharedIconImage& image, StalenessTicket::Token summary);
// The empty-state panel's icon; set only while the panel still shows the same row.
void resolve_empty_state_icon(const SharedLauncherState& state, SearchResult row, StalenessTicket::Token panel);

}  // namespace vemra::ui
