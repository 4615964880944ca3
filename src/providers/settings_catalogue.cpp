#include "providers/settings_catalogue.h"

#include <utility>
#include <vector>

namespace vemra::windows_settings {
namespace {

engine::CatalogueEntry catalogue_entry(const PowerToysSetting& setting) {
  return {setting.Name, setting.Type, setting.Command, setting.Areas};
}

class Catalogue final : public engine::SettingsCatalogue {
 public:
  explicit Catalogue(const WindowsSettingsData& data) : data_(data) {
    entries_.reserve(data.entries.size());
    for (const PowerToysSetting& setting : data.entries) entries_.push_back(catalogue_entry(setting));
  }

  std::string translate(const std::string& language, std::string_view name) override {
    return translate_windows_settings_text(data_, language, name);
  }

  const std::vector<engine::CatalogueEntry>& entries() override { return entries_; }

  std::optional<engine::CatalogueEntry> find_control_panel_entry(const SearchResult& record) override {
    const PowerToysSetting* found = find_control_panel_catalogue_entry(data_, record);
    if (found == nullptr) return std::nullopt;
    return catalogue_entry(*found);
  }

  std::string breadcrumb(const engine::CatalogueEntry& entry, const std::string& language) override {
    // The breadcrumb is made of the type and the areas alone.
    PowerToysSetting setting;
    setting.Type = entry.application_key;
    setting.Areas = entry.path;
    return settings_breadcrumb(data_, setting, language);
  }

  bool match_breadcrumb_query(const SearchResult& record, std::string_view query) override {
    return match_settings_breadcrumb_query(record, query);
  }

 private:
  const WindowsSettingsData& data_;
  std::vector<engine::CatalogueEntry> entries_;
};

}  // namespace

std::shared_ptr<engine::SettingsCatalogue> make_settings_catalogue(const WindowsSettingsData& data) {
  return std::make_shared<Catalogue>(data);
}

}  // namespace vemra::windows_settings
