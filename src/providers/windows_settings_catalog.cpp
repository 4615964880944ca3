#include "providers/windows_settings_catalog.h"

#include <array>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "platform/package_manifest.h"
#include "utils/bounded_read.h"
#include "utils/native_path.h"
#include "utils/text.h"
#include "utils/utf8.h"

extern char** environ;  // NOLINT: the process environment block, walked in order

namespace vemra::windows_settings {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCortanaPrefix = "ms-settings:cortana";
constexpr std::string_view kOpenControlPanel = "OpenControlPanel";
constexpr std::string_view kControlProgram = "control.exe";
constexpr std::string_view kWindowsVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr std::string_view kMixedRealityPortal = "Microsoft.MixedReality.Portal";
constexpr std::array<std::string_view, 4> kProfessionalEditions = {"Professional", "Enterprise", "Education",
                                                                    "IoTEnterprise"};
constexpr std::array<std::string_view, 4> kDroppedFromBuild26100 = {"Uninstall", "Environment", "AudioAndSpeech",
                                                                     "HeadsetDisplay"};
constexpr std::uint32_t kMixedRealityRemovedBuild = 26100;

struct RequirementRule {
  bool by_command;
  std::string_view value;
  std::string_view requirement;
};

constexpr std::array<RequirementRule, 19> kRequirementRules = {{
    {true, "gpedit.msc", "professional_edition"},
    {true, "secpol.msc", "professional_edition"},
    {true, "lusrmgr.msc", "professional_edition"},
    {true, "ms-settings:wheel", "surface_dial"},
    {true, "ms-settings:assignedaccess", "professional_edition"},
    {true, "ms-settings:network-cellular", "cellular"},
    {true, "ms-settings:network-wificalling", "cellular"},
    {true, "ms-settings:network-directaccess", "direct_access"},
    {false, "WiFi", "wifi_adapter"},
    {false, "Touchpad", "touchpad"},
    {false, "Uninstall", "mixed_reality_portal"},
    {false, "BatteryUse", "battery"},
    {false, "WiFiCalling", "wifi_adapter"},
    {false, "Environment", "mixed_reality_portal"},
    {false, "BatterySaver", "battery"},
    {false, "AudioAndSpeech", "mixed_reality_portal"},
    {false, "HeadsetDisplay", "mixed_reality_portal"},
    {false, "ManageKnownNetworks", "wifi_adapter"},
    {false, "BatterySaverSettings", "battery"},
}};

bool is_unicode_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// The code point at `pos` of valid UTF-8 text and its length in bytes.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t pos) {
  const auto b = static_cast<unsigned char>(text[pos]);
  std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (pos + len > text.size()) len = 1;
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  return {cp, len};
}

std::optional<std::string> environment_value(std::string_view name) {
  for (char** env = environ; env != nullptr && *env != nullptr; ++env) {
    const std::string_view entry(*env);
    const auto eq = entry.find('=', 1);  // a name may not be empty
    if (eq == std::string_view::npos) continue;
    if (eq == name.size() && equals_ignore_ascii_case(entry.substr(0, eq), name)) {
      return std::string(entry.substr(eq + 1));
    }
  }
  return std::nullopt;
}

std::string windows_folder_fallback() {
  const char* windir = std::getenv("WINDIR");
  if (windir != nullptr && is_valid_utf8(windir)) return windir;
  return "C:\\Windows";
}

