#include "providers/windows_settings_data.h"

#include <gtest/gtest.h>

#include "fixture_catalogue.h"

namespace vemra::windows_settings {
namespace {

TEST(WindowsSettingsData, ReadsEntriesWithDefaultsAndSkipsUnknownKeys) {
  const WindowsSettingsData& data = fixture_catalogue();
  ASSERT_EQ(data.entries.size(), 23u);
  const PowerToysSetting& open = data.entries.front();
  EXPECT_EQ(open.Name, "OpenSettingsApp");
  EXPECT_TRUE(open.Areas.empty());
  EXPECT_TRUE(open.AltNames.empty());
  EXPECT_EQ(open.AppHomepageScore, 30);
  EXPECT_FALSE(open.IntroducedInBuild);
  const PowerToysSetting& devices = data.entries[6];
  EXPECT_EQ(devices.IntroducedInBuild, 22000u);
  EXPECT_FALSE(devices.DeprecatedInBuild);
  EXPECT_EQ(data.entries[2].AltNames, std::vector<std::string>{"Brightness"});
  EXPECT_EQ(data.entries[2].AppHomepageScore, 0);
  EXPECT_EQ(data.english_resources.at("Elsewhere"), "Somewhere else");
}

TEST(WindowsSettingsData, RejectsMalformedCatalogues) {
  struct Case {
    const char* catalogue;
    const char* message_part;
  };
  const Case cases[] = {
      {R"({"$schema": "x"})", "Settings"},
      {R"({"Settings": [], "Settings": []})", "duplicate field"},
      {R"({"Settings": [{"Name": "A", "Type": "AppSettingsApp"}]})", "Command"},
      {R"({"Settings": [{"Name": "A", "Name": "B", "Type": "T", "Command": "c"}]})", "duplicate field"},
      {R"({"Settings": [{"Name": "A", "Type": "T", "Command": "c", "IntroducedInBuild": -1}]})", "u32"},
      {R"({"Settings": [{"Name": "A", "Type": "T", "Command": "c", "AppHomepageScore": "high"}]})", "i32"},
      {R"({"Settings": [7]})", "struct PowerToysSetting"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_windows_settings_data(c.catalogue, "{}");
    ASSERT_FALSE(parsed) << c.catalogue;
    EXPECT_NE(parsed.error().chain().find(c.message_part), std::string::npos)
        << c.catalogue << ": " << parsed.error().chain();
  }
  EXPECT_FALSE(parse_windows_settings_data(R"({"Settings": []})", R"({"a": 1})"));
}

TEST(WindowsSettingsData, BuiltInCatalogueCarriesNoEntries) {
  EXPECT_TRUE(load_windows_settings_data().entries.empty());
  EXPECT_EQ(&load_windows_settings_data(), &load_windows_settings_data());
}

TEST(TranslateWindowsSettingsText, FallsBackToEnglishResourcesThenTheKey) {
  const WindowsSettingsData& data = fixture_catalogue();
  EXPECT_EQ(translate_windows_settings_text(data, "en", "AreaSystem"), "System");
  EXPECT_EQ(translate_windows_settings_text(data, "zh-CN", "AreaSystem"), "系统");
  EXPECT_EQ(translate_windows_settings_text(data, "en", "PluginTitle"), "Windows settings");
  EXPECT_EQ(translate_windows_settings_text(data, "zh-CN", "PluginTitle"), "Windows settings");
  EXPECT_EQ(translate_windows_settings_text(data, "zh-CN", "NoSuchKey"), "NoSuchKey");
}

TEST(SettingsNames, BreadcrumbsDisplayNamesAndMetadata) {
  const WindowsSettingsData& data = fixture_catalogue();
  const PowerToysSetting& display = data.entries[2];
  EXPECT_EQ(settings_breadcrumb(data, display, "en"), "Settings \u203a System");
  EXPECT_EQ(settings_breadcrumb(data, display, "zh-CN"), "设置 \u203a 系统");
  EXPECT_EQ(settings_breadcrumb(data, data.entries.front(), "en"), "Settings");
  EXPECT_EQ(settings_display_names("Display"), (std::vector<std::string>{"Display", "显示"}));
  EXPECT_EQ(settings_display_names("Brightness"), std::vector<std::string>{"Brightness"});

  const SearchMetadata metadata = build_settings_metadata(data, display);
  EXPECT_EQ(metadata.keywords, std::vector<std::string>{"Brightness"});
  EXPECT_EQ(metadata.context, (std::vector<std::string>{"Settings", "设置", "System", "系统", "Settings \u203a System",
                                                        "设置 \u203a 系统"}));
  EXPECT_TRUE(metadata.technical.empty());
  EXPECT_EQ(build_settings_metadata(data, fixture_entry("Fonts", "AppControlPanel")).technical,
            std::vector<std::string>{"Microsoft.Fonts"});
}

TEST(PushUniqueText, SkipsBlanksAndAsciiCaseRepeats) {
  std::vector<std::string> list;
  for (const char* text : {"Fonts", "FONTS", "   ", "", " Typeface ", "\u00c9cran", "\u00e9cran"}) {
    push_unique_text(list, text);
  }
  EXPECT_EQ(list, (std::vector<std::string>{"Fonts", " Typeface ", "\u00c9cran", "\u00e9cran"}));
}

TEST(MatchSettingsBreadcrumbQuery, MatchesPrefixesOfTheSegments) {
  SearchResult row;
  row.location = "Settings \u203a System";
  row.metadata.context = {"Settings", "设置 \u203a 系统"};
  struct Case {
    const char* query;
    bool matches;
  };
  const Case cases[] = {
      {"display", true},     {"set>sys", true},      {"SET > SYS", true},  {"set>sys>>", true},
      {">sys", false},       {"set>>sys", false},    {"set>sys>x", false}, {"Control Panel>System", false},
      {"设>系", true},       {"设置>系统", true},    {"settings>", true},  {"s\xe2>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(match_settings_breadcrumb_query(row, c.query), c.matches) << c.query;
  // A part ends on a character boundary of the segment.
  EXPECT_FALSE(breadcrumb_prefix_matches({"\xe8\xae"}, "设置"));
  EXPECT_TRUE(breadcrumb_prefix_matches({"设"}, " 设置 \u203a 系统"));
}

TEST(FindControlPanelCatalogueEntry, NamesTheEntryByCanonicalName) {
  const WindowsSettingsData& data = fixture_catalogue();
  SearchResult item;
  item.id = "control-panel:fonts";
  item.metadata.technical = {"microsoft.FONTS"};
  const PowerToysSetting* entry = find_control_panel_catalogue_entry(data, item);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Command, "control /name Microsoft.Fonts");
  item.id = "control-panel-task:fonts";
  EXPECT_EQ(find_control_panel_catalogue_entry(data, item), nullptr);
  item.id = "control-panel:fonts";
  item.metadata.technical = {"Microsoft.Font"};
  item.aliases = {"Microsoft.Fonts"};
  EXPECT_EQ(find_control_panel_catalogue_entry(data, item), entry);
}

TEST(SettingsRowIds, SplitAndLocalizeAtQueryTime) {
  EXPECT_EQ(split_settings_row_id("windows-settings:powertoys:Display|ms-settings:display"),
            (SettingsRowKey{"Display", "ms-settings:display"}));
  EXPECT_EQ(split_settings_row_id("windows-settings:powertoys:OpenSettingsApp"),
            (SettingsRowKey{"OpenSettingsApp", std::nullopt}));
  EXPECT_FALSE(split_settings_row_id("control-panel:fonts"));

  const WindowsSettingsData& data = fixture_catalogue();
  SearchResult row;
  row.id = "windows-settings:powertoys:Display|MS-SETTINGS:DISPLAY";
  localize_settings_row(data, row, "zh-CN");
  EXPECT_EQ(row.title, "显示");
  EXPECT_EQ(row.location, "设置 \u203a 系统");
  row.id = "windows-settings:powertoys:Display|ms-settings:easeofaccess-display";
  localize_settings_row(data, row, "en");
  EXPECT_EQ(row.location, "Settings \u203a Ease of Access");
  SearchResult other;
  other.id = "control-panel:x";
  other.title = "X";
  localize_settings_row(data, other, "zh-CN");
  EXPECT_EQ(other.title, "X");
}

}  // namespace
}  // namespace vemra::windows_settings
