// The platform differences of the tests in one place: how the per-user folders are pointed into
// a test's temporary folder (Linux: the XDG variables; Windows: the known folders) and which
// path has no UTF-8 form there.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/temp_dir.h"

#if defined(_WIN32)
#include "platform/windows/known_folders.h"
#endif

namespace vemra::test {

// A path that cannot be stored as text: a byte that is not UTF-8 on Linux, an unpaired
// surrogate in the UTF-16 form on Windows.
inline std::filesystem::path path_without_utf8_form() {
#if defined(_WIN32)
  return std::filesystem::path(std::wstring(L"C:\\media\\") + static_cast<wchar_t>(0xD800));
#else
  return std::filesystem::path("/media/\xff");
#endif
}

// Points the roaming and the local application-data folders below `root` ("roaming", "local")
// and leaves portable mode off, for the object's lifetime.
class PrivateUserFolders {
 public:
  explicit PrivateUserFolders(const std::filesystem::path& root) : root_(root) {
#if defined(_WIN32)
    roaming_ = std::make_unique<windows::ScopedKnownFolder>(windows::KnownFolder::RoamingAppData, roaming());
    local_ = std::make_unique<windows::ScopedKnownFolder>(windows::KnownFolder::LocalAppData, local());
#else
    home_ = std::make_unique<ScopedEnv>("HOME", (root / "home").c_str());
    roaming_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", roaming().c_str());
    local_ = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", local().c_str());
#endif
  }

  // The roaming application data: $XDG_CONFIG_HOME, FOLDERID_RoamingAppData.
  std::filesystem::path roaming() const { return root_ / "roaming"; }
  // The local application data for the cache: $XDG_CACHE_HOME, FOLDERID_LocalAppData.
  std::filesystem::path local() const { return root_ / "local"; }

  // Points the roaming folder somewhere else, or (nothing) makes its lookup fail.
  void move_roaming(const std::optional<std::filesystem::path>& path) {
    roaming_.reset();
#if defined(_WIN32)
    roaming_ = std::make_unique<windows::ScopedKnownFolder>(windows::KnownFolder::RoamingAppData, path);
#else
    if (path) {
      roaming_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", path->c_str());
    } else {
      roaming_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", nullptr);
      home_.reset();  // the old value comes back first, so that the new one is what stays
      home_ = std::make_unique<ScopedEnv>("HOME", nullptr);
    }
#endif
  }

 private:
  std::filesystem::path root_;
  ScopedEnv portable_{"VEMRA_PORTABLE_DIR", nullptr};
#if defined(_WIN32)
  std::unique_ptr<windows::ScopedKnownFolder> roaming_, local_;
#else
  std::unique_ptr<ScopedEnv> home_, roaming_, local_;
#endif
};

}  // namespace vemra::test
