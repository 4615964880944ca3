// The settings catalogue, the value texts and the rows of each page, built from plain records.
#include "ui/settings/settings_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_values_p.h"

namespace vemra::ui::settings {
namespace {

// Checks the chain that turns settings into what the window lists: the fixed catalogue, the
// numeric ranges, the text of each value, and the finished rows of a page. Everything is built
// from a Config and plugin records made in memory, so no window or config file is involved. Rows
// are found by key, and the same key strings address catalogue settings, plugin preferences,
// trigger words and list positions. Where order matters, whole key lists are compared.
SettingsPlugins sample_plugins() {
  SettingsPluginInfo translate;
  translate.id = "translate";
  translate.name = "Translate";
  // The records include awkward cases: count has no default, mode has three options but two
  // labels, labelled defaults to a value outside its options, and free is an enum with no options
  // at all.
  translate.preferences = {
      {"count", "Count", "How many", "integer", {}, {}, json::Value()},
      {"mode", "Mode", "", "enum", {"a", "b", "c"}, {"A", "B"}, json::Value("b")},
      {"labelled", "Labelled", "", "enum", {"x", "y"}, {"Ex", "Why"}, json::Value("z")},
      {"free", "Free", "", "enum", {}, {}, json::Value()},
      {"on", "On", "", "bool", {}, {}, json::Value(true)},
      {"token", "Token", "", "password", {}, {}, json::Value("s3")},
      {"host", "Host", "", "text", {}, {}, json::Value()},
  };
  // The first command has a blank name and the second has its last flag off; the plugin page test
  // relies on both.
  translate.commands = {{"tr", "  ", {"tr", "translate"}, true}, {"fixed", "Fixed", {"fx"}, false}};
  SettingsPluginInfo alpha;
  alpha.id = "alpha";
  alpha.name = "Alpha";
  // Deliberately not alphabetical, so tests can tell the plugins' own order from a sorted one.
  return {translate, alpha};
}

// Keeps the row order, so one comparison checks which rows exist and where they stand.
std::vector<std::string> keys_of(const std::vector<SettingsEntry>& rows) {
  std::vector<std::string> keys;
  for (const SettingsEntry& row : rows) keys.push_back(row.key);
  return keys;
}

// Returns a pointer into the given vector, valid only while that vector lives and is not changed,
// so callers keep the rows in a named variable. A missing key gives null.
const SettingsEntry* row_of(const std::vector<SettingsEntry>& rows, const std::string& key) {
  for (const SettingsEntry& row : rows)
    if (row.key == key) return &row;
  return nullptr;
}

// Positions are pinned as well as the count, so inserting or moving an entry fails here even if
// each definition is fine by itself.
TEST(SettingsCatalogue, HoldsTwentySevenEntriesWithProvidersOwningTwentyOneToTwentyFive) {
  const std::vector<SettingDefinition> catalogue = build_settings_catalog();
  ASSERT_EQ(catalogue.size(), 27u);
  EXPECT_EQ(catalogue[0].key, "hotkey");
  EXPECT_EQ(catalogue[26].key, "shortcut_keywords.command");
  std::vector<std::string> providers;
  for (const SettingDefinition& d : catalogue)
    if (d.page == "providers") providers.push_back(d.key);
  EXPECT_EQ(providers, (std::vector<std::string>{"providers.store_apps", "providers.start_menu", "providers.desktop",
                                                 "providers.control_panel", "providers.indexed_extensions"}));
  // Counting from zero, entries 21 to 25 are indexes 20 to 24. With exactly five provider keys
  // found above, this proves that they form one unbroken block.
  for (std::size_t i = 20; i < 25; ++i) EXPECT_EQ(catalogue[i].page, "providers") << i;
  for (const SettingDefinition& d : catalogue) {
    // Options belong to choices alone, and the step differs from 1 only for numbers, so leftover
    // data on other kinds is caught.
    if (d.kind != "choice") {
      EXPECT_TRUE(d.options.empty()) << d.key;
    }
    if (d.kind != "number") {
      EXPECT_EQ(d.step, 1) << d.key;
    }
  }
  // The order counts too, because a row's selected index is a position in this list.
  EXPECT_EQ(catalogue[8].options, (std::vector<std::string>{"qt-quick", "qt-quick-opengl", "skia", "skia-opengl",
                                                            "software"}));
}

TEST(SettingsCatalogue, GivesTheNumericRangeOfCatalogueKeysAndNumericPreferences) {
  const SettingsPlugins plugins = sample_plugins();
  struct Case {
    std::string key;
    bool ok;
    // Step, minimum and maximum, in that order.
    SettingRange range;
  };
  // A catalogue key is answered even when it is not a number: theme gives a range of 0 to 0, so
  // success alone does not mean numeric. Plugin keys succeed only for an integer preference that
  // an installed plugin declares; an unknown plugin, an unknown preference or a text preference
  // fails with the same message.
  const Case cases[] = {
      {"list_item_height", true, {2, 36, 96}},
      {"font_size", true, {1, 11, 20}},
      {"theme", true, {1, 0, 0}},
      {"plugin:translate:pref:count", true, {10, -1000, 1000}},
      {"plugin:translate:pref:host", false, {}},
      {"plugin:translate:pref:missing", false, {}},
      {"plugin:gone:pref:count", false, {}},
      {"plugin:trans:pref:late:pref:count", false, {}},
      {"window_width", false, {}},
  };
  for (const Case& c : cases) {
    auto range = settings_entry_for_key(c.key, plugins);
    ASSERT_EQ(range.ok(), c.ok) << c.key;
    if (c.ok) {
      EXPECT_EQ(*range, c.range) << c.key;
    } else {
      EXPECT_EQ(range.error().message(), "setting does not support numeric input: " + c.key);
    }
  }
  // The key that worked above fails once the plugin list is empty, as the range depends on the
  // plugin's declaration.
  EXPECT_FALSE(settings_entry_for_key("plugin:translate:pref:count", {}).ok());
}

TEST(SettingsValues, ReadsEachKindOfKeyAsText) {
  Config config;
  config.list_item_height = 60;
  config.shortcut_keywords.command = "!";
  config.providers.indexed_extensions = {"url", "lnk"};
  // These plugins exist only in the Config. The lookup is given no plugin records, so it can
  // report stored values but not declared defaults.
  config.plugins["stored"].preferences = {{"n", json::Value(7)}, {"t", json::Value("hello")},
                                          {"z", json::Value()}};
  config.plugins["off"].enabled = false;
  struct Case {
    std::string key;
    std::string expected;
  };
  // Malformed or unknown keys give empty text, not an error. A plugin the Config does not mention
  // counts as enabled. Lists come out in two forms: extensions joined with semicolons,
  // result_order as a JSON array, while result_order.1 picks one element counting from zero, here
  // application. A stored null reads the same as an absent preference.
  const Case cases[] = {
      {"list_item_height", "60"},
      {"fuzzy_search", "true"},
      {"shortcut_keywords.command", "!"},
      {"providers.indexed_extensions", "url;lnk"},
      {"providers.store_apps", "true"},
      {"result_order", R"(["calculator","application","control_panel","settings","game","document","bookmark",)"
                       R"("window","other","unclassified","website"])"},
      {"result_order.1", "application"},
      {"no_such_key", ""},
      {"plugin:", ""},
      {"plugin:stored", ""},
      {"plugin:none:enabled", "true"},
      {"plugin:off:enabled", "false"},
      {"plugin:stored:pref:n", "7"},
      {"plugin:stored:pref:t", "hello"},
      {"plugin:stored:pref:z", ""},
      {"plugin:stored:pref:absent", ""},
      {"plugin:stored:abc", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(setting_value_text(config, c.key), c.expected) << c.key;
  // An empty list must give empty text, with no stray separator.
  config.providers.indexed_extensions.clear();
  EXPECT_EQ(setting_value_text(config, "providers.indexed_extensions"), "");
}

TEST(SettingsValues, ListsPagesLabelsFontsAndPluginOrder) {
  const SettingsPlugins plugins = sample_plugins();
  // Seven fixed pages; each installed plugin adds one, so the two samples make nine.
  EXPECT_EQ(settings_page_list("en", {}).size(), 7u);
  EXPECT_FALSE(settings_page_list("en", {})[6].has_children);
  const std::vector<SettingsPageItem> pages = settings_page_list("en", plugins);
  ASSERT_EQ(pages.size(), 9u);
  // The plugins page is marked as having children only when plugins exist; their pages follow it
  // one level deeper.
  EXPECT_EQ(pages[6], (SettingsPageItem{"plugins", "Plugins", 0, true}));
  EXPECT_EQ(pages[7], (SettingsPageItem{"plugin/translate", "Translate", 1, false}));
  EXPECT_EQ(settings_page_list("zh-CN", {})[0].title, "通用");
  EXPECT_EQ(settings_page_title("plugin/alpha", "en", plugins), "Alpha");
  // With no plugin to take a name from, the page id itself is the title.
  EXPECT_EQ(settings_page_title("plugin/gone", "en", plugins), "plugin/gone");
  EXPECT_EQ(settings_page_title("updates", "en", plugins), "Updates");

  struct Label {
    std::string key, value, label;
  };
  // Labels depend on the key and the exact value together: light is Light for theme but stays
  // light for language. Text without a label is shown as it is.
  const Label labels[] = {{"theme", "light", "Light"},          {"language", "light", "light"},
                          {"theme", "Light", "Light"},          {"font_family", "", "System default"},
                          {"renderer", "skia-opengl", "Skia OpenGL"}, {"file_search_backend", "auto", "Automatic"}};
  for (const Label& l : labels) EXPECT_EQ(settings_option_label("en", l.key, l.value), l.label) << l.value;

  const std::vector<std::string> installed = {"DejaVu Sans", "Segoe UI"};
  // The empty first entry stands for the system default. The current font is matched without
  // regard to case, so segoe ui adds no duplicate.
  EXPECT_EQ(font_family_options("segoe ui", installed), (std::vector<std::string>{"", "DejaVu Sans", "Segoe UI"}));
  // A configured font that is not installed is added at the end, otherwise the current value would
  // have no entry to select.
  EXPECT_EQ(font_family_options("Gone Sans", installed),
            (std::vector<std::string>{"", "DejaVu Sans", "Segoe UI", "Gone Sans"}));

  Config config;
  config.plugin_order = {"translate", "uninstalled"};
  // The stored id without an installed plugin is dropped, and alpha, which is installed but not
  // listed, follows the listed ones.
  EXPECT_EQ(effective_order(config, plugins), (std::vector<std::string>{"translate", "alpha"}));
  config.plugin_order.clear();
  // With no stored order the result is alphabetical, not the order in which the plugins were
  // given.
  EXPECT_EQ(effective_order(config, plugins), (std::vector<std::string>{"alpha", "translate"}));
}

// No plugins are passed here, so the plugins page shrinks to its information row. An unknown page
// gives no rows instead of failing.
TEST(SettingsPages, BuildsTheRowsOfEachFixedPageInOrder) {
  Config config;
  config.providers.indexed_directories = {"/data/one", "/data/two"};
  // The trailing space in the keyword is on purpose; the row must show it trimmed.
  config.shortcuts = {ShortcutConfig{"Docs", "d ", "", "url", "search", "https://d/?q={query}", "", "", ""}};
  struct Case {
    std::string page;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"general", {"hotkey", "show_on_startup", "run_at_sign_in", "hide_on_focus_loss", "create_desktop_shortcut"}},
      // There are no Start menu folders here, so its toggle is not offered.
      {"providers",
       {"providers.store_apps", "providers.desktop", "providers.control_panel", "providers.indexed_extensions",
        "providers.indexed_directories:add", "providers.indexed_directories:0", "providers.indexed_directories:1"}},
      {"shortcuts", {"shortcut_keywords.web_search", "shortcut_keywords.command", "shortcuts:add", "shortcuts:0"}},
      {"updates", {"check_updates"}},
      {"plugins", {"plugins.info"}},
      {"nowhere", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(keys_of(build_settings_page(config, {}, c.page, "en")), c.keys) << c.page;

  const std::vector<SettingsEntry> shortcuts = build_settings_page(config, {}, "shortcuts", "en");
  const SettingsEntry* docs = row_of(shortcuts, "shortcuts:0");
  ASSERT_TRUE(docs);
  EXPECT_EQ(docs->title, "Docs");
  // The keyword comes first, then the separator, which stays even though the text after it is
  // empty.
  EXPECT_EQ(docs->description, "d · ");
  EXPECT_EQ(docs->shortcut_prefix, "d");
  EXPECT_EQ(docs->shortcut_template, "https://d/?q={query}");
  EXPECT_EQ(docs->selected_index, 0);
  // The row for adding a shortcut already carries a usable mode and type, so a new entry starts
  // from url and execute.
  EXPECT_EQ(row_of(shortcuts, "shortcuts:add")->shortcut_mode, "execute");
  EXPECT_EQ(row_of(shortcuts, "shortcuts:add")->shortcut_type, "url");

  const std::vector<SettingsEntry> updates = build_settings_page(config, {}, "updates", "en");
  EXPECT_EQ(updates[0].description,
            "Installed version: v0.1.9. Check the official Vemra update service. You will confirm before installing.");
  EXPECT_EQ(updates[0].value, "Check now");
  EXPECT_EQ(build_settings_page(config, {}, "plugins", "en")[0].title, "No plugins installed");
  // The information row is there with or without plugins; only its wording changes.
  EXPECT_EQ(build_settings_page(config, sample_plugins(), "plugins", "en")[0].title, "Plugin settings");
}

TEST(SettingsPages, CatalogueRowsCarryValueOptionsAndSelection) {
  Config config;
  config.theme = "Dark";  // not one of the options: nothing is selected
  config.language = "zh-CN";
  const std::vector<SettingsEntry> rows = build_settings_page(config, {}, "appearance", "en");
  const SettingsEntry* theme = row_of(rows, "theme");
  ASSERT_TRUE(theme);
  // Matching is exact: Dark is not the option dark, so the index is -1 instead of pointing at a
  // near match.
  EXPECT_EQ(theme->selected_index, -1);
  EXPECT_EQ(option_texts(theme->option_labels), (std::vector<std::string>{"System", "Light", "Dark"}));
  const SettingsEntry* language = row_of(rows, "language");
  // Third in the list, counted from zero.
  EXPECT_EQ(language->selected_index, 2);
  EXPECT_EQ(language->value, "zh-CN");
  const SettingsEntry* height = row_of(rows, "list_item_height");
  EXPECT_EQ(height->kind, "number");
  EXPECT_EQ(height->value, "50");
  // The limits travel with the row and are the same as the catalogue range for this key.
  EXPECT_EQ((std::vector<int>{height->minimum, height->maximum, height->step}), (std::vector<int>{36, 96, 2}));
  const SettingsEntry* font = row_of(rows, "font_family");
  // Only the first entry is checked, since the rest depends on the fonts of the machine. It is the
  // empty value, which is also the default setting, so it is selected and labelled as the system
  // default.
  EXPECT_EQ(option_texts(font->option_values).front(), "");
  EXPECT_EQ(font->selected_index, 0);
  EXPECT_EQ(option_texts(font->option_labels).front(), "System default");
}

TEST(SettingsPages, SearchPageListsResultTypesThenPluginsWithTheirPositions) {
  Config config;
  // alpha is left out, so its place after translate comes from the effective order, not from the
  // Config.
  config.plugin_order = {"translate"};
  const std::vector<SettingsEntry> rows = build_settings_page(config, sample_plugins(), "search", "en");
  const SettingsEntry* fifth = row_of(rows, "priority:category:game");
  ASSERT_TRUE(fifth);
  EXPECT_EQ(fifth->title, "Games");
  // The shown position counts from 1 and the index from 0, so the fifth result type has value 5
  // and index 4.
  EXPECT_EQ(fifth->value, "5");
  EXPECT_EQ(fifth->selected_index, 4);
  // There are eleven result types, so the last index is 10. The range holds positions to move to,
  // not values to step through.
  EXPECT_EQ((std::vector<int>{fifth->minimum, fifth->maximum, fifth->step}), (std::vector<int>{0, 10, 0}));
  ASSERT_TRUE(fifth->drag_data);
  // The dragged text is the row's own key, which lets a drop tell which row was moved.
  EXPECT_EQ(fifth->drag_data->text, "priority:category:game");
  const std::vector<std::string> keys = keys_of(rows);
  // Only the tail is compared, as the result types come before it. The subtraction needs at least
  // four rows.
  const auto tail = std::vector<std::string>(keys.end() - 4, keys.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"priority:plugin-heading", "priority:plugin:translate",
                                            "priority:plugin:alpha", "priority:reset"}));
  EXPECT_EQ(row_of(rows, "priority:plugin:alpha")->title, "Alpha");
  EXPECT_EQ(row_of(rows, "priority:plugin:alpha")->value, "2");
  // Reset is an action and has no place in the order, so it cannot be dragged.
  EXPECT_FALSE(row_of(rows, "priority:reset")->drag_data);
}

TEST(SettingsPages, PluginPageShowsEnabledPreferencesAndCustomTriggerWords) {
  Config config;
  // A stored value that is not an option, to see what the row shows for it.
  config.plugins["translate"].preferences["mode"] = json::Value("zz");
  // Custom words replace the command's own tr and translate; they are not added to them.
  config.plugins["translate"].command_action_words["tr"] = {"t1", "t2"};
  const std::vector<SettingsEntry> rows = build_settings_page(config, sample_plugins(), "plugin/translate", "en");
  // The command named fixed has no row, because its trigger words cannot be changed.
  EXPECT_EQ(keys_of(rows), (std::vector<std::string>{
                               "plugin:translate:enabled", "plugin:translate:pref:count", "plugin:translate:pref:mode",
                               "plugin:translate:pref:labelled", "plugin:translate:pref:free",
                               "plugin:translate:pref:on", "plugin:translate:pref:token", "plugin:translate:pref:host",
                               "plugin:translate:command:tr:action_words"}));
  struct Case {
    std::string key, kind, value;
    int selected;
  };
  // An integer without a default shows 0, an enum without options becomes a text field, and a
  // password becomes a secret. For zz and z the row keeps the unknown value but selects index 0,
  // unlike a catalogue choice, which gives -1. Rows that offer no choice also carry -1.
  const Case cases[] = {
      {"plugin:translate:enabled", "toggle", "true", -1},
      {"plugin:translate:pref:count", "number", "0", -1},
      {"plugin:translate:pref:mode", "choice", "zz", 0},
      {"plugin:translate:pref:labelled", "choice", "z", 0},
      {"plugin:translate:pref:free", "text", "", -1},
      {"plugin:translate:pref:on", "toggle", "true", -1},
      {"plugin:translate:pref:token", "secret", "s3", -1},
      {"plugin:translate:command:tr:action_words", "text", "t1, t2", -1},
  };
  for (const Case& c : cases) {
    const SettingsEntry* row = row_of(rows, c.key);
    // Stops before the null pointer would be read if a key is missing.
    ASSERT_TRUE(row) << c.key;
    EXPECT_EQ(row->kind, c.kind) << c.key;
    EXPECT_EQ(row->value, c.value) << c.key;
    EXPECT_EQ(row->selected_index, c.selected) << c.key;
  }
  // Three options with two labels show the options themselves.
  EXPECT_EQ(option_texts(row_of(rows, "plugin:translate:pref:mode")->option_labels),
            (std::vector<std::string>{"a", "b", "c"}));
  // Here the label count equals the option count, so the labels are used.
  EXPECT_EQ(option_texts(row_of(rows, "plugin:translate:pref:labelled")->option_labels),
            (std::vector<std::string>{"Ex", "Why"}));
  // The command's name is only spaces, so the title falls back to its id.
  EXPECT_EQ(row_of(rows, "plugin:translate:command:tr:action_words")->title, "Trigger words: tr");
}

}  // namespace
}  // namespace vemra::ui::settings
