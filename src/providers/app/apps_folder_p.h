// The installed applications: the desktop entries of the application folders, by desktop file
// ID (first found wins), as the apps-folder records, and the flatpak exports among them once
// more as package records.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/search_result.h"

namespace vemra::discovery {

struct AppsFolderEntry {
  std::string identity;
  std::string title;
  std::vector<std::string> aliases;
  Path launch_target;
  std::optional<Path> executable;
  std::optional<std::string> description;
  std::optional<std::string> app_user_model_id;
  std::optional<std::string> package_family_name;
  std::optional<PackageMetadata> package_metadata;
  std::string source_name;
  std::vector<std::string> keywords;  // GenericName and Keywords of the entry
};

AppsFolderEntry aumid_app_entry(std::string_view aumid, std::string title, std::string source_name,
                                std::optional<PackageMetadata> package, std::optional<std::string> description);
void add_or_merge_app_entry(std::vector<AppsFolderEntry>& list, AppsFolderEntry entry);
std::vector<SearchResult> apps_folder_item_record(std::vector<AppsFolderEntry> entries);

// The folder a known-folder GUID text (no braces) names; none when it names none.
using KnownFolderResolver = std::function<std::optional<std::filesystem::path>(std::string_view guid_text)>;

// The install folder of the package that owns an AUMID; none when no package does.
using PackageFolderResolver = std::function<std::optional<std::filesystem::path>(std::string_view aumid)>;

// One item of the shell's AppsFolder as its entry: `name` is the parsing name without the
// "shell:AppsFolder\" prefix; an AUMID (with the executable stem its package manifest names as
// an alias), a web link, a program (by its file-system path or a known folder followed by the
// rest of the name) or another shell item.
AppsFolderEntry classify_apps_folder_item(std::string_view name, std::string title,
                                          const std::optional<std::filesystem::path>& file_system_path,
                                          const KnownFolderResolver& known_folder,
                                          const PackageFolderResolver& package_folder = {});

#if !defined(_WIN32)
// Whether a desktop entry is shown in the current desktop (XDG_CURRENT_DESKTOP): Hidden,
// NoDisplay, OnlyShowIn, NotShowIn and TryExec.
bool desktop_entry_shown(const std::string& hidden, const std::string& no_display,
                         const std::vector<std::string>& only_show_in, const std::vector<std::string>& not_show_in,
                         const std::optional<std::string>& try_exec);

// Both passes over platform::application_dirs(); `locale` picks Name and Comment.
std::vector<SearchResult> enumerate_apps_folder(const std::vector<std::filesystem::path>& dirs,
                                                const std::string& locale);
#endif
std::vector<SearchResult> enumerate_apps_folder(const std::string& locale);

}  // namespace vemra::discovery
