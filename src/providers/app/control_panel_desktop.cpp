/*
 * Builds the Control Panel list from .desktop files. The folders are walked in precedence order,
 * the first file found for a desktop file ID is kept, and each kept file is loaded and tested as a
 * settings panel for the running desktop. One call then yields either items, one per panel, or
 * tasks, one per desktop action whose Exec line expands to a command. A task carries its panel's
 * canonical name, the desktop file ID without the suffix, and that is its link to the parent item.
 */
#include "providers/app/control_panel_desktop.h"

#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <set>
#include <system_error>

#include "platform/desktop_entry.h"
#include "platform/desktop_exec.h"
#include "platform/launch_arguments.h"
#include "utils/text.h"
#include "utils/native_path.h"
#include "utils/unicode.h"

namespace vemra::discovery {

namespace fs = std::filesystem;
using platform::DesktopEntry;
using platform::kDesktopEntryGroup;

namespace {

struct FoundEntry {
  std::string desktop_id;
  fs::path path;
};

// Every desktop file ID once, from the folder that takes precedence for it.
std::vector<FoundEntry> find_desktop_entries(const std::vector<fs::path>& dirs) {
  std::vector<FoundEntry> found;
  std::set<std::string> seen;
  for (const fs::path& dir : dirs) {
    std::error_code ec;
    std::vector<fs::path> files;
    // A folder that is missing or cannot be opened sets ec, so the loop body does not run and the
    // next folder follows. An error midway ends the walk of this folder but keeps the files
    // already collected.
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      // A separate error code, because ec also steers the loop: a single entry whose type cannot
      // be read would otherwise end the walk.
      std::error_code type_ec;
      if (it->is_regular_file(type_ec) && it->path().extension() == ".desktop") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());  // the listing order of a folder is arbitrary
    for (const fs::path& file : files) {
      auto id = platform::desktop_file_id(dir, file);
      // The first insert of an ID wins, before the file is parsed. An entry with Hidden=true in an
      // earlier folder therefore removes the entry of the same ID in a later one.
      if (!id || !seen.insert(*id).second) continue;
      found.push_back({std::move(*id), file});
    }
  }
  return found;
}

// Splits the variable at colons and drops empty parts: "A::B" gives "A" and "B". When it is unset
// the list is empty, so an entry with OnlyShowIn is rejected and NotShowIn has no effect.
std::vector<std::string> current_desktops() {
  std::vector<std::string> names;
  const char* value = std::getenv("XDG_CURRENT_DESKTOP");
  std::string_view list = value != nullptr ? value : "";
  while (!list.empty()) {
    const auto colon = list.find(':');
    if (colon != 0) names.emplace_back(list.substr(0, colon));
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return names;
}

bool is_executable_file(const fs::path& path) {
  std::error_code ec;
  // The file type is tested as well because X_OK also succeeds for a folder that may be entered.
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

bool program_exists(const std::string& program) {
  // A name with a slash is a path and is tested as it stands, without a PATH search.
  if (program.find('/') != std::string::npos) return is_executable_file(program);
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "";
  while (true) {
    const auto colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    // Empty PATH parts are skipped, so they do not stand for the current folder. An unset PATH is
    // one empty part and ends in false on the first turn.
    if (!dir.empty() && is_executable_file(fs::path(dir) / program)) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

// Type, Hidden, OnlyShowIn, NotShowIn and TryExec, and the "Settings" category. NoDisplay does
// not count: settings panels are often hidden from menus.
bool is_settings_panel(const DesktopEntry& entry, const std::vector<std::string>& desktops) {
  if (entry.entry_string("Type").value_or("") != "Application") return false;
  if (entry.entry_boolean("Hidden").value_or(false)) return false;
  const auto categories = entry.string_list(kDesktopEntryGroup, "Categories");
  if (std::find(categories.begin(), categories.end(), "Settings") == categories.end()) return false;
  auto shown_in = [&](const std::vector<std::string>& list) {
    return std::any_of(desktops.begin(), desktops.end(),
                       [&](const std::string& d) { return std::find(list.begin(), list.end(), d) != list.end(); });
  };
  // The raw test tells a missing key from an empty one: without OnlyShowIn the panel may show on
  // any desktop, while a present but empty list matches no desktop and rejects it.
  if (entry.raw(kDesktopEntryGroup, "OnlyShowIn") && !shown_in(entry.string_list(kDesktopEntryGroup, "OnlyShowIn"))) {
    return false;
  }
  if (shown_in(entry.string_list(kDesktopEntryGroup, "NotShowIn"))) return false;
  if (auto try_exec = entry.entry_string("TryExec"); try_exec && !try_exec->empty() && !program_exists(*try_exec)) {
    return false;
  }
  return true;
}

std::string canonical_name_of(std::string_view desktop_id) {
  constexpr std::string_view kSuffix = ".desktop";
  if (desktop_id.ends_with(kSuffix)) desktop_id.remove_suffix(kSuffix.size());
  return std::string(desktop_id);
}

// Name may be missing, which leaves an empty title, so an entry that could not be shown or started
// is dropped here.
bool usable(const ControlPanelItem& item) {
  return !is_blank(item.title) && !item.launch_path.empty() && !is_blank(path_text(item.launch_path.fs()));
}

}  // namespace

DesktopControlPanelPlatform::DesktopControlPanelPlatform(std::vector<fs::path> application_dirs)
    : dirs_(std::move(application_dirs)) {}

std::vector<ControlPanelItem> DesktopControlPanelPlatform::enumerate_control_panel(std::string_view folder,
                                                                                   bool tasks) {
  // Both folder names are accepted with either value of tasks; the flag alone decides which kind
  // of row is built.
  if (folder != kControlPanelFolder && folder != kControlPanelTasksFolder) {
    windows_settings::control_panel_trace("Control Panel parse failed");
    return {};
  }
  const std::string locale = platform::current_messages_locale();
  const std::vector<std::string> desktops = current_desktops();
  std::vector<ControlPanelItem> items;
  for (const FoundEntry& found : find_desktop_entries(dirs_)) {
    if (!accept_scanned_path(found.path, "desktop entry")) continue;
    auto entry = DesktopEntry::load(found.path);
    if (!entry || !is_settings_panel(*entry, desktops)) continue;
    const std::string canonical = canonical_name_of(found.desktop_id);
    const std::string name = entry->locale_string(kDesktopEntryGroup, "Name", locale).value_or("");
    if (!tasks) {
      ControlPanelItem item;
      // The ID keeps the .desktop suffix and is lowercased, while the canonical name drops the
      // suffix and keeps its case.
      item.id = std::string(kControlPanelItemPrefix) + ":" + unicode_lower(found.desktop_id);
      item.title = name;
      item.canonical_names = {canonical};
      item.keywords =
          split_control_panel_keywords(entry->locale_string(kDesktopEntryGroup, "Keywords", locale).value_or(""));
      // An item launches the desktop file itself, so its Exec line is not expanded here; a task
      // below names the program and its arguments.
      item.launch_path = found.path;
      item.icon_path = found.path;
      if (!usable(item)) continue;
      windows_settings::control_panel_trace(control_panel_item_trace(item));
      items.push_back(std::move(item));
      continue;
    }
    for (const std::string& action : entry->string_list(kDesktopEntryGroup, "Actions")) {
      const std::string group = "Desktop Action " + action;
      const auto exec = entry->string(group, "Exec");
      // An action that is listed but has no group or no Exec in it is skipped, and the other
      // actions still count.
      if (!exec) continue;
      platform::ExecContext context;
      context.icon = entry->string(group, "Icon").value_or(entry->entry_string("Icon").value_or(""));
      context.name = name;
      context.entry_path = found.path.string();
      auto argv = platform::expand_exec(*exec, context);
      // The front and the range from begin() + 1 below need at least one element.
      if (!argv || argv->empty()) continue;
      ControlPanelItem task;
      // The action name keeps the tasks of one file apart: "Sound.desktop" with action "Mute" ends
      // in "sound.desktop#mute".
      task.id = std::string(kControlPanelTaskPrefix) + ":" + unicode_lower(found.desktop_id + "#" + action);
      task.title = entry->locale_string(group, "Name", locale).value_or("");
      task.launch_path = Path(argv->front());
      // With an argv of "panel", "--page", "audio", the launch path is "panel" and the other two
      // are joined as its arguments.
      task.launch_arguments =
          platform::join_launch_arguments(std::vector<std::string>(argv->begin() + 1, argv->end()));
      task.icon_path = found.path;
      task.canonical_names = {canonical};
      task.parent_canonical_name = canonical;
      if (!usable(task)) continue;
      windows_settings::control_panel_trace(control_panel_item_trace(task));
      items.push_back(std::move(task));
    }
  }
  sort_control_panel_items(items);
  return items;
}

std::vector<SearchResult> scan_control_panel_source() {
  DesktopControlPanelPlatform platform(platform::application_dirs());
  return scan_control_panel_source(platform, windows_settings::load_windows_settings_data());
}

}  // namespace vemra::discovery
