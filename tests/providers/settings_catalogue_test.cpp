#include "providers/settings_catalogue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixture_catalogue.h"

namespace vemra::windows_settings {
namespace {

SearchResult record(std::string id, ResultCategory category, std::string title, std::string location = {}) {
  SearchResult r;
  r.id = std::move(id);
  r.category = category;
  r.title = std::move(title);
  r.location = std::move(location);
  return r;
}

// One group of the application index, localised through the fixture catalogue.
std::vector<SearchResult> index_group(bool settings, const std::vector<SearchResult>& records, std::string_view query,
                                      const std::string& language = "en",
                                      const WindowsSettingsData& data = fixture_catalogue()) {
  auto holder = std::make_shared<engine::AppIndexHolder>(engine::build_published_index(records));
  engine::AppIndexProvider provider(holder, settings, make_settings_catalogue(data));
  provider.set_language(language);
  return provider.search(query);
}

std::vector<SearchResult> fixture_records() {
  SearchResult task = record("control-panel-task:fonts-preview", ResultCategory::ControlPanel, "Preview fonts",
                             "Hardware and Sound");
  SearchResult page = record("settings:display", ResultCategory::Settings, "display");
  page.launch_target = Path("ms-settings:display");
  SearchResult item = record("control-panel:fonts", ResultCategory::ControlPanel, "fonts");
  item.metadata.technical = {"Microsoft.Fonts"};
  SearchResult unknown = record("windows-settings:powertoys:Nowhere", ResultCategory::Settings, "Kept", "Stored");
  SearchResult app = record("app:sysmon", ResultCategory::Application, "System Monitor", "Settings \xE2\x80\xBA System");
  SearchResult editor = record("app:editor", ResultCategory::Application, "Editor");
  return {task, page, app, item, editor, unknown};
}

TEST(SettingsCatalogue, LocalisesControlPanelAndSettingsRecords) {
  struct Case {
    std::string language;
    std::vector<std::pair<std::string, std::string>> titles_and_locations;
  };
  const Case cases[] = {
      {"en",
       {{"Preview fonts", "Control Panel \xE2\x86\x92 Hardware and Sound"},
        {"Display", "Settings \xE2\x80\xBA System"},
        {"Fonts", "Control Panel \xE2\x80\xBA Appearance and Personalization"},
        {"Kept", "Stored"}}},
      {"zh-CN",
       {{"Preview fonts", "\xE6\x8E\xA7\xE5\x88\xB6\xE9\x9D\xA2\xE6\x9D\xBF \xE2\x86\x92 Hardware and Sound"},
        {"\xE6\x98\xBE\xE7\xA4\xBA", "\xE8\xAE\xBE\xE7\xBD\xAE \xE2\x80\xBA \xE7\xB3\xBB\xE7\xBB\x9F"},
        {"\xE5\xAD\x97\xE4\xBD\x93",
         "\xE6\x8E\xA7\xE5\x88\xB6\xE9\x9D\xA2\xE6\x9D\xBF \xE2\x80\xBA \xE5\xA4\x96\xE8\xA7\x82\xE5\x92\x8C\xE4\xB8\xAA"
         "\xE6\x80\xA7\xE5\x8C\x96"},
        {"Kept", "Stored"}}},
  };
  for (const Case& c : cases) {
    const std::vector<SearchResult> out = index_group(true, fixture_records(), "", c.language);
    ASSERT_EQ(out.size(), c.titles_and_locations.size()) << c.language;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].title, c.titles_and_locations[i].first) << c.language << " " << out[i].id;
      EXPECT_EQ(out[i].location, c.titles_and_locations[i].second) << c.language << " " << out[i].id;
    }
  }
}

TEST(SettingsCatalogue, WithoutEntriesOnlyTasksMove) {
  const WindowsSettingsData empty;
  const std::vector<SearchResult> out = index_group(true, fixture_records(), "", "en", empty);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].location, "Control Panel \xE2\x86\x92 Hardware and Sound");
  EXPECT_EQ(out[1].title, "display");
  EXPECT_EQ(out[2].title, "fonts");
  EXPECT_EQ(out[3].location, "Stored");
}

TEST(SettingsCatalogue, BreadcrumbQueryKeepsMatchingSettingsAndGivesMatchesTheQueryAsAlias) {
  const std::vector<SearchResult> settings = index_group(true, fixture_records(), "  settings > sys ");
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_EQ(settings[0].id, "settings:display");
  ASSERT_FALSE(settings[0].aliases.empty());
  EXPECT_EQ(settings[0].aliases.back(), "settings > sys");

  // Applications are not filtered; the one whose location matches gets the alias too.
  const std::vector<SearchResult> apps = index_group(false, fixture_records(), "  settings > sys ");
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0].aliases, std::vector<std::string>{"settings > sys"});
  EXPECT_TRUE(apps[1].aliases.empty());
  for (const SearchResult& app : index_group(false, fixture_records(), "system")) EXPECT_TRUE(app.aliases.empty());
}

}  // namespace
}  // namespace vemra::windows_settings