bool names_regular_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::optional<std::int32_t> parse_i32(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<std::string_view> settings_requirements_table(const PowerToysSetting& entry) {
  for (const RequirementRule& rule : kRequirementRules) {
    if ((rule.by_command ? entry.Command : entry.Name) == rule.value) return rule.requirement;
  }
  return std::nullopt;
}

RequirementAnswer battery_requirement(std::optional<std::uint8_t> battery_flag) {
  if (!battery_flag || *battery_flag == 255) return RequirementAnswer::Undetermined;
  return *battery_flag == 128 ? RequirementAnswer::NotMet : RequirementAnswer::Met;
}

RequirementAnswer device_requirement(DevicePresence presence) {
  switch (presence) {
    case DevicePresence::Present:
      return RequirementAnswer::Met;
    case DevicePresence::Absent:
      return RequirementAnswer::NotMet;
    case DevicePresence::Undetermined:
      break;
  }
  return RequirementAnswer::Undetermined;
}

RequirementAnswer wifi_requirement(std::optional<std::size_t> interface_count) {
  if (!interface_count) return RequirementAnswer::Undetermined;
  return *interface_count > 0 ? RequirementAnswer::Met : RequirementAnswer::NotMet;
}

RequirementAnswer edition_requirement(const std::optional<std::string>& edition_id) {
  if (!edition_id) return RequirementAnswer::Undetermined;
  for (std::string_view prefix : kProfessionalEditions) {
    if (std::string_view(*edition_id).starts_with(prefix)) return RequirementAnswer::Met;
  }
  return RequirementAnswer::NotMet;
}

RequirementAnswer mixed_reality_requirement(const std::optional<std::vector<std::optional<std::string>>>& packages) {
  if (!packages) return RequirementAnswer::Undetermined;
  for (const auto& name : *packages) {
    if (name && name->size() == kMixedRealityPortal.size() &&
        equals_ignore_ascii_case(*name, kMixedRealityPortal)) {
      return RequirementAnswer::Met;
    }
  }
  return RequirementAnswer::NotMet;
}

RequirementAnswer test_requirement(std::string_view requirement, WindowsSystemFacts& facts) {
  if (requirement == "battery") return battery_requirement(facts.battery_flag());
  if (requirement == "touchpad") return device_requirement(hid_device_presence(facts.raw_input_devices(), 0x0D, 0x05));
  if (requirement == "surface_dial") {
    return device_requirement(hid_device_presence(facts.raw_input_devices(), 0x01, 0x0E));
  }
  if (requirement == "wifi_adapter") return wifi_requirement(facts.wlan_interface_count());
  if (requirement == "mixed_reality_portal") return mixed_reality_requirement(facts.installed_package_names());
  if (requirement == "professional_edition") {
    return edition_requirement(facts.registry_string(RegistryRoot::LocalMachine, kWindowsVersionKey, "EditionID"));
  }
  return RequirementAnswer::Met;  // "cellular", "direct_access": nothing to test
}

std::string expand_command_env_references(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto open = text.find('%', pos);
    const auto close = open == std::string_view::npos ? open : text.find('%', open + 1);
    if (close == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, open - pos));
    const std::string_view name = text.substr(open + 1, close - open - 1);
    if (auto value = environment_value(name)) {
      out.append(*value);
    } else if (equals_ignore_ascii_case(name, "windir") && name.size() == 6) {
      out.append(windows_folder_fallback());
    } else if (equals_ignore_ascii_case(name, "systemroot") && name.size() == 10) {
      out.append(windows_folder_fallback());
    } else {
      out.append(text.substr(open, close - open + 1));
    }
    pos = close + 1;
  }
  return out;
}

SplitCommand split_settings_command(std::string_view command) {
  const std::string trimmed = trim(command);
  const std::string_view text = trimmed;
  SplitCommand split;
  if (text.size() >= 2 && text.front() == '"') {
    if (const auto closing = text.find('"', 1); closing != std::string_view::npos) {
      split.program = expand_command_env_references(text.substr(1, closing - 1));
      split.arguments = trim(text.substr(closing + 1));
      return split;
    }
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto [cp, len] = code_point_at(text, pos);
    if (is_unicode_white_space(cp)) {
      split.program = expand_command_env_references(text.substr(0, pos));
      split.arguments = trim(text.substr(pos));
      return split;
    }
    pos += len;
  }
  split.program = expand_command_env_references(text);
  return split;
}

std::optional<IconSpec> read_snap_in_icon(const fs::path& path) {
  if (path.extension() != ".msc") return std::nullopt;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size > kMaxSnapInBytes) return std::nullopt;
  auto bytes = read_file_limited(path, kMaxSnapInBytes);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  std::string_view text = *bytes;
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto elements = platform::parse_xml_elements(text);
  if (!elements || elements->empty() || elements->front().name != "MMC_ConsoleFile") return std::nullopt;
  // The element list is flat, in document order: the first VisualAttributes after the root, and
  // the first Icon after that.
  const platform::XmlElement* icon = nullptr;
  bool in_visual_attributes = false;
  for (std::size_t i = 1; i < elements->size() && icon == nullptr; ++i) {
    const platform::XmlElement& e = (*elements)[i];
    if (!in_visual_attributes) {
      in_visual_attributes = e.name == "VisualAttributes";
    } else if (e.name == "Icon") {
      icon = &e;
    }
  }
  if (icon == nullptr) return std::nullopt;
  const std::string* file = icon->attribute("File");
  const std::string* index_text = icon->attribute("Index");
  if (file == nullptr || index_text == nullptr) return std::nullopt;
  const fs::path icon_file = expand_command_env_references(*file);
  if (!is_absolute_path(icon_file)) return std::nullopt;
  const auto index = parse_i32(*index_text);
  if (!index) return std::nullopt;
  return IconSpec::system_indexed(icon_file, *index);
}

std::string settings_row_id(const WindowsSettingsData& data, const PowerToysSetting& entry) {
  std::size_t same_name = 0;
  for (const PowerToysSetting& other : data.entries) {
    if (other.Name == entry.Name) ++same_name;
  }
  std::string id = std::string(kSettingsRowIdPrefix) + entry.Name;
  if (same_name > 1) {
    id.push_back('|');
    id.append(ascii_lower(entry.Command));
  }
  return id;
}

