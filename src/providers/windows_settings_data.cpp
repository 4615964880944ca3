#include "providers/windows_settings_data.h"

#include <cstdlib>
#include <iostream>

#include "utils/json/json.h"
#include "utils/text.h"
#include "utils/translation.h"

namespace vemra::windows_settings {

namespace {

// No catalogue content ships with this build (see the header): an empty list, no resources.
constexpr std::string_view kBuiltinCatalogue = "{\r\n  \"$schema\": \"./WindowsSettings.schema.json\",\r\n  \"Settings\": []\r\n}\r\n";
constexpr std::string_view kBuiltinResources = "{}";

struct CatalogueDocument {
  std::vector<PowerToysSetting> Settings;
};

const json::RecordDesc<CatalogueDocument>& json_descriptor(json::Tag<CatalogueDocument>) {
  using json::field;
  static const auto d = json::record<CatalogueDocument>("WindowsSettings", field<&CatalogueDocument::Settings>("Settings"));
  return d;
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool ascii_prefix_of(std::string_view prefix, std::string_view text) {
  if (prefix.size() > text.size()) return false;
  if (!equals_ignore_ascii_case(prefix, text.substr(0, prefix.size()))) return false;
  return prefix.size() == text.size() || !is_continuation_byte(text[prefix.size()]);
}

std::vector<std::string> split_trimmed(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  while (true) {
    const auto at = text.find(separator);
    pieces.push_back(trim(text.substr(0, at)));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + separator.size());
  }
}

}  // namespace

const json::RecordDesc<PowerToysSetting>& json_descriptor(json::Tag<PowerToysSetting>) {
  using json::field;
  static const auto d = json::record<PowerToysSetting>(
      "PowerToysSetting", field<&PowerToysSetting::Name>("Name"), field<&PowerToysSetting::Areas>("Areas").defaulted(),
      field<&PowerToysSetting::Type>("Type"), field<&PowerToysSetting::AltNames>("AltNames").defaulted(),
      field<&PowerToysSetting::Command>("Command"), field<&PowerToysSetting::IntroducedInBuild>("IntroducedInBuild"),
      field<&PowerToysSetting::DeprecatedInBuild>("DeprecatedInBuild"),
      field<&PowerToysSetting::AppHomepageScore>("AppHomepageScore").defaulted());
  return d;
}

Result<WindowsSettingsData> parse_windows_settings_data(std::string_view catalogue_text,
                                                        std::string_view resources_text) {
  WindowsSettingsData data;
  VEMRA_TRY_ASSIGN(auto document,
                   json::read_bytes<CatalogueDocument>(catalogue_text).context("read Windows Settings data"));
  data.entries = std::move(document.Settings);
  VEMRA_TRY_ASSIGN(data.english_resources,
                   (json::read_bytes<std::unordered_map<std::string, std::string>>(resources_text)
                        .context("read Windows Settings English resources")));
  return data;
}

const WindowsSettingsData& load_windows_settings_data() {
  static const WindowsSettingsData data = [] {
    auto parsed = parse_windows_settings_data(kBuiltinCatalogue, kBuiltinResources);
    if (!parsed) {
      std::cerr << "the built-in Windows Settings data and English resources must be valid JSON: "
                << parsed.error().message() << std::endl;
      std::abort();
    }
    return std::move(*parsed);
  }();
  return data;
}

std::string translate_windows_settings_text(const WindowsSettingsData& data, std::string_view language,
                                            std::string_view key) {
  std::string text = translate_text(language, kTranslationContext, key);
  if (text != key) return text;
  if (auto it = data.english_resources.find(std::string(key)); it != data.english_resources.end()) return it->second;
  return std::string(key);
}

std::string settings_breadcrumb(const WindowsSettingsData& data, const PowerToysSetting& entry,
                                std::string_view language) {
  std::string out = translate_windows_settings_text(data, language, entry.Type);
  for (const std::string& area : entry.Areas) {
    out.append(kBreadcrumbSeparator);
    out.append(translate_windows_settings_text(data, language, area));
  }
  return out;
}

std::vector<std::string> settings_display_names(std::string_view key) {
  std::vector<std::string> names;
  for (std::string_view language : {"en", "zh-CN"}) {
    for (const std::string& piece : split_trimmed(translate_text(language, kTranslationContext, key), "|")) {
      push_unique_text(names, piece);
    }
  }
  return names;
}

void push_unique_text(std::vector<std::string>& list, std::string_view text) {
  if (trim(text).empty()) return;
  for (const std::string& held : list) {
    if (equals_ignore_ascii_case(held, text)) return;
  }
  list.emplace_back(text);
}

SearchMetadata build_settings_metadata(const WindowsSettingsData& data, const PowerToysSetting& entry) {
  SearchMetadata metadata;
  auto push_names = [](std::vector<std::string>& list, std::string_view key) {
    for (const std::string& name : settings_display_names(key)) push_unique_text(list, name);
  };
  for (const std::string& alt : entry.AltNames) push_names(metadata.keywords, alt);
  push_names(metadata.context, entry.Type);
  for (const std::string& area : entry.Areas) push_names(metadata.context, area);
  push_unique_text(metadata.context, settings_breadcrumb(data, entry, "en"));
  push_unique_text(metadata.context, settings_breadcrumb(data, entry, "zh-CN"));
  if (entry.Type == "AppControlPanel") push_unique_text(metadata.technical, "Microsoft." + entry.Name);
  return metadata;
}

bool breadcrumb_prefix_matches(const std::vector<std::string>& parts, std::string_view text) {
  const std::vector<std::string> segments = split_trimmed(text, "\u203a");
  if (segments.size() < parts.size()) return false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!ascii_prefix_of(parts[i], segments[i])) return false;
  }
  return true;
}

