#include "platform/known_folders.h"

#include <cstdlib>
#include <string_view>

namespace vemra::platform {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
std::optional<fs::path> user_folder(const wchar_t* windows_name, const char*, std::string_view) {
  // The wide form: a user name outside the ANSI code page must survive.
  const wchar_t* value = _wgetenv(windows_name);
  if (value == nullptr || *value == L'\0') return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}
#else
std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  fs::path path(value);
  // The base-directory rules ignore relative values.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<fs::path> user_folder(const wchar_t*, const char* xdg_name, std::string_view under_home) {
  if (auto set = absolute_env(xdg_name)) return set;
  if (auto home = absolute_env("HOME")) return *home / fs::path(under_home);
  return std::nullopt;
}
#endif

}  // namespace

std::optional<fs::path> local_app_data_dir() { return user_folder(L"LOCALAPPDATA", "XDG_DATA_HOME", ".local/share"); }

std::optional<fs::path> roaming_app_data_dir() { return user_folder(L"APPDATA", "XDG_CONFIG_HOME", ".config"); }

}  // namespace vemra::platform
