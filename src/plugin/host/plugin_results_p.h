// The one place where plugin records become the launcher's shared records: query items become
// search results, plugin detail views become panel views, plugin icons and image paths become
// something the launcher may show. Every plugin text is cut to a fixed number of characters
// (Unicode scalar values) and every list to a fixed number of entries; nothing here fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/detail.h"
#include "core/model/icon.h"
#include "core/model/search_result.h"
#include "plugin/manifest.h"
#include "plugin/plugin_detail.h"
#include "plugin/plugin_item.h"
#include "utils/utf8.h"

namespace vemra::plugin {

struct ScriptPlugin;

// Texts of detail views are cut to this many characters.
inline constexpr std::size_t kDetailTextChars = 65536;

// What conversion reads of the plugin that answered. `weight` and `trigger_words` are asked
// once per item, so a settings change made while a query runs shows in later items.
struct PluginResultSource {
  std::string plugin_id;
  std::filesystem::path dir;
  const PluginManifest* manifest = nullptr;
  std::function<std::int32_t()> weight;
  // The effective trigger words of one of the manifest's commands.
  std::function<std::vector<std::string>(const PluginCommand&)> trigger_words;
};

// The items of one query reply, in reply order, as at most `limit` results. `request_command`
// is the command the query was made for; an item's own `command_id` takes precedence.
std::vector<SearchResult> plugin_items_to_results(std::vector<PluginItem> items, const PluginResultSource& source,
                                                  std::string_view query,
                                                  const std::optional<std::string>& request_command,
                                                  std::uint64_t limit, std::string_view language);
// The same for a plugin of the host: its id, folder, manifest, current weight and trigger words.
std::vector<SearchResult> plugin_items_to_results(std::vector<PluginItem> items, const ScriptPlugin& plugin,
                                                  std::string_view query,
                                                  const std::optional<std::string>& request_command,
                                                  std::uint64_t limit, std::string_view language);

// The panel's view of a plugin view; refused images and links become error blocks in place.
DetailView convert_plugin_detail_view(const std::filesystem::path& plugin_dir, PluginDetailView view,
                                      std::string_view language);

// None when the icon may not be shown: a resource outside the plugin folder, a relative file
// path, a remote URL that is not an acceptable http(s) URL.
std::optional<IconSpec> resolve_plugin_icon(const std::filesystem::path& plugin_dir, IconRef icon);

// The plugin folder joined with a relative path that stays inside it: absolute, rooted and
// drive paths, ".." components and paths that a symbolic link leads out of the folder are
// refused. The file need not exist.
std::optional<std::filesystem::path> resolve_plugin_asset_path(const std::filesystem::path& plugin_dir,
                                                               std::string_view path);

// The first 65,536 characters of the text.
std::string truncate_plugin_text(std::string text);
// "accent", "primary", "secondary" or "tertiary"; every other text is "secondary".
std::string normalize_detail_color(std::string_view color);
// Appends the first 256 characters of the text unless its normalised form is empty or equals
// that of an entry already in the list; answers whether it appended.
bool add_unique_alias(std::vector<std::string>& list, std::string_view text);

}  // namespace vemra::plugin
