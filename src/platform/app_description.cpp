/*
 * Finds a description for an application path and keeps the answer in one process-wide map.
 * describe_app_identity looks in the map first and on a miss runs describe_uncached, which tries
 * the apps-folder form, then a desktop entry file (outside Windows), then the file's version
 * information. Desktop entry texts pass through load_indirect_string, which trims them and
 * resolves resource references.
 */
#include "platform/app_description.h"

#include <mutex>
#include <unordered_map>

#include "platform/desktop_entry.h"
#include "utils/text.h"
#include "utils/native_path.h"
#include "platform/pe_version.h"
#include "platform/shell_launch.h"
#include "platform/version_info.h"
#if defined(_WIN32)
#include "platform/windows/store_apps_windows.h"
#endif

namespace vemra::platform {

namespace {

// The mutex guards entries; an entry without a value records that no description was found.
struct DescriptionCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::optional<std::string>> entries;
};

DescriptionCache& description_cache() {
  static DescriptionCache cache;
  return cache;
}

#if !defined(_WIN32)
// The Comment of an entry, else its GenericName, in the user's language.
std::optional<std::string> describe_desktop_entry(const std::filesystem::path& file) {
  auto entry = DesktopEntry::load(file);
  if (!entry.ok()) return std::nullopt;
  const auto locale = current_messages_locale();
  for (const char* key : {"Comment", "GenericName"}) {
    if (auto text = entry->locale_string(kDesktopEntryGroup, key, locale)) {
      // A blank Comment gives nothing here, so the loop goes on to GenericName.
      if (auto d = load_indirect_string(*text, std::nullopt)) return d;
    }
  }
  return std::nullopt;
}
#endif

std::optional<std::string> describe_uncached(const std::filesystem::path& path) {
  const auto text = path_text(path);
  if (auto app_id = apps_folder_app_id(text)) {
#if defined(_WIN32)
    return windows_desktop::describe_store_app(
        *app_id, [](std::string_view description, std::optional<std::string_view> package_full_name) {
          return load_indirect_string(description, package_full_name);
        });
#else
    const auto desktop_id = desktop_id_from_app_id(*app_id);
    if (!desktop_id) return std::nullopt;
    // The first application folder that has the entry decides, so one in the user's data folder
    // goes before the system's.
    const auto file = find_desktop_entry(*desktop_id, application_dirs());
    return file ? describe_desktop_entry(*file) : std::nullopt;
#endif
  }
#if !defined(_WIN32)
  if (path.extension() == ".desktop") return describe_desktop_entry(path);
#endif
  const auto block = read_file_version_info(path);
  if (!block) return std::nullopt;
  auto values = read_version_string(*block, "FileDescription", false);
  if (values.empty()) return std::nullopt;
  // Only the first value is used when there are several.
  return values.front();
}

}  // namespace

const IndirectStringResolver& system_indirect_string_resolver() {
#if defined(_WIN32)
  static const IndirectStringResolver resolver = windows_desktop::shell_indirect_string;
#else
  // An empty function tests false, which load_indirect_string takes as having no resolver.
  static const IndirectStringResolver resolver;
#endif
  return resolver;
}

std::optional<std::string> load_indirect_string(std::string_view text, std::optional<std::string_view> package_full_name,
                                                const IndirectStringResolver& resolver) {
  const auto trimmed = trim_view(text);
  if (trimmed.empty()) return std::nullopt;
  std::string source;
  if (trimmed.starts_with("@{")) {
    source = std::string(trimmed);
  } else if (trimmed.size() >= 12 && starts_with_ignore_ascii_case(trimmed, "ms-resource:")) {
    if (!package_full_name) return std::nullopt;
    // With package "P" and text "ms-resource:Name" the source becomes "@{P?ms-resource:Name}".
    source = "@{" + std::string(*package_full_name) + "?" + std::string(trimmed) + "}";
  } else {
    return std::string(trimmed);
  }
  const IndirectStringResolver& resolve = resolver ? resolver : system_indirect_string_resolver();
  if (!resolve) return std::nullopt;
  const auto resolved = resolve(source);
  if (!resolved) return std::nullopt;
  const auto out = trim_view(*resolved);
  if (out.empty() || starts_with_ignore_ascii_case(out, "ms-resource:")) return std::nullopt;
  return std::string(out);
}

std::optional<std::string> describe_app_identity(const std::filesystem::path& path) {
  // Taken once, before the file is read, so the lookup and the store use the same key even if the
  // file changes in between.
  const auto key = file_info_cache_key(path);
  auto& cache = description_cache();
  {
    // The lock is let go before describe_uncached, so slow file reading holds up no other caller.
    // Two threads that miss the same key both do the work, and the later one overwrites the entry.
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.entries.find(key); it != cache.entries.end()) return it->second;
  }
  auto description = describe_uncached(path);
  // Entries stay for the life of the process: a changed file gets a new key.
  std::lock_guard lock(cache.mutex);
  cache.entries[key] = description;
  return description;
}

}  // namespace vemra::platform
