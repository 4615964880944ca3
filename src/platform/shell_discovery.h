// What installed-items discovery asks of Windows itself: the canonical form of a Windows path (the
// key by which one program is recognised in every spelling), folder listings and shell links as
// the scanner reads them, the shell folder walks (Control Panel, AppsFolder), and the registry and
// device facts the Settings catalogue tests. Windows only (vemra_platform_windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::platform::windows_desktop {

// ---- platform layer -------------------------------------------------------------------------

// "shell:pidl64:..." unchanged; a "file:" URL turned into a drive or UNC path; short ("~")
// names made long; with VEMRA_RESOLVE_LINKS the final path of the file; then "/" as "\", empty
// and "." names dropped, ".." removing the name before it, a leading "\\" kept, and the whole
// text in Unicode lower case.
std::string windows_canonical_file_path(std::string_view path);

// One entry of a folder listing with its own attributes (a link or junction is not followed).
struct ListedEntry {
  std::filesystem::path path;
  bool folder = false;
  bool reparse_point = false;  // symbolic link, junction or any other reparse point
};

// The entries of a folder in the order the file system lists them, without "." and "..";
// nothing when the folder cannot be listed.
std::optional<std::vector<ListedEntry>> list_folder(const std::filesystem::path& folder);

struct ShellLinkFields {
  std::filesystem::path target;  // empty for a link to a shell item without a file path
  std::wstring arguments;
  std::filesystem::path working_directory;
  std::wstring description;
  std::filesystem::path icon_location;
  int icon_index = 0;
  bool operator==(const ShellLinkFields&) const = default;
};

// A link as discovery reads it: loaded read-only and resolved without any user interface, search
// or link tracking; its raw path (environment references as written); an empty icon location
// means none. Nothing when loading, resolving or reading the path, arguments or working folder
// fails, or the path is empty.
std::optional<ShellLinkFields> read_shell_link_resolved(const std::filesystem::path& file);

enum class RegistryHive : std::uint8_t { LocalMachine, CurrentUser, ClassesRoot };

// A text value (REG_SZ or REG_EXPAND_SZ, not expanded) of `subkey` below `hive`, without its
// trailing NULs; nothing for a missing key or value, another type or text that is not valid UTF-16.
std::optional<std::string> read_registry_string(RegistryHive hive, std::string_view subkey, std::string_view name);

// The battery flag of GetSystemPowerStatus; nothing when the query fails.
std::optional<std::uint8_t> battery_flag();

// One raw-input device as GetRawInputDeviceList and GetRawInputDeviceInfoW describe it.
struct RawInputDeviceFacts {
  bool hid = false;
  bool info_read = false;  // the device information could be had
  bool info_hid = false;
  std::uint16_t usage_page = 0;
  std::uint16_t usage = 0;
};
// Nothing when the list cannot be had.
std::optional<std::vector<RawInputDeviceFacts>> raw_input_devices();

// The wireless LAN interfaces WlanEnumInterfaces lists; nothing when the WLAN service cannot
// be asked.
std::optional<std::size_t> wlan_interface_count();

// One entry of a shell folder as the Control Panel walk reads it.
struct ShellFolderEntry {
  std::optional<std::string> title;         // normal display name
  std::optional<std::string> parsing_name;  // display name for parsing
  std::optional<std::string> canonical_name;  // System.ApplicationName of the item or its class
  std::optional<std::string> keywords;      // System.Keywords as one text, ";" between the words
  std::optional<std::string> pidl_path;     // absolute ID list of 3..65536 bytes as a pidl64 target
  std::optional<std::string> file_system_path;  // for items with the file-system attribute
  bool operator==(const ShellFolderEntry&) const = default;
};

// The folder that a known-folder GUID ("xxxxxxxx-xxxx-...", no braces) names; nothing when the
// text is no GUID or names no known folder.
std::optional<std::filesystem::path> known_folder_of_guid(std::string_view guid_text);

// One app list entry of an installed package, as the package manager reports it.
struct PackageAppEntry {
  std::optional<std::string> full_name;      // the package's
  std::optional<std::string> identity_name;  // the package's
  std::string app_user_model_id;             // not empty
  std::string display_name;                  // not blank, untrimmed
};

// The app list entries of the installed main and optional packages, in the package manager's
// order of packages and entries; an entry without display information, AUMID or display name,
// or with a blank one, is left out. Empty where the package manager cannot be had.
std::vector<PackageAppEntry> list_package_app_entries();

// Walks one shell folder ("shell:ControlPanelFolder", the tasks folder, "shell:AppsFolder") in its own
// single-threaded apartment; empty when it cannot be parsed, bound or enumerated. The failures
// go to `trace` as the Control Panel trace texts.
std::vector<ShellFolderEntry> walk_shell_folder(std::string_view folder,
                                                const std::function<void(std::string_view)>& trace = {});

}  // namespace vemra::platform::windows_desktop