bool match_settings_breadcrumb_query(const SearchResult& row, std::string_view query) {
  if (query.find('>') == std::string_view::npos) return true;
  std::string text = trim(query);
  while (!text.empty() && text.back() == '>') text.pop_back();
  const std::vector<std::string> parts = split_trimmed(text, ">");
  for (const std::string& part : parts) {
    if (part.empty()) return false;
  }
  if (breadcrumb_prefix_matches(parts, row.location)) return true;
  for (const std::string& context : row.metadata.context) {
    if (context.find("\u203a") != std::string::npos && breadcrumb_prefix_matches(parts, context)) return true;
  }
  return false;
}

const PowerToysSetting* find_control_panel_catalogue_entry(const WindowsSettingsData& data,
                                                           const SearchResult& row) {
  if (row.id.starts_with(kControlPanelTaskIdPrefix)) return nullptr;
  for (const PowerToysSetting& entry : data.entries) {
    if (entry.Type != "AppControlPanel" || entry.Command.size() <= 13 ||
        !std::string_view(entry.Command).starts_with(kControlPanelNamePrefix)) {
      continue;
    }
    const std::string_view name = std::string_view(entry.Command).substr(kControlPanelNamePrefix.size());
    for (const std::string& alias : row.aliases) {
      if (equals_ignore_ascii_case(alias, name)) return &entry;
    }
    for (const std::string& technical : row.metadata.technical) {
      if (equals_ignore_ascii_case(technical, name)) return &entry;
    }
  }
  return nullptr;
}

std::optional<SettingsRowKey> split_settings_row_id(std::string_view id) {
  if (!id.starts_with(kSettingsRowIdPrefix)) return std::nullopt;
  id.remove_prefix(kSettingsRowIdPrefix.size());
  SettingsRowKey key;
  const auto bar = id.find('|');
  key.name = std::string(id.substr(0, bar));
  if (bar != std::string_view::npos) key.command = std::string(id.substr(bar + 1));
  return key;
}

const PowerToysSetting* find_settings_row_entry(const WindowsSettingsData& data, std::string_view id) {
  const auto key = split_settings_row_id(id);
  if (!key) return nullptr;
  for (const PowerToysSetting& entry : data.entries) {
    if (entry.Name != key->name) continue;
    if (key->command && !equals_ignore_ascii_case(entry.Command, *key->command)) continue;
    return &entry;
  }
  return nullptr;
}

void localize_settings_row(const WindowsSettingsData& data, SearchResult& row, std::string_view language) {
  const PowerToysSetting* entry = find_settings_row_entry(data, row.id);
  if (entry == nullptr) return;
  row.title = translate_windows_settings_text(data, language, entry->Name);
  row.location = settings_breadcrumb(data, *entry, language);
}

}  // namespace vemra::windows_settings
