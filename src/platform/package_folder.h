// The install folder of the package that owns an application. On Windows the Windows Runtime's
// package of the application user model ID; on freedesktop systems the packages are flatpak
// applications, whose desktop entries are exported beside the installation.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vemra::platform {

// Windows: the package's InstalledLocation path (nothing when it is blank or the Windows Runtime
// cannot say). Elsewhere, for "org.foo.Bar!App": the deployed folder
// "<installation>/app/org.foo.Bar/current/active" of the flatpak installation whose exported
// entry is found first in the application folders; nothing for an application no package owns.
std::optional<std::filesystem::path> package_install_path(std::string_view app_user_model_id);
#if !defined(_WIN32)
std::optional<std::filesystem::path> package_install_path(std::string_view app_user_model_id,
                                                          const std::vector<std::filesystem::path>& application_dirs);
#endif

}  // namespace vemra::platform
