// What the result list shows, decided without a window: the texts and marks of each row, the
// sections with their pinned best match and "See more" links, and the category chips.
// Rows are built off the event loop (query run, load-more); sections and chips on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/search_result.h"
#include "ui/shared/view_records.h"
#include "utils/text.h"

namespace vemra::ui {

// Typed: a root query with text; Empty: a blank root query; Session: an engine session is open.
enum class QueryMode : std::uint8_t { Typed = 0, Empty = 1, Session = 2 };

// The fixed kind order of counting and chips.
inline constexpr std::string_view kKindOrder[] = {"application", "game",     "website", "calculator",
                                                  "control_panel", "settings", "document", "bookmark",
                                                  "window",      "command",  "other"};

struct PreparedResultRow {
  std::string id;
  std::string title;
  std::string subtitle;
  std::string icon_kind;
  std::string glyph;
  // Shown while the row has no icon image (none resolved yet, or none at all).
  std::string fallback_glyph;
  std::string badge;
  std::int32_t badge_width = 44;
  std::string detail_mode;
  std::string item_kind;
  std::string section_id;
  std::string see_more_filter;
  std::int32_t section_size = 0;
  std::int32_t headers_above = 0;
  bool favorite = false;
  bool is_best_match = false;
  bool demoted = false;
  bool best_match_candidate = true;
  bool operator==(const PreparedResultRow&) const = default;
};

struct ResultSectionEntry {
  std::string section_id;
  std::string see_more_filter;
  std::size_t row_index = 0;
  std::size_t section_size = 0;
  bool best_match = false;
  bool starts_section = false;
  bool operator==(const ResultSectionEntry&) const = default;
};

// The event loop's list: rows and their results (one each), the chosen kind and the answer's
// query generation.
struct ResultListState {
  std::vector<PreparedResultRow> rows;
  std::string category_filter = "all";
  SharedSearchResults results = std::make_shared<const std::vector<SearchResult>>();
  std::uint64_t generation = 0;
  QueryMode mode = QueryMode::Empty;
};

// What a row needs from outside the result: its primary launch entry and the shell's
// description of a program (both may be absent in tests).
struct RowSources {
  std::function<std::optional<LaunchEntry>(const SearchResult&)> primary_launch_entry;
  std::function<std::optional<std::string>(const Path&)> describe_app_identity;
};

ResultCategory effective_result_category(const SearchResult& result);
std::string_view result_kind(const SearchResult& result);
std::string_view category_kind(ResultCategory category);
// The built-in glyph of an icon, "" when it has none (exact names only).
std::string builtin_glyph_name(const std::optional<IconSpec>& icon);
// The window's glyph for a row without an icon image: "web" for web rows, else by category.
std::string fallback_glyph_name(const SearchResult& result);
// 44 for no badge, else 7 px a character plus 16, within 44..120.
std::int32_t badge_width_for(std::string_view badge);

PreparedResultRow build_result_row(const SearchResult& result, bool advanced, const std::optional<std::string>& badge,
                                   bool favorite, bool demoted, const RowSources& sources);

std::vector<std::pair<std::string, std::size_t>> count_results_by_kind(const ResultListState& state);
std::optional<std::size_t> find_best_match_row(const ResultListState& state);
std::vector<ResultSectionEntry> build_result_sections(const ResultListState& state);
std::vector<CategoryFilterChip> build_category_filters(const ResultListState& state);

}  // namespace vemra::ui
