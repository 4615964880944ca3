// The per-user folders the program keeps its files in.
#pragma once

#include <filesystem>
#include <optional>

namespace vemra::platform {

// Local application data: $XDG_DATA_HOME when absolute, else ~/.local/share
// (FOLDERID_LocalAppData on Windows); nothing without a usable home folder.
std::optional<std::filesystem::path> local_app_data_dir();

// Roaming application data: $XDG_CONFIG_HOME when absolute, else ~/.config
// (FOLDERID_RoamingAppData on Windows).
std::optional<std::filesystem::path> roaming_app_data_dir();

// Local data that can be rebuilt, such as the index cache: $XDG_CACHE_HOME when absolute, else
// ~/.cache (FOLDERID_LocalAppData on Windows).
std::optional<std::filesystem::path> local_cache_dir();

// The user's Downloads folder: FOLDERID_Downloads on Windows; elsewhere XDG_DOWNLOAD_DIR of
// user-dirs.dirs, else ~/Downloads. Nothing without a usable home folder.
std::optional<std::filesystem::path> downloads_dir();

}  // namespace vemra::platform
