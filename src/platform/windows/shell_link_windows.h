// Shell links (".lnk") read and written through the shell's own link object (IShellLinkW with
// IPersistFile), and the desktop shortcut to the program.
#pragma once

#include <filesystem>
#include <optional>

#include "utils/result.h"

namespace vemra::platform::windows_desktop {

struct ShellLinkFields {
  std::filesystem::path target;  // empty for a link to a shell item without a file path
  std::wstring arguments;
  std::filesystem::path working_directory;
  std::wstring description;
  std::filesystem::path icon_location;
  int icon_index = 0;
  bool operator==(const ShellLinkFields&) const = default;
};

// Loads the link without resolving it (no search for a moved target, no user interface).
Result<ShellLinkFields> read_shell_link(const std::filesystem::path& file);

// Writes a link with the given fields; an empty field is not set.
Status write_shell_link(const std::filesystem::path& file, const ShellLinkFields& fields);

// The Desktop known folder, else %USERPROFILE%\Desktop; nothing when neither is known.
std::optional<std::filesystem::path> windows_desktop_folder();

}  // namespace vemra::platform::windows_desktop
