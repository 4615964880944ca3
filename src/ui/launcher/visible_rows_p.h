// Visible rows, paging inside a session and the category filter. Everything runs on the event
// loop except the page load, which works on its own request on a background job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/engine_values.h"
#include "core/model/search_result.h"
#include "ui/launcher/window_state.h"

namespace vemra::ui {

// No answer holds more results than this, paged or not.
inline constexpr std::size_t kMaxAnswerResults = kSearchResultLimit;
// The next page is asked for when the rows in view come this close to the end.
inline constexpr std::size_t kPageLookahead = 12;

// Coalesces the window's reports to one pass per event-loop turn: row icons of the range, and
// inside a session the next page when the range comes within 12 rows of the end.
void visible_rows_changed_handler(const SharedWindowState& state, std::int32_t first, std::int32_t end);
// Narrows the rows to one chip's kind and keeps the selected result selected.
void category_filter_chosen_handler(const SharedWindowState& state, const std::string& text);
// The results of a page that extend `base`: ids not seen yet, at most up to 256 in all, and
// without "EmptyQueryOnly" results when asked to drop them.
std::vector<SearchResult> take_new_page_results(const std::vector<SearchResult>& base, std::vector<SearchResult> page,
                                                bool drop_empty_query_only);

}  // namespace vemra::ui
