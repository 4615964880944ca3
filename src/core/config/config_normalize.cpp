/*
 * Rewrites a configuration in place until its values lie in the allowed sets and ranges. The pass
 * starts by copying former file-search settings over the present ones, so that they go through the
 * same checks, then repairs the single settings, and finally the keywords, orders, shortcuts,
 * plugins and index lists. Stored category priorities and plugin weights are turned into explicit
 * orders before they are cleared, so those steps cannot change places. An unusable value is
 * replaced by a default or dropped without failing the read; only the folder check writes to the
 * error stream.
 */
#include "core/config/config_normalize.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <set>
#include <system_error>
#include <utility>

#include "utils/text.h"

namespace vemra {
namespace {


// The renderer has to equal one of these names exactly, since it is neither trimmed nor
// lower-cased before the lookup.
constexpr std::array<const char*, 5> kRendererNames = {
    kRendererDefault, kRendererGpu, kRendererSkia, kRendererSkiaOpenGl, kRendererSoftware};

std::uint32_t clamp_u32(std::uint32_t value, std::uint32_t low, std::uint32_t high) {
  return std::min(std::max(value, low), high);
}

bool is_one_of(const std::string& value, std::initializer_list<std::string_view> allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Leaves one of three forms: empty, "system", or "#rrggbb" in lower case. " #FFAA00 " becomes
// "#ffaa00", and text that is no colour becomes empty.
std::string normalize_accent_color(std::string_view stored) {
  const std::string text = trim(stored);
  if (text.empty()) return text;
  if (equals_ignore_ascii_case(text, "system")) return "system";
  const auto color = parse_hex_color(text);
  if (!color) return {};
  // Holds '#', six digits and the terminating NUL. parse_hex_color yields at most 0xFFFFFF, so the
  // text cannot be longer.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%06x", static_cast<unsigned>(*color));
  return buffer;
}

void normalize_shortcut_keywords(ShortcutKeywords& keywords) {
  const ShortcutKeywords defaults = default_shortcut_keywords();
  keywords.web_search = normalize_keyword(keywords.web_search, defaults.web_search[0]);
  keywords.command = normalize_keyword(keywords.command, defaults.command[0]);
  // Two keywords that differ only in ASCII case would claim the same input, so both go back to
  // their defaults, including the one that was valid by itself.
  if (equals_ignore_ascii_case(keywords.web_search, keywords.command)) keywords = defaults;
}

// Stored priorities, when there are any, replace the stored order altogether. The result then
// holds each known category once: merging appends the missing ones at the end, and unknown keys
// are removed. Merging lower-cases its input, so the default keys must be lower case to survive
// the comparison.
void normalize_result_order(Config& config) {
  if (!config.result_priorities.empty()) {
    std::vector<std::string> order = default_result_order();
    // Stable, so categories of equal priority stay in default order. A stored 50 for "website"
    // gives -10 + 50 = 40, which puts it ahead of an unadjusted "calculator" at 35.
    std::stable_sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
      return legacy_category_priority(config.result_priorities, a) >
             legacy_category_priority(config.result_priorities, b);
    });
    config.result_order = std::move(order);
  }
  const std::vector<std::string> known = default_result_order();
  std::vector<std::string> merged = merge_unique_with_defaults(config.result_order, known);
  std::erase_if(merged, [&](const std::string& key) {
    return std::find(known.begin(), known.end(), key) == known.end();
  });
  config.result_order = std::move(merged);
}

// Derives an order from the weights only when no order is stored and at least one weight is not
// zero. It must run before normalize_plugins, which resets the weights.
void normalize_plugin_order(Config& config) {
  const bool any_weight = std::any_of(config.plugins.begin(), config.plugins.end(),
                                      [](const auto& entry) { return entry.second.weight != 0; });
  if (config.plugin_order.empty() && any_weight) {
    std::vector<std::pair<std::string, std::int32_t>> weighted;
    for (const auto& [id, plugin] : config.plugins) weighted.emplace_back(id, plugin.weight);
    // Highest weight first, equal weights by ascending id: b=5, a=0, c=0, d=-2 gives b, a, c, d.
    // Plugins of weight zero are listed too.
    std::sort(weighted.begin(), weighted.end(), [](const auto& a, const auto& b) {
      if (a.second != b.second) return a.second > b.second;
      return a.first < b.first;
    });
    for (auto& entry : weighted) config.plugin_order.push_back(std::move(entry.first));
  }
  config.plugin_order = merge_unique_with_defaults(config.plugin_order, {});
}

// Expects fields already trimmed and a lower-cased type. A type other than the three named here is
// refused, and a "url" shortcut needs the {query} placeholder in its template.
bool shortcut_is_usable(const ShortcutConfig& s) {
  if (s.name.empty() || s.prefix.empty()) return false;
  if (s.type == "application" || s.type == "command") return !s.target.empty();
  if (s.type == "url") return s.url_template.find("{query}") != std::string::npos;
  return false;
}

void normalize_shortcuts(std::vector<ShortcutConfig>& shortcuts) {
  std::vector<ShortcutConfig> kept;
  std::set<std::string> prefixes;
  for (ShortcutConfig& s : shortcuts) {
    s.name = trim(s.name);
    s.prefix = trim(s.prefix);
    // The prefix was trimmed just above, so repeated passes still leave exactly one blank: "g" and
    // "g " both become "g ". An empty prefix stays empty, which lets shortcut_is_usable refuse it.
    if (!s.prefix.empty()) s.prefix += ' ';
    s.placeholder = trim(s.placeholder);
    s.type = ascii_lower(trim(s.type));
    if (s.type.empty()) s.type = "url";
    s.mode = ascii_lower(trim(s.mode));
    if (!is_one_of(s.mode, {"panel", "search", "execute"})) s.mode = default_shortcut_mode();
    s.url_template = trim(s.url_template);
    s.target = trim(s.target);
    s.arguments = trim(s.arguments);
    s.description = trim(s.description);
    if (!shortcut_is_usable(s)) continue;
    // Checked after usability, so a broken shortcut does not reserve its prefix. The first usable
    // one wins, and letter case counts: "G " and "g " can both stay.
    if (!prefixes.insert(s.prefix).second) continue;
    kept.push_back(std::move(s));
  }
  shortcuts = std::move(kept);
}

void normalize_plugins(std::map<std::string, PluginConfig>& plugins) {
  std::map<std::string, PluginConfig> rebuilt;
  // Ascending stored ids: of ids that fold together, the last in byte order wins.
  for (auto& [stored_id, plugin] : plugins) {
    std::string id = ascii_lower(trim(stored_id));
    if (id.empty()) continue;
    // The order has already been taken from the weights by normalize_plugin_order, so they are
    // spent here.
    plugin.weight = 0;
    rebuilt.insert_or_assign(std::move(id), std::move(plugin));
  }
  plugins = std::move(rebuilt);
}

// `seen` lives for one call, so repeats are detected within this list only, and the first
// occurrence keeps its position.
void normalize_indexed_directories(std::vector<std::filesystem::path>& folders) {
  std::unordered_set<Path> seen;
  std::vector<std::filesystem::path> kept;
  for (auto& folder : folders) {
    if (keep_accessible_index_folder(seen, folder)) kept.push_back(std::move(folder));
  }
  folders = std::move(kept);
}

void normalize_indexed_extensions(std::vector<std::string>& extensions) {
  std::vector<std::string> cleaned;
  for (const std::string& entry : extensions) {
    std::string text = trim(entry);
    // Text made only of dots gives npos here, which erases everything, and the entry is then
    // dropped. "..TXT" ends as "txt", while inner dots stay, as in "tar.gz".
    text.erase(0, text.find_first_not_of('.'));
    text = ascii_lower(text);
    if (!text.empty()) cleaned.push_back(std::move(text));
  }
  std::sort(cleaned.begin(), cleaned.end());
  // std::unique removes adjacent repeats only, hence the sort before it. The stored sequence of
  // the extensions is therefore not kept.
  cleaned.erase(std::unique(cleaned.begin(), cleaned.end()), cleaned.end());
  extensions = std::move(cleaned);
}

}  // namespace

