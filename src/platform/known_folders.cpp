#include "platform/known_folders.h"

#include <cstdlib>
#include <string>
#include <string_view>

#if defined(_WIN32)
#include "platform/windows/known_folders.h"
#else
#include "platform/desktop_shortcut.h"
#include "utils/bounded_read.h"
#endif

namespace vemra::platform {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
using UserFolder = windows::KnownFolder;
constexpr UserFolder kLocal = UserFolder::LocalAppData;
constexpr UserFolder kRoaming = UserFolder::RoamingAppData;
constexpr UserFolder kCache = UserFolder::LocalAppData;

std::optional<fs::path> user_folder(UserFolder folder) { return windows::known_folder_path(folder); }
#else
struct UserFolder {
  const char* xdg_name;
  std::string_view under_home;
};
constexpr UserFolder kLocal{"XDG_DATA_HOME", ".local/share"};
constexpr UserFolder kRoaming{"XDG_CONFIG_HOME", ".config"};
constexpr UserFolder kCache{"XDG_CACHE_HOME", ".cache"};

std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  fs::path path(value);
  // The base-directory rules ignore relative values.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<fs::path> user_folder(const UserFolder& folder) {
  if (auto set = absolute_env(folder.xdg_name)) return set;
  if (auto home = absolute_env("HOME")) return *home / fs::path(folder.under_home);
  return std::nullopt;
}
#endif

}  // namespace

std::optional<fs::path> local_app_data_dir() { return user_folder(kLocal); }

std::optional<fs::path> roaming_app_data_dir() { return user_folder(kRoaming); }

std::optional<fs::path> local_cache_dir() { return user_folder(kCache); }

std::optional<fs::path> downloads_dir() {
#if defined(_WIN32)
  return windows::known_folder_path(windows::KnownFolder::Downloads);
#else
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  if (const auto config = config_home()) {
    if (auto text = read_file_limited(*config / "user-dirs.dirs", 65536); text.ok()) {
      if (auto folder = parse_user_dirs(text.value(), "XDG_DOWNLOAD_DIR", home)) return folder;
    }
  }
  return fs::path(home) / "Downloads";
#endif
}

}  // namespace vemra::platform
