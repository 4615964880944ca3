// Repairs applied to every configuration that is read, so the rest of the system can rely on
// allowed values and ranges; also the small helpers that the settings window and the shortcut
// provider share with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <unordered_set>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/model/path.h"

namespace vemra {

std::vector<std::string> default_result_order();
std::string default_shortcut_mode();

// Every entry of `list`, then of `defaults`, trimmed and lower-cased; empty ones and repeats
// dropped (the first occurrence wins).
std::vector<std::string> merge_unique_with_defaults(const std::vector<std::string>& list,
                                                    const std::vector<std::string>& defaults);

// The trimmed text, or the default character alone when that is empty or holds white space.
std::string normalize_keyword(std::string_view text, char fallback);

// "#RRGGBB" (either case, blanks around allowed) as 0xRRGGBB.
std::optional<std::uint32_t> parse_hex_color(std::string_view text);

// The typed prefixes of the built-in shortcuts: the keyword and one blank.
std::string web_search_keyword_prefix(const ShortcutKeywords& keywords);
std::string command_keyword_prefix(const ShortcutKeywords& keywords);

// Built-in priority of a category plus its stored value clamped to -100..100.
std::int32_t legacy_category_priority(const std::map<std::string, std::int32_t>& stored,
                                      std::string_view category);

// Filter step for indexed folders: false for an empty path and for a repeat of a folder already
// seen (compared as this file system does: component by component, letter case included). A
// folder that is missing right now (an unplugged disk, an unmounted share) is reported on the
// error stream but kept, so that saving does not drop it from the file; the scanner skips it.
bool keep_accessible_index_folder(std::unordered_set<Path>& seen, const std::filesystem::path& path);

// Settings of the former file-search plugin, taken over when the file lacks the present keys.
struct LegacyFileSearch {
  std::optional<std::string> backend;
  std::optional<bool> enabled;
  std::optional<std::string> keyword;
};

// Every repair after reading: carries `legacy` over, drops the former plugin, then brings each
// value into its allowed set or range.
void normalize_config(Config& config, const LegacyFileSearch& legacy = {});

}  // namespace vemra
