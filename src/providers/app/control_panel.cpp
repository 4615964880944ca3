/*
 * Builds one list of Control Panel items, Control Panel tasks and Settings pages, in which records
 * with the same launch target and arguments are folded together. The scan reads the Windows folder
 * facts and policies, walks both Control Panel folders, turns the results into records and
 * enriches them from the catalogue. Only then are they merged with the catalogue's own rows. The
 * order matters: the Fonts item must have its new target before merging, and the first record
 * taken for a key is the one that survives.
 */
#include "providers/app/control_panel.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <system_error>

#include "core/model/debug_text.h"
#include "utils/text.h"
#include "utils/native_path.h"
#include "utils/unicode.h"
#include "providers/windows_settings_catalog.h"

namespace vemra::discovery {

namespace fs = std::filesystem;
namespace ws = windows_settings;

namespace {

constexpr std::string_view kPolicyKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
constexpr std::string_view kPolicyValue = "SettingsPageVisibility";
constexpr std::string_view kWindowsVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
// In order of preference: the first name that exists as a file is used.
constexpr std::array<std::string_view, 3> kSettingsLogoNames = {"logo.targetsize-32_altform-unplated.png",
                                                                "logo.targetsize-32.png", "logo.png"};

// The error_code overload turns a failed lookup into false instead of an exception.
bool names_regular_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

void add_all(std::vector<std::string>& list, const std::vector<std::string>& texts) {
  for (const std::string& text : texts) ws::push_unique_text(list, text);
}

// The Fonts item becomes the Settings page that replaced it, where that page is shown.
void convert_fonts_item(SearchResult& record, const ws::WindowsSettingsContext& context) {
  const bool is_fonts = std::any_of(record.metadata.technical.begin(), record.metadata.technical.end(),
                                    [](const std::string& t) {
                                      return t.size() == kFontsCanonicalName.size() && equals_ignore_ascii_case(t, kFontsCanonicalName);
                                    });
  // Where policy hides the page, the item keeps its Control Panel target.
  if (!is_fonts || !ws::settings_page_visible(context, kFontsSettingsPage)) return;
  const IconSpec icon = context.settings_logo ? IconSpec::resource(*context.settings_logo)
                                              : IconSpec::system(Path(ws::kSettingsAppIconPath));
  record.launch_target = Path(kFontsSettingsPage);
  // Arguments are part of the merge key, so any left here would keep this record apart from the
  // catalogue's row for the same page.
  record.launch_arguments.clear();
  record.launch_working_directory.reset();
  record.icon = icon;
  record.category = ResultCategory::Settings;
  for (LaunchEntry& entry : record.launch_entries) {
    // Entries from other sources keep their own targets.
    if (entry.source != AppSource(AppSourceKind::ControlPanel)) continue;
    entry.path = Path(kFontsSettingsPage);
    entry.target = Path(kFontsSettingsPage);
    entry.arguments.clear();
    entry.working_directory.reset();
    entry.icon = icon;
  }
}

// A value that is missing or does not parse falls through to the next name; the result is none
// when neither gives a number.
std::optional<std::uint32_t> read_build_number(ws::WindowsSystemFacts& facts) {
  for (std::string_view value : {"CurrentBuild", "CurrentBuildNumber"}) {
    const auto text = facts.registry_string(ws::RegistryRoot::LocalMachine, kWindowsVersionKey, value);
    if (!text) continue;
    if (auto build = parse_windows_build_number(*text)) return build;
  }
  return std::nullopt;
}

}  // namespace

void sort_control_panel_items(std::vector<ControlPanelItem>& items) {
  std::vector<std::pair<std::string, ControlPanelItem>> keyed;
  keyed.reserve(items.size());
  // Each title is lower-cased once here rather than in every comparison. Reading item.title beside
  // std::move(item) is sound, since the move itself happens inside emplace_back, after the key has
  // been made.
  for (ControlPanelItem& item : items) keyed.emplace_back(unicode_lower(item.title), std::move(item));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.id < b.second.id;
  });
  // The elements left in the list are moved-from, so they are dropped before the sorted ones are
  // put back.
  items.clear();
  for (auto& [key, item] : keyed) items.push_back(std::move(item));
}

std::string control_panel_item_trace(const ControlPanelItem& item) {
  std::string line = "Control Panel item title=" + item.title + " parsing=";
  append_debug_quoted(line, path_text(item.launch_path.fs()));
  line += " canonical=";
  debug_append(line, item.canonical_names.empty() ? std::optional<std::string>() : item.canonical_names.front());
  return line;
}

// Without a further semicolon, substr takes the whole rest, so the last keyword needs no
// terminator. "a; ;b" yields "a" and "b"; empty text yields an empty list.
std::vector<std::string> split_control_panel_keywords(std::string_view text) {
  std::vector<std::string> keywords;
  while (true) {
    const auto semicolon = text.find(';');
    const std::string part = trim(text.substr(0, semicolon));
    if (!part.empty()) ws::push_unique_text(keywords, part);
    if (semicolon == std::string_view::npos) return keywords;
    text.remove_prefix(semicolon + 1);
  }
}

SearchResult control_panel_record(const ControlPanelItem& item) {
  SearchResult record;
  record.id = item.id;
  record.identity = item.id;
  record.title = item.title;
  record.category = ResultCategory::ControlPanel;
  record.metadata.keywords = item.keywords;
  if (item.parent_canonical_name) record.metadata.context = {*item.parent_canonical_name};
  record.metadata.technical = item.canonical_names;
  record.location = item.parent_canonical_name.value_or("");
  record.launch_target = item.launch_path;
  record.launch_arguments = item.launch_arguments;
  record.icon = IconSpec::system(item.icon_path);
  // Comes after the target, arguments and icon are set, because the call works on the record as
  // filled so far.
  ws::set_control_panel_launch(record);
  return record;
}

