// The handlers installed on the launcher window and the tasks they start: search-text edits
// and the query run, search-engine sessions, selection and detail, activation, visibility and
// platform events, and the configuration reload on the window side. Everything here runs on
// the event loop except the background jobs, which only post back to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/config/config.h"
#include "platform/platform_events.h"
#include "ui/shared/icon_cache.h"
#include "ui/launcher/search_edits.h"
#include "ui/shared/shared_window_state.h"

namespace vemra::ui {

inline constexpr int kShowPositionDelayMs = 10;
inline constexpr int kRefocusDelayMs = 60;
// No answer holds more results than this, paged or not.
inline constexpr std::size_t kMaxAnswerResults = 256;
// The next page is asked for when the rows in view come this close to the end.
inline constexpr std::size_t kPageLookahead = 12;
// The rows whose icons are asked for at once after the rows were refilled.
inline constexpr std::size_t kFirstRowsShown = 8;
inline constexpr std::size_t kMaxFavorites = 256;
// A site icon is downloaded only once the text has stayed the same this long.
inline constexpr int kSiteIconSettleMs = 1000;

// A window whose logical height differs from what its content needs is resized first, then
// centred again.
void sync_height_and_center(WindowState& s, LauncherWindow& window);

// Registers every launcher handler (search, sessions, selection, detail, activation, hide,
// compact expand, settings button) and the focus-loss callback.
void install_launcher_handlers(const SharedWindowState& state);

void selected_index_changed_handler(const SharedWindowState& state, std::int32_t index);
void escape_detail_handler(const SharedWindowState& state);
void detail_link_clicked_handler(const SharedWindowState& state, const std::string& link);
void empty_state_clicked_handler(const SharedWindowState& state);

// ---- visible rows, paging and the category filter (window_handlers_rows.cpp) ----
// Coalesces the window's reports to one pass per event-loop turn: row icons of the range, and
// inside a session the next page when the range comes within 12 rows of the end.
void visible_rows_changed_handler(const SharedWindowState& state, std::int32_t first, std::int32_t end);
// Narrows the rows to one chip's kind and keeps the selected result selected.
void category_filter_chosen_handler(const SharedWindowState& state, const std::string& text);
// The results of a page that extend `base`: ids not seen yet, at most up to 256 in all, and
// without "EmptyQueryOnly" results when asked to drop them.
std::vector<SearchResult> take_new_page_results(const std::vector<SearchResult>& base, std::vector<SearchResult> page,
                                                bool drop_empty_query_only);

// ---- row icons (window_handlers_icons.cpp) ----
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

// ---- context menu (window_handlers_menu.cpp) ----
void context_menu_requested_handler(const SharedWindowState& state, std::int32_t row, bool from_keyboard);
void context_menu_entry_chosen_handler(const SharedWindowState& state);
// Runs the menu entry with this id for the result the open menu belongs to.
void launch_requested_handler(const SharedWindowState& state, const std::string& id);
// Whether the result may become a favourite: it allows it, and outside a session, with a blank
// query, or inside a session that is not of mode "Execute".
bool favorite_permitted(const SearchResult& result, bool session_shown, const std::string& search_text,
                        const std::optional<SearchEngineSession>& session);
// The menu entries of a result as the window shows them now.
std::vector<ContextMenuEntryData> context_menu_entries_for(LauncherState& l, LauncherWindow& window,
                                                           const SearchResult& result);
// Opens the folder that holds the result's target (the open-directory job's body).
Status open_containing_folder(const SearchResult& result);

// ---- plugin actions (window_handlers_plugin_actions.cpp) ----
// Runs a detail view's action button of the selected row; a reply counts as a use of it.
void detail_action_clicked_handler(const SharedWindowState& state, std::int32_t index);
// Runs a plugin action of a menu entry in the background; its reply becomes the notice.
bool submit_window_plugin_action(const SharedWindowState& state, const SearchResult& result,
                                 const std::string& action_id);

// One platform event (Toggle, OpenSettings, ThemeChanged, Exit) on the event loop.
void handle_platform_event(const SharedWindowState& state, platform::PlatformEvent event);
void hide_requested_handler(const SharedWindowState& state);
void open_settings_handler(const SharedWindowState& state);
void compact_expand_requested_handler(const SharedWindowState& state);
// The start-up show (with `show_on_startup`): shows, marks shown and arms the foreground watch.
Status show_launcher_at_start(const SharedWindowState& state);

// The reloaded configuration on the window side (posted by the search worker).
void apply_reloaded_config(const SharedWindowState& state, const Config& config);
// After the font list was warmed up: a family that differs from the stored text is applied.
void apply_font_after_warmup(const SharedWindowState& state);

}  // namespace vemra::ui
