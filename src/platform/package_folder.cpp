/*
 * Finds an application's install folder, on Windows through the store package lookup, elsewhere by
 * climbing from its desktop entry to the flatpak installation and descending to the deployed
 * application.
 */
#include "platform/package_folder.h"

#include <system_error>

#include "platform/desktop_entry.h"
#include "platform/shell_launch.h"
#if defined(_WIN32)
#include "platform/windows/store_apps_windows.h"
#endif

namespace vemra::platform {

#if defined(_WIN32)
std::optional<std::filesystem::path> package_install_path(std::string_view app_user_model_id) {
  return windows_desktop::store_package_install_path(app_user_model_id);
}
#else

std::optional<std::filesystem::path> package_install_path(std::string_view app_user_model_id,
                                                          const std::vector<std::filesystem::path>& dirs) {
  const auto desktop_id = desktop_id_from_app_id(app_user_model_id);
  if (!desktop_id) return std::nullopt;
  const auto entry = find_desktop_entry(*desktop_id, dirs);
  if (!entry) return std::nullopt;
  // <installation>/exports/share/applications/<id>.desktop
  const auto applications = entry->parent_path();
  const auto share = applications.parent_path();
  const auto exports = share.parent_path();
  // An entry in a plain folder such as /usr/share/applications fails here, as its third parent is
  // not "exports".
  if (applications.filename() != "applications" || share.filename() != "share" || exports.filename() != "exports")
    return std::nullopt;
  // Dropping the eight characters of ".desktop" turns org.foo.Bar.desktop into org.foo.Bar; an
  // entry below /var/lib/flatpak/exports then leads to
  // /var/lib/flatpak/app/org.foo.Bar/current/active.
  const auto app = desktop_id->substr(0, desktop_id->size() - 8);
  auto deployed = exports.parent_path() / "app" / app / "current" / "active";
  std::error_code ec;
  // With the error code, a missing or unreadable folder answers false instead of throwing.
  if (!std::filesystem::is_directory(deployed, ec)) return std::nullopt;
  return deployed;
}

std::optional<std::filesystem::path> package_install_path(std::string_view app_user_model_id) {
  return package_install_path(app_user_model_id, application_dirs());
}
#endif

}  // namespace vemra::platform