// A lone "+" or any character other than a digit gives none, surrounding spaces included.
std::optional<std::uint32_t> parse_windows_build_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps the 64-bit value far from overflow, however long the text:
    // 4294967295 is accepted, 4294967296 is rejected.
    if (value > 0xFFFFFFFFULL) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Only the target ignores case. "A.exe" with " /x " and "a.exe" with "/x" share a key, while "/X"
// makes a different one.
std::pair<std::string, std::string> control_panel_merge_key(const SearchResult& record) {
  return {ascii_lower(path_text(record.launch_target.fs())), trim(record.launch_arguments)};
}

// The surviving record keeps its own id, title, category, icon and location. Launch entries count
// as repeats only when they are equal as a whole.
void merge_control_panel_record(SearchResult& into, const SearchResult& other) {
  ws::push_unique_text(into.aliases, other.title);
  add_all(into.aliases, other.aliases);
  add_all(into.metadata.keywords, other.metadata.keywords);
  add_all(into.metadata.context, other.metadata.context);
  add_all(into.metadata.technical, other.metadata.technical);
  into.ranking_bias = std::max(into.ranking_bias, other.ranking_bias);
  for (const LaunchEntry& entry : other.launch_entries) {
    if (std::find(into.launch_entries.begin(), into.launch_entries.end(), entry) == into.launch_entries.end()) {
      into.launch_entries.push_back(entry);
    }
  }
}

ws::WindowsSettingsContext read_windows_settings_context(ws::WindowsSystemFacts& facts) {
  const std::optional<std::string> windir = env_text("WINDIR");
  const fs::path windows = Path(windir.value_or("C:\\Windows")).fs();
  ws::WindowsSettingsContext context;
  // Both policies are kept when both are set, the machine's before the user's; neither replaces
  // the other here.
  for (ws::RegistryRoot root : {ws::RegistryRoot::LocalMachine, ws::RegistryRoot::CurrentUser}) {
    if (auto policy = facts.registry_string(root, kPolicyKey, kPolicyValue)) {
      context.page_visibility_policies.push_back(std::move(*policy));
    }
  }
  context.system32_dir = windows / "System32";
  const fs::path settings_app = windows / "ImmersiveControlPanel";
  context.settings_app_present = names_regular_file(settings_app / "SystemSettings.exe");
  // If none of the files exists the logo stays unset, and convert_fonts_item then uses the system
  // icon path instead.
  for (std::string_view name : kSettingsLogoNames) {
    const fs::path logo = settings_app / "images" / name;
    if (names_regular_file(logo)) {
      context.settings_logo = logo;
      break;
    }
  }
  return context;
}

std::vector<SearchResult> scan_control_panel_source(ControlPanelPlatform& platform,
                                                    const ws::WindowsSettingsData& data) {
  const ws::WindowsSettingsContext context = read_windows_settings_context(platform);

  std::vector<ControlPanelItem> items = platform.enumerate_control_panel(kControlPanelFolder, false);
  std::vector<ControlPanelItem> tasks = platform.enumerate_control_panel(kControlPanelTasksFolder, true);
  std::vector<SearchResult> records;
  records.reserve(items.size() + tasks.size());
  for (const ControlPanelItem& item : items) records.push_back(control_panel_record(item));
  for (const ControlPanelItem& task : tasks) records.push_back(control_panel_record(task));

  for (SearchResult& record : records) {
    // The lookup runs before the Fonts conversion, so it sees the launch target the walk
    // delivered. A match only adds search texts; the record's title and target stay as they are.
    if (const ws::PowerToysSetting* entry = ws::find_control_panel_catalogue_entry(data, record)) {
      add_all(record.aliases, ws::settings_display_names(entry->Name));
      const SearchMetadata metadata = ws::build_settings_metadata(data, *entry);
      add_all(record.metadata.keywords, metadata.keywords);
      add_all(record.metadata.context, metadata.context);
      add_all(record.metadata.technical, metadata.technical);
    }
    convert_fonts_item(record, context);
  }

  ws::RequirementCache requirements;
  std::vector<SearchResult> settings_rows =
      ws::build_windows_settings_catalog(data, read_build_number(platform), requirements, context, platform);
  // Titles are compared as bytes, so case counts here, unlike in sort_control_panel_items; rows
  // with equal titles keep the catalogue's order.
  std::stable_sort(settings_rows.begin(), settings_rows.end(),
                   [](const SearchResult& a, const SearchResult& b) { return a.title < b.title; });

  std::vector<SearchResult> out;
  // Maps a merge key to an index in the output, not to a pointer, because push_back may move the
  // records to new storage.
  std::map<std::pair<std::string, std::string>, std::size_t> positions;
  auto take = [&](SearchResult&& record) {
    auto key = control_panel_merge_key(record);
    if (auto it = positions.find(key); it != positions.end()) {
      merge_control_panel_record(out[it->second], record);
      return;
    }
    // The size before the push is the index the record is about to get.
    positions.emplace(std::move(key), out.size());
    out.push_back(std::move(record));
  };
  // Walked records go in first, items before tasks, so a Settings row with the same key folds into
  // the Control Panel record and its title becomes an alias there.
  for (SearchResult& record : records) take(std::move(record));
  for (SearchResult& row : settings_rows) take(std::move(row));
  return out;
}

}  // namespace vemra::discovery
