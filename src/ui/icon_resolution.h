// The 24-pixel icon of a search result through its fallbacks: its own IconSpec, rules by
// category, a web shortcut's site icon, then the shell icons of its targets. Cached in the
// shared IconLoader under one key per result; one resolution of a key at a time.
//
// Use: from a background job, resolve_result_icon(loader, result, sources).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model/search_result.h"
#include "ui/icon_cache.h"
#include "ui/result_rows.h"

namespace vemra::ui {

inline constexpr std::uint32_t kRowIconSize = 24;
inline constexpr const char* kSettingsShellTarget =
    "shell:AppsFolder\\windows.immersivecontrolpanel_cw5n1h2txyewy!microsoft.windows.immersivecontrolpanel";
inline constexpr const char* kControlPanelShellTarget = "shell:ControlPanelFolder";

std::string result_icon_key(const SearchResult& result, const RowSources& sources);
SharedIconImage resolve_result_icon(const IconLoader& loader, const SearchResult& result,
                                    const RowSources& sources = {});
std::optional<std::string> web_url_of(std::string_view text);
std::optional<IconImage> executable_on_path(std::string_view path);

}  // namespace vemra::ui
