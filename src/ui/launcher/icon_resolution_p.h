// The 24-pixel icon of a search result through its fallbacks: its own IconSpec, rules by
// category, a web shortcut's site icon, then the shell icons of its targets. Cached in the
// shared IconLoader under one key per result; one resolution of a key at a time.
//
// A web shortcut's site icon is the one step that may wait on the network. Jobs that must answer
// at once resolve locally (what the caches hold; `site_pending` says a download could still
// change the answer); a later job downloads. A failed origin is not asked again for a while.
//
// Use: from a background job, resolve_result_icon_locally(loader, result, sources), and where
// waiting is fine, resolve_result_icon(loader, result, sources).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/search_result.h"
#include "ui/launcher/icon_cache.h"
#include "ui/launcher/result_rows.h"

namespace vemra::ui {

inline constexpr std::uint32_t kRowIconSize = 24;
inline constexpr const char* kSettingsShellTarget =
    "shell:AppsFolder\\windows.immersivecontrolpanel_cw5n1h2txyewy!microsoft.windows.immersivecontrolpanel";
inline constexpr const char* kControlPanelShellTarget = "shell:ControlPanelFolder";

// A site icon that could not be downloaded is not asked for again before this has passed.
inline constexpr std::chrono::minutes kFailedSiteIconRetry{10};

std::string result_icon_key(const SearchResult& result, const RowSources& sources);
// May download the site icon of a web shortcut.
SharedIconImage resolve_result_icon(const IconLoader& loader, const SearchResult& result,
                                    const RowSources& sources = {});

struct LocalResultIcon {
  SharedIconImage image;
  // The site icon is neither cached nor known to fail: only a download can tell. Such an answer
  // is not cached.
  bool site_pending = false;
};
// Never touches the network.
LocalResultIcon resolve_result_icon_locally(const IconLoader& loader, const SearchResult& result,
                                            const RowSources& sources = {});
// The origin whose site icon a web shortcut shows, none for other results.
std::optional<std::string> site_icon_origin(const SearchResult& result);
// Whether the origin's site icon still needs a download (not cached, no recent failure).
bool site_icon_pending(const IconLoader& loader, const std::string& origin);
std::optional<std::string> web_url_of(std::string_view text);
std::optional<IconImage> executable_on_path(std::string_view path);

}  // namespace vemra::ui
