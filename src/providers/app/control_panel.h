// The Control Panel source: Control Panel items and tasks from the platform's walk, enriched
// from the Windows Settings catalogue, and the catalogue's Settings rows, merged so that one
// launch target is listed once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/search_result.h"
#include "providers/settings_page_policy.h"
#include "providers/windows_settings_data.h"

namespace vemra::discovery {

inline constexpr std::string_view kControlPanelItemPrefix = "control-panel";
inline constexpr std::string_view kControlPanelTaskPrefix = "control-panel-task";
inline constexpr std::string_view kControlPanelFolder = "shell:ControlPanelFolder";
inline constexpr std::string_view kControlPanelTasksFolder = "shell:::{ED7BA470-8E54-465E-825C-99712043E01C}";
inline constexpr std::string_view kFontsCanonicalName = "Microsoft.Fonts";
inline constexpr std::string_view kFontsSettingsPage = "ms-settings:fonts";

// One entry of the Control Panel walk.
struct ControlPanelItem {
  std::string id;     // "control-panel:" or "control-panel-task:" + the lower-case parsing name
  std::string title;  // as the system gives it
  std::vector<std::string> canonical_names;  // zero or one
  std::vector<std::string> keywords;
  Path launch_path;
  // What the launch path is started with. Empty on Windows, where a task's launch path is its
  // item ID list; a desktop action is a program with arguments.
  std::string launch_arguments;
  Path icon_path;
  std::optional<std::string> parent_canonical_name;  // tasks only

  bool operator==(const ControlPanelItem&) const = default;
};

// The walk and the system facts the scan reads.
class ControlPanelPlatform : public windows_settings::WindowsSystemFacts {
 public:
  // The items of one Control Panel folder, sorted (sort_control_panel_items); empty when the
  // folder cannot be walked.
  virtual std::vector<ControlPanelItem> enumerate_control_panel(std::string_view folder, bool tasks) = 0;
};

// By the lower-case title (full Unicode lower case, compared as bytes), then by id; stable.
void sort_control_panel_items(std::vector<ControlPanelItem>& items);

// The walk's trace line for one entry (through control_panel_trace).
std::string control_panel_item_trace(const ControlPanelItem& item);

// Keywords split at ";", trimmed, empty parts and repeats (ASCII case folded) left out.
std::vector<std::string> split_control_panel_keywords(std::string_view text);

SearchResult control_panel_record(const ControlPanelItem& item);

// "CurrentBuild" / "CurrentBuildNumber": ASCII digits with an optional leading "+", within
// 32 bits.
std::optional<std::uint32_t> parse_windows_build_number(std::string_view text);

// The merge key: the launch target's text in ASCII lower case, and the trimmed arguments.
std::pair<std::string, std::string> control_panel_merge_key(const SearchResult& record);

// Folds `other` into `into`: its title and aliases become aliases, its search lists join, the
// larger ranking bias stays, its launch entries are added unless already there.
void merge_control_panel_record(SearchResult& into, const SearchResult& other);

// The facts about the Windows folder the catalogue needs (`windows_folder`: WINDIR, else
// "C:\Windows").
windows_settings::WindowsSettingsContext read_windows_settings_context(windows_settings::WindowsSystemFacts& facts);

// The scan of the ControlPanel source.
std::vector<SearchResult> scan_control_panel_source(ControlPanelPlatform& platform,
                                                    const windows_settings::WindowsSettingsData& data);

// The same on this system, with the built-in catalogue: the settings panels among the desktop
// entries (control_panel_desktop.h), the shell's Control Panel on Windows (control_panel_windows_p.h).
std::vector<SearchResult> scan_control_panel_source();

}  // namespace vemra::discovery
