// The Win32 side of what discovery asks of Windows (platform/shell_discovery.h): file URLs,
// registry keys, GUIDs and item ID lists, for the walks and their tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include "platform/shell_discovery.h"

namespace vemra::platform::windows_desktop {

// The drive or UNC path a "file:" URL names; nothing for another text or a URL without a drive
// or host, or with a name that does not decode to UTF-8.
std::optional<std::string> windows_path_of_file_url(std::string_view text);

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

}  // namespace vemra::platform::windows_desktop