WindowsSettingsCatalogBuilder::WindowsSettingsCatalogBuilder(const WindowsSettingsData& data,
                                                             std::optional<std::uint32_t> build_number,
                                                             RequirementCache& requirement_cache,
                                                             const WindowsSettingsContext& context,
                                                             WindowsSystemFacts& facts)
    : data_(data), build_number_(build_number), cache_(requirement_cache), context_(context), facts_(facts) {}

std::optional<SearchResult> WindowsSettingsCatalogBuilder::next() {
  while (cursor_ < data_.entries.size()) {
    const PowerToysSetting& entry = data_.entries[cursor_++];
    if (keep(entry)) return make_row(entry);
  }
  return std::nullopt;
}

bool WindowsSettingsCatalogBuilder::keep(const PowerToysSetting& entry) {
  // The requirement is tested first, also for entries a later rule drops.
  const auto requirement = settings_requirements_table(entry);
  const std::string key(requirement.value_or(""));  // no requirement name is empty
  auto cached = cache_.find(key);
  if (cached == cache_.end()) {
    const bool met = !requirement || test_requirement(*requirement, facts_) != RequirementAnswer::NotMet;
    cached = cache_.emplace(key, met).first;
  }
  const bool requirement_met = cached->second;

  if (std::string_view(entry.Command).starts_with(kCortanaPrefix)) return false;
  if (build_number_) {
    const std::uint32_t build = *build_number_;
    if (entry.IntroducedInBuild && build < *entry.IntroducedInBuild) return false;
    if (entry.Name != "Fonts" && entry.DeprecatedInBuild && build >= *entry.DeprecatedInBuild) return false;
    if (build >= kMixedRealityRemovedBuild) {
      for (std::string_view name : kDroppedFromBuild26100) {
        if (entry.Name == name) return false;
      }
    }
  }
  if (!requirement_met) return false;
  if (entry.Type == "AppMMC") return names_regular_file(context_.system32_dir / entry.Command);
  if (entry.Type == "AppControlPanel") {
    return entry.Name == kOpenControlPanel && names_regular_file(context_.system32_dir / kControlProgram);
  }
  if (entry.Type == "AppSettingsApp") return settings_page_visible(context_, entry.Command);
  return false;
}

SearchResult WindowsSettingsCatalogBuilder::make_row(const PowerToysSetting& entry) const {
  SearchResult row;
  row.id = settings_row_id(data_, entry);
  row.identity = row.id;
  row.title = translate_windows_settings_text(data_, "en", entry.Name);
  row.category = entry.Type == "AppSettingsApp" ? ResultCategory::Settings : ResultCategory::ControlPanel;
  row.aliases = settings_display_names(entry.Name);
  row.metadata = build_settings_metadata(data_, entry);
  row.location = settings_breadcrumb(data_, entry, "en");
  SplitCommand command = split_settings_command(entry.Command);
  row.launch_arguments = std::move(command.arguments);
  if (row.category == ResultCategory::Settings) {
    row.launch_target = Path(command.program);
    row.icon = context_.settings_logo ? IconSpec::resource(*context_.settings_logo)
                                      : IconSpec::system(Path(kSettingsAppIconPath));
  } else {
    const fs::path joined = context_.system32_dir / command.program;  // an absolute program replaces the folder
    row.launch_target = joined;
    auto icon = read_snap_in_icon(joined);
    row.icon = icon ? std::move(*icon) : IconSpec::system(joined);
  }
  set_control_panel_launch(row);
  row.ranking_bias = entry.AppHomepageScore;
  return row;
}

void set_control_panel_launch(SearchResult& record) {
  record.source = AppSourceKind::ControlPanel;
  record.sources = {AppSourceKind::ControlPanel};
  LaunchEntry launch;
  launch.source = AppSourceKind::ControlPanel;
  launch.path = record.launch_target;
  launch.target = record.launch_target;
  launch.arguments = record.launch_arguments;
  launch.icon = record.icon;
  record.launch_entries = {std::move(launch)};
}

std::vector<SearchResult> build_windows_settings_catalog(const WindowsSettingsData& data,
                                                         std::optional<std::uint32_t> build_number,
                                                         RequirementCache& requirement_cache,
                                                         const WindowsSettingsContext& context,
                                                         WindowsSystemFacts& facts) {
  WindowsSettingsCatalogBuilder builder(data, build_number, requirement_cache, context, facts);
  std::vector<SearchResult> rows;
  while (auto row = builder.next()) rows.push_back(std::move(*row));
  return rows;
}

}  // namespace vemra::windows_settings
