#include "platform/app_description.h"

#include <mutex>
#include <unordered_map>

#include "platform/desktop_entry.h"
#include "utils/text.h"
#include "utils/native_path.h"
#include "platform/pe_version.h"
#include "platform/shell_launch.h"
#include "platform/version_info.h"

namespace vemra::platform {

namespace {

struct DescriptionCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::optional<std::string>> entries;
};

DescriptionCache& description_cache() {
  static DescriptionCache cache;
  return cache;
}

// The Comment of an entry, else its GenericName, in the user's language.
std::optional<std::string> describe_desktop_entry(const std::filesystem::path& file) {
  auto entry = DesktopEntry::load(file);
  if (!entry.ok()) return std::nullopt;
  const auto locale = current_messages_locale();
  for (const char* key : {"Comment", "GenericName"}) {
    if (auto text = entry->locale_string(kDesktopEntryGroup, key, locale)) {
      if (auto d = load_indirect_string(*text, std::nullopt)) return d;
    }
  }
  return std::nullopt;
}

std::optional<std::string> describe_uncached(const std::filesystem::path& path) {
  const auto text = path_text(path);
  if (auto app_id = apps_folder_app_id(text)) {
    const auto desktop_id = desktop_id_from_app_id(*app_id);
    if (!desktop_id) return std::nullopt;
    const auto file = find_desktop_entry(*desktop_id, application_dirs());
    return file ? describe_desktop_entry(*file) : std::nullopt;
  }
  if (path.extension() == ".desktop") return describe_desktop_entry(path);
  const auto block = read_file_version_info(path);
  if (!block) return std::nullopt;
  auto values = read_version_string(*block, "FileDescription", false);
  if (values.empty()) return std::nullopt;
  return values.front();
}

}  // namespace

std::optional<std::string> load_indirect_string(std::string_view text, std::optional<std::string_view> package_full_name,
                                                const IndirectStringResolver& resolver) {
  const auto trimmed = trim_view(text);
  if (trimmed.empty()) return std::nullopt;
  std::string source;
  if (trimmed.starts_with("@{")) {
    source = std::string(trimmed);
  } else if (trimmed.size() >= 12 && starts_with_ignore_ascii_case(trimmed, "ms-resource:")) {
    if (!package_full_name) return std::nullopt;
    source = "@{" + std::string(*package_full_name) + "?" + std::string(trimmed) + "}";
  } else {
    return std::string(trimmed);
  }
  if (!resolver) return std::nullopt;
  const auto resolved = resolver(source);
  if (!resolved) return std::nullopt;
  const auto out = trim_view(*resolved);
  if (out.empty() || starts_with_ignore_ascii_case(out, "ms-resource:")) return std::nullopt;
  return std::string(out);
}

std::optional<std::string> describe_app_identity(const std::filesystem::path& path) {
  const auto key = file_info_cache_key(path);
  auto& cache = description_cache();
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.entries.find(key); it != cache.entries.end()) return it->second;
  }
  auto description = describe_uncached(path);
  std::lock_guard lock(cache.mutex);
  // Keys of changed files never come back, so the cache is emptied rather than left to grow.
  if (cache.entries.size() >= kDescriptionCacheEntries) cache.entries.clear();
  cache.entries[key] = description;
  return description;
}

}  // namespace vemra::platform