std::vector<std::string> default_result_order() { return Config{}.result_order; }

std::string default_shortcut_mode() { return "execute"; }

std::vector<std::string> merge_unique_with_defaults(const std::vector<std::string>& list,
                                                    const std::vector<std::string>& defaults) {
  std::vector<std::string> merged;
  std::set<std::string> taken;
  const auto take = [&](const std::string& entry) {
    std::string key = ascii_lower(trim(entry));
    // The set stores its own copy of the key, which leaves `key` free to be moved into the result.
    // {"Game", " game "} yields a single "game".
    if (key.empty() || !taken.insert(key).second) return;
    merged.push_back(std::move(key));
  };
  for (const auto& entry : list) take(entry);
  for (const auto& entry : defaults) take(entry);
  return merged;
}

std::string normalize_keyword(std::string_view text, char fallback) {
  std::string keyword = trim(text);
  if (keyword.empty() || contains_white_space(keyword)) return std::string(1, fallback);
  return keyword;
}

std::optional<std::uint32_t> parse_hex_color(std::string_view text) {
  const std::string trimmed = trim(text);
  // Exactly '#' and six digits, so short forms such as "#abc" are refused.
  if (trimmed.size() != 7 || trimmed[0] != '#') return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 1; i < trimmed.size(); ++i) {
    const int digit = hex_digit_value(trimmed[i]);
    if (digit < 0) return std::nullopt;
    // Each digit shifts the earlier ones up by four bits: "#1a2b3c" goes 0x1, 0x1a, 0x1a2 and so
    // on to 0x1a2b3c.
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::string web_search_keyword_prefix(const ShortcutKeywords& keywords) {
  return trim(keywords.web_search) + ' ';
}

std::string command_keyword_prefix(const ShortcutKeywords& keywords) {
  return trim(keywords.command) + ' ';
}

// A category missing from the built-in table starts at 0. The clamp covers the stored part, not
// the sum: "document" with a stored 500 gives 5 + 100 = 105.
std::int32_t legacy_category_priority(const std::map<std::string, std::int32_t>& stored,
                                      std::string_view category) {
  static const std::map<std::string_view, std::int32_t> kBuiltIn = {
      {"calculator", 35}, {"application", 30}, {"control_panel", 20}, {"settings", 19},
      {"game", 15},       {"document", 5},     {"website", -10}};
  const auto builtin = kBuiltIn.find(category);
  std::int32_t priority = builtin == kBuiltIn.end() ? 0 : builtin->second;
  const auto it = stored.find(std::string(category));
  if (it != stored.end()) priority += std::clamp(it->second, -100, 100);
  return priority;
}

bool keep_accessible_index_folder(std::unordered_set<Path>& seen, const std::filesystem::path& path) {
  if (path.empty()) {
    std::cerr << "ignoring custom index directory that is not accessible: \n";
    return false;
  }
  std::error_code ec;
  // The error_code overload does not throw; a failed query returns false and is reported like a
  // path that is no directory.
  if (!std::filesystem::is_directory(path, ec)) {
    std::cerr << "ignoring custom index directory that is not accessible: " << native_path_text(path)
              << '\n';
  }
  return seen.insert(Path(path)).second;
}

void normalize_config(Config& config, const LegacyFileSearch& legacy) {
  // An optional that holds a value overrides the present setting, even with false or empty text.
  // The backend and keyword taken over here are checked further down.
  if (legacy.backend) config.file_search_backend = *legacy.backend;
  if (legacy.enabled) config.file_search_enabled = *legacy.enabled;
  if (legacy.keyword) config.file_search_keyword = *legacy.keyword;
  // The former file-search plugin's settings now live in the file-search keys.
  config.plugins.erase("everything");
  std::erase(config.plugin_order, "everything");

  config.hotkey = trim(config.hotkey);
  if (config.hotkey.empty()) config.hotkey = "Ctrl+Ctrl";
  if (std::find(kRendererNames.begin(), kRendererNames.end(), config.renderer) ==
      kRendererNames.end()) {
    config.renderer = kRendererDefault;
  }
  config.window_width = clamp_u32(config.window_width, 420, 1200);
  // Only a lower bound applies to the height, unlike the width.
  config.window_height = std::max<std::uint32_t>(config.window_height, 350);
  config.list_item_height = clamp_u32(config.list_item_height, 36, 96);
  config.font_family = trim(config.font_family);
  config.font_size = clamp_u32(config.font_size, 11, 20);
  // Theme and language are compared as stored, so "Dark" falls back to "system". The backend below
  // is trimmed and lower-cased first.
  if (!is_one_of(config.theme, {"system", "light", "dark"})) config.theme = "system";
  if (!is_one_of(config.language, {"system", "en", "zh-CN"})) config.language = "system";
  config.accent_color = normalize_accent_color(config.accent_color);
  config.file_search_backend = ascii_lower(trim(config.file_search_backend));
  if (!is_one_of(config.file_search_backend, {"windows-index", "everything"})) {
    config.file_search_backend = "auto";
  }
  config.file_search_keyword = normalize_keyword(config.file_search_keyword, 'e');
  normalize_shortcut_keywords(config.shortcut_keywords);
  normalize_result_order(config);
  normalize_plugin_order(config);
  // Cleared once the order has absorbed them; otherwise a later pass would rebuild the order from
  // them and discard changes made since.
  config.result_priorities.clear();
  normalize_shortcuts(config.shortcuts);
  normalize_plugins(config.plugins);
  normalize_indexed_directories(config.providers.indexed_directories);
  normalize_indexed_extensions(config.providers.indexed_extensions);
}

}  // namespace vemra
