// Shell links (".lnk") read and written through the shell's own link object (IShellLinkW with
// IPersistFile), and the desktop shortcut to the program.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/shell_discovery.h"
#include "utils/result.h"

namespace vemra::platform::windows_desktop {

// Loads the link without resolving it (no search for a moved target, no user interface).
Result<ShellLinkFields> read_shell_link(const std::filesystem::path& file);

// Writes a link with the given fields; an empty field is not set.
Status write_shell_link(const std::filesystem::path& file, const ShellLinkFields& fields);

// The Desktop known folder, else %USERPROFILE%\Desktop; nothing when neither is known.
std::optional<std::filesystem::path> windows_desktop_folder();

}  // namespace vemra::platform::windows_desktop
