/*
 * Turns the entries of a shell folder walk into Control Panel items or tasks, and answers the
 * registry and device questions by passing them to the platform layer. The conversions keep the
 * difference between a fact that could not be read and one that is empty or zero, so a missing
 * value stays nullopt all the way to the caller.
 */
#include "providers/app/control_panel_windows_p.h"

#include <utility>

#include "platform/shell_discovery.h"
#include "utils/text.h"
#include "utils/unicode.h"

namespace vemra::discovery {

namespace wd = platform::windows_desktop;
namespace ws = windows_settings;

std::vector<ControlPanelItem> WindowsControlPanelPlatform::enumerate_control_panel(std::string_view folder, bool tasks) {
  const std::string_view prefix = tasks ? kControlPanelTaskPrefix : kControlPanelItemPrefix;
  std::vector<ControlPanelItem> items;
  // The entries are taken by non-const reference so that the title can be moved out of them; the
  // title is not read from the entry after that.
  for (wd::ShellFolderEntry& entry : wd::walk_shell_folder(folder, ws::control_panel_trace)) {
    if (!entry.title || !entry.parsing_name || is_blank(*entry.title) || is_blank(*entry.parsing_name)) continue;
    // A task is started through its item ID list; without one it cannot be started.
    if (tasks && !entry.pidl_path) continue;
    ControlPanelItem item;
    item.id = std::string(prefix) + ":" + unicode_lower(*entry.parsing_name);
    item.title = std::move(*entry.title);
    if (entry.canonical_name) item.canonical_names = {*entry.canonical_name};
    if (entry.keywords) item.keywords = split_control_panel_keywords(*entry.keywords);
    // An item opens by its parsing name. The check above guarantees that a task has a pidl_path to
    // dereference here.
    item.launch_path = tasks ? Path(*entry.pidl_path) : Path(*entry.parsing_name);
    // The icon prefers the item ID list for both kinds and falls back to the parsing name, which
    // an item may need.
    item.icon_path = Path(entry.pidl_path.value_or(*entry.parsing_name));
    if (tasks) item.parent_canonical_name = entry.canonical_name;
    ws::control_panel_trace(control_panel_item_trace(item));
    items.push_back(std::move(item));
  }
  sort_control_panel_items(items);
  return items;
}

std::optional<std::string> WindowsControlPanelPlatform::registry_string(ws::RegistryRoot root, std::string_view subkey,
                                                                        std::string_view value_name) {
  // Any root other than the two tested below reads from LocalMachine.
  wd::RegistryHive hive = wd::RegistryHive::LocalMachine;
  if (root == ws::RegistryRoot::CurrentUser) hive = wd::RegistryHive::CurrentUser;
  if (root == ws::RegistryRoot::ClassesRoot) hive = wd::RegistryHive::ClassesRoot;
  return wd::read_registry_string(hive, subkey, value_name);
}

std::optional<std::uint8_t> WindowsControlPanelPlatform::battery_flag() { return wd::battery_flag(); }

std::optional<std::vector<ws::RawInputDevice>> WindowsControlPanelPlatform::raw_input_devices() {
  auto devices = wd::raw_input_devices();
  // A failed query stays nullopt, while a machine without devices gives an empty list.
  if (!devices) return std::nullopt;
  std::vector<ws::RawInputDevice> out;
  for (const wd::RawInputDeviceFacts& facts : *devices) {
    ws::RawInputDevice device;
    device.hid = facts.hid;
    // When the device's info could not be read, info stays unset instead of holding zeros that
    // would pass for a real usage page.
    if (facts.info_read) device.info = ws::RawInputDevice::Info{facts.info_hid, facts.usage_page, facts.usage};
    out.push_back(device);
  }
  return out;
}

std::optional<std::size_t> WindowsControlPanelPlatform::wlan_interface_count() { return wd::wlan_interface_count(); }

std::vector<SearchResult> scan_control_panel_source() {
  WindowsControlPanelPlatform platform;
  return scan_control_panel_source(platform, windows_settings::load_windows_settings_data());
}

}  // namespace vemra::discovery
