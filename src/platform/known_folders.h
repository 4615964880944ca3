// The per-user folders the program keeps its files in.
#pragma once

#include <filesystem>
#include <optional>

namespace vemra::platform {

// Local application data: $XDG_DATA_HOME when absolute, else ~/.local/share (%LOCALAPPDATA% on
// Windows); nothing without a usable home folder.
std::optional<std::filesystem::path> local_app_data_dir();

// Roaming application data: $XDG_CONFIG_HOME when absolute, else ~/.config (%APPDATA% on Windows).
std::optional<std::filesystem::path> roaming_app_data_dir();

}  // namespace vemra::platform
