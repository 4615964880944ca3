// The Windows Settings catalogue: its entries (pages, Control Panel entries, management
// snap-ins) and English resources, read once from the two built-in JSON texts, and the texts and
// lookups over them: display names, breadcrumbs, search lists, breadcrumb queries, and the
// catalogue entry of a Control Panel item.
//
// This build carries no catalogue content: the built-in texts hold an empty "Settings" list and
// no resources, so the catalogue yields no rows. Every operation also takes a data set of its
// own, which is how the rules are exercised.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/search_result.h"
#include "utils/json/describe.h"
#include "utils/result.h"

namespace vemra::windows_settings {

inline constexpr std::string_view kTranslationContext = "Windows Settings";
inline constexpr std::string_view kBreadcrumbSeparator = " \u203a ";
inline constexpr std::string_view kSettingsRowIdPrefix = "windows-settings:powertoys:";
inline constexpr std::string_view kControlPanelNamePrefix = "control /name ";
inline constexpr std::string_view kControlPanelTaskIdPrefix = "control-panel-task:";

// One catalogue entry; the member names are the JSON keys.
struct PowerToysSetting {
  std::string Name;
  std::vector<std::string> Areas;
  std::string Type;
  std::vector<std::string> AltNames;
  std::string Command;
  std::optional<std::uint32_t> IntroducedInBuild;
  std::optional<std::uint32_t> DeprecatedInBuild;
  std::int32_t AppHomepageScore = 0;

  bool operator==(const PowerToysSetting&) const = default;
};

const json::RecordDesc<PowerToysSetting>& json_descriptor(json::Tag<PowerToysSetting>);

struct WindowsSettingsData {
  std::vector<PowerToysSetting> entries;  // catalogue order
  std::unordered_map<std::string, std::string> english_resources;
};

// Reads the catalogue text (an object whose "Settings" list is read, every other key skipped)
// and the resources text (one object of texts; a repeated key keeps the later text).
Result<WindowsSettingsData> parse_windows_settings_data(std::string_view catalogue_text,
                                                        std::string_view resources_text);

// The built-in data, parsed on first use by exactly one thread and shared read-only after.
// Built-in texts that do not parse are a programming error and end the process.
const WindowsSettingsData& load_windows_settings_data();

// The display text of a catalogue key: its translation in the "Windows Settings" context, else
// its English resource text, else the key itself.
std::string translate_windows_settings_text(const WindowsSettingsData& data, std::string_view language,
                                            std::string_view key);

// The translated Type and Areas joined with " › ".
std::string settings_breadcrumb(const WindowsSettingsData& data, const PowerToysSetting& entry,
                                std::string_view language);

// The names of a key in "en" then "zh-CN", split at "|", trimmed, each once.
std::vector<std::string> settings_display_names(std::string_view key);

// Appends the text (untrimmed) unless it is blank or the list holds it under ASCII case folding.
void push_unique_text(std::vector<std::string>& list, std::string_view text);

// Keywords from AltNames; context from Type, Areas and both breadcrumbs; technical
// "Microsoft." + Name for Control Panel entries.
SearchMetadata build_settings_metadata(const WindowsSettingsData& data, const PowerToysSetting& entry);

// Queries holding ">" are breadcrumb queries: each part must begin the breadcrumb segment at
// its place, in the row's location or in a breadcrumb of its context list.
bool match_settings_breadcrumb_query(const SearchResult& row, std::string_view query);
bool breadcrumb_prefix_matches(const std::vector<std::string>& parts, std::string_view text);

// The Control Panel entry ("control /name X") that names the item by one of its aliases or
// technical texts, ASCII case ignored; never for a Control Panel task.
const PowerToysSetting* find_control_panel_catalogue_entry(const WindowsSettingsData& data,
                                                           const SearchResult& row);

// A row id split back into the entry's Name and, for the long form, its Command.
struct SettingsRowKey {
  std::string name;
  std::optional<std::string> command;
  bool operator==(const SettingsRowKey&) const = default;
};
std::optional<SettingsRowKey> split_settings_row_id(std::string_view id);

// The entry a row id stands for (the command compared ignoring ASCII case).
const PowerToysSetting* find_settings_row_entry(const WindowsSettingsData& data, std::string_view id);

// Re-localises a catalogue row at query time: title and location in the given language. Rows
// of other sources, and rows whose entry is unknown, stay as they are.
void localize_settings_row(const WindowsSettingsData& data, SearchResult& row, std::string_view language);

}  // namespace vemra::windows_settings
