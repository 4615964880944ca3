// The rows of the Windows Settings catalogue: which entries exist on this machine (Windows
// build, hardware, edition, page policy, files in the system folder) and the search record each
// remaining entry becomes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/search_result.h"
#include "providers/settings_page_policy.h"
#include "providers/windows_settings_data.h"

namespace vemra::windows_settings {

inline constexpr std::string_view kSettingsAppIconPath =
    "shell:AppsFolder\\windows.immersivecontrolpanel_cw5n1h2txyewy!microsoft.windows.immersivecontrolpanel";
inline constexpr std::uintmax_t kMaxSnapInBytes = 4 * 1024 * 1024;

// The requirement an entry has ("battery", "touchpad", "surface_dial", "wifi_adapter",
// "mixed_reality_portal", "professional_edition", "cellular", "direct_access"), or none.
std::optional<std::string_view> settings_requirements_table(const PowerToysSetting& entry);

enum class RequirementAnswer : std::uint8_t { Met, NotMet, Undetermined };

// The decisions of the requirement tests over the facts the system gives.
RequirementAnswer battery_requirement(std::optional<std::uint8_t> battery_flag);
RequirementAnswer device_requirement(DevicePresence presence);
RequirementAnswer wifi_requirement(std::optional<std::size_t> interface_count);
RequirementAnswer edition_requirement(const std::optional<std::string>& edition_id);
RequirementAnswer mixed_reality_requirement(const std::optional<std::vector<std::optional<std::string>>>& packages);

// Runs the test of one requirement name against the system.
RequirementAnswer test_requirement(std::string_view requirement, WindowsSystemFacts& facts);

// Requirement name (or the key of entries without one) to "met" (met or undetermined); one
// per scan, so that each test runs at most once.
using RequirementCache = std::unordered_map<std::string, bool>;

// %NAME% references replaced from the environment (names compared ignoring ASCII case);
// "windir" and "systemroot" fall back to WINDIR, then "C:\Windows"; unknown references stay.
std::string expand_command_env_references(std::string_view text);

struct SplitCommand {
  std::string program;
  std::string arguments;
  bool operator==(const SplitCommand&) const = default;
};
// A leading double-quoted program, else the text up to the first white space; the program is
// expanded, the arguments are trimmed and kept as written.
SplitCommand split_settings_command(std::string_view command);

// The icon a ".msc" snap-in file names (MMC_ConsoleFile / VisualAttributes / Icon, attributes
// File and Index); none when the file or its icon cannot be read.
std::optional<IconSpec> read_snap_in_icon(const std::filesystem::path& path);

// The row id: the prefix and the Name, and for a Name the catalogue holds more than once "|"
// and the Command with ASCII letters lowered.
std::string settings_row_id(const WindowsSettingsData& data, const PowerToysSetting& entry);

// Marks the record as one of the ControlPanel source and gives it its one launch entry: its own
// launch target, arguments and icon.
void set_control_panel_launch(SearchResult& record);

// The rows of the catalogue, one at a time, in catalogue order.
class WindowsSettingsCatalogBuilder {
 public:
  WindowsSettingsCatalogBuilder(const WindowsSettingsData& data, std::optional<std::uint32_t> build_number,
                                RequirementCache& requirement_cache, const WindowsSettingsContext& context,
                                WindowsSystemFacts& facts);

  // The row of the next entry that stays; none at the end.
  std::optional<SearchResult> next();

 private:
  bool keep(const PowerToysSetting& entry);
  SearchResult make_row(const PowerToysSetting& entry) const;

  const WindowsSettingsData& data_;
  std::optional<std::uint32_t> build_number_;
  RequirementCache& cache_;
  const WindowsSettingsContext& context_;
  WindowsSystemFacts& facts_;
  std::size_t cursor_ = 0;
};

// All rows of the builder, in the order it gives them.
std::vector<SearchResult> build_windows_settings_catalog(const WindowsSettingsData& data,
                                                         std::optional<std::uint32_t> build_number,
                                                         RequirementCache& requirement_cache,
                                                         const WindowsSettingsContext& context,
                                                         WindowsSystemFacts& facts);

}  // namespace vemra::windows_settings
