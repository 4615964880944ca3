// Store applications through the Windows Runtime: the description and the install folder of the
// package that owns an application user model ID, and indirect resource strings.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell_discovery.h"

namespace vemra::platform::windows_desktop {

// SHLoadIndirectString of the text ("@{...}" or "@file,-id"); nothing when it fails or gives no
// text.
std::optional<std::string> shell_indirect_string(std::string_view source);

// Turns a description text, given the owning package's full name when known, into the text
// shown (resolving resource references); nothing when it gives none.
using DescriptionResolver =
    std::function<std::optional<std::string>(std::string_view text, std::optional<std::string_view> package_full_name)>;

// The application's display description, else its package's, else that of the first app list
// entry with this ID among the installed main and optional packages; each through `resolve`.
// Nothing where the Windows Runtime has none.
std::optional<std::string> describe_store_app(std::string_view app_user_model_id, const DescriptionResolver& resolve);

// The InstalledLocation path of the package that owns the application.
std::optional<std::filesystem::path> store_package_install_path(std::string_view app_user_model_id);

}  // namespace vemra::platform::windows_desktop
