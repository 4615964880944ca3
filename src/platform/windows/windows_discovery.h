// What discovery asks of Windows itself: the canonical form of a Windows path (the key by which
// one program is recognised in every spelling), the Start-menu and Desktop folders, the shell
// links below a folder, and the registry texts of the Control Panel classes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include "platform/windows/shell_link_windows.h"

namespace vemra::platform::windows_desktop {

// "shell:pidl64:..." unchanged; a "file:" URL turned into a drive or UNC path; short ("~")
// names made long; with VEMRA_RESOLVE_LINKS the final path of the file; then "/" as "\", empty
// and "." names dropped, ".." removing the name before it, a leading "\\" kept, and the whole
// text in Unicode lower case.
std::string windows_canonical_file_path(std::string_view path);

// The drive or UNC path a "file:" URL names; nothing for another text or a URL without a drive
// or host, or with a name that does not decode to UTF-8.
std::optional<std::string> windows_path_of_file_url(std::string_view text);

// The user's and the common Start-menu "Programs" folders, those that are known.
std::vector<std::filesystem::path> start_menu_folders();
// The user's and the public Desktop, those that are known.
std::vector<std::filesystem::path> desktop_folders();

struct FoundShellLink {
  std::filesystem::path file;
  ShellLinkFields fields;
};

// Every readable ".lnk" file below the folder (any letter case), depth first in listing order;
// links to folders are not followed and unreadable entries are passed over.
std::vector<FoundShellLink> find_shell_links(const std::filesystem::path& folder);

// A text value (REG_SZ or REG_EXPAND_SZ, not expanded) without its trailing NULs; nothing for a
// missing value, another type or text that is not valid UTF-16.
std::optional<std::string> read_registry_string(HKEY key, const wchar_t* name);

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in either case, without braces.
std::optional<GUID> parse_guid_text(std::string_view text);

// The "System.ApplicationName" of the class that a Control Panel parsing name ends with
// ("...\0\::{GUID}"): read from HKEY_CLASSES_ROOT\CLSID\{GUID}; nothing when the name has no
// such ending or the value is blank.
std::optional<std::string> control_panel_class_name(std::string_view parsing_name);

// "shell:pidl64:" and the bytes of an item ID list in URL-safe base64 without padding.
std::string shell_id_list_target(const std::vector<std::uint8_t>& id_list);

// One entry of a shell folder as the Control Panel walk reads it.
struct ShellFolderEntry {
  std::optional<std::string> title;         // normal display name
  std::optional<std::string> parsing_name;  // display name for parsing
  std::optional<std::string> canonical_name;  // System.ApplicationName of the item or its class
  std::vector<std::string> keywords;        // System.Keywords split at ";", trimmed, repeats left out
  std::optional<std::string> pidl_path;     // absolute ID list of 3..65536 bytes as a pidl64 target
  bool operator==(const ShellFolderEntry&) const = default;
};

// Walks one shell folder ("shell:ControlPanelFolder", the tasks folder) in its own
// single-threaded apartment; empty when it cannot be parsed, bound or enumerated. The failures
// go to `trace` as the Control Panel trace texts.
std::vector<ShellFolderEntry> walk_shell_folder(std::string_view folder,
                                                const std::function<void(std::string_view)>& trace = {});

}  // namespace vemra::platform::windows_desktop
