// The entries of a result's context menu: ids, order, conditions, texts and widths. Pure apart
// from one existence test of the launch target.
//
// Use: build_context_menu_entries(result, advanced, is_favorite, favorite_allowed, rules) gives
// the rows of context_menu_entries; the menu's width is max(180, widest context_menu_width).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/search_result.h"
#include "ui/shared/view_records.h"

namespace vemra::ui {

inline constexpr std::int32_t kContextMenuMinWidth = 180;

using SecondaryEntries =
    std::function<std::vector<std::pair<std::size_t, LaunchEntry>>(const SearchResult&, bool include_advanced)>;
using LaunchEntryLabel = std::function<std::string(const LaunchEntry&)>;

std::vector<ContextMenuEntryData> build_context_menu_entries(const SearchResult& result, bool include_advanced,
                                                             bool is_favorite, bool favorite_allowed,
                                                             const SecondaryEntries& secondary = {},
                                                             const LaunchEntryLabel& label = {});
std::int32_t context_menu_width(std::string_view language, const ContextMenuEntryData& entry);
std::uint32_t estimate_text_width(std::string_view text, std::uint32_t font_size);
std::int32_t context_menu_max_width(std::string_view language, const std::vector<ContextMenuEntryData>& entries);

// The launch target is a Windows or POSIX absolute path.
bool is_absolute_target(std::string_view target);

}  // namespace vemra::ui
