// The settings controller on the real settings window offscreen: pages opened, rows edited
// through the window's callbacks and clicks, and what "config.json" holds afterwards.
#include "ui/settings/settings_controller.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/config/config_file.h"
#include "core/config/config_normalize.h"
#include "platform/font_families.h"
#include "platform/linux/linux_platform.h"
#include "settings_fixture.h"
#include "support/temp_dir.h"
#include "utils/text.h"

namespace vemra::ui::settings {
namespace {

namespace fs = std::filesystem;
using test::click;
using test::in_row;

SettingsPlugins sample_plugins() {
  SettingsPluginInfo weather;
  weather.id = "weather";
  weather.name = "Weather";
  weather.commands = {{"forecast", "Forecast", {"wx"}, true}};
  SettingsPluginInfo alpha;
  alpha.id = "alpha";
  alpha.name = "Alpha";
  return {alpha, weather};
}

class SettingsController : public ::testing::Test {
 protected:
  void SetUp() override {
    Config start;
    start.theme = "light";
    ASSERT_TRUE(save_config(start).ok());
    window_ = test::make_shown_settings_window();
    ASSERT_TRUE(window_);
    // Tall enough that the rows clicked below are on screen.
    window_->window()->resize(900, 1000);
    test::settle();
    context_.plugins = sample_plugins();
    context_.settings = window_;
    context_.platform = platform::linux_desktop::make_linux_platform();
    context_.animations_enabled = std::make_shared<std::atomic<bool>>(true);
  }

  ui::settings::SettingsController& controller() {
    if (!controller_) controller_ = std::make_unique<ui::settings::SettingsController>(context_);
    return *controller_;
  }

  Config saved() const {
    auto loaded = load_config_from(dir_.path() / "data" / "config.json");
    EXPECT_TRUE(loaded.ok()) << loaded.error().chain();
    return loaded.ok() ? loaded.value() : Config{};
  }

  std::vector<std::string> shown_keys() const {
    std::vector<std::string> keys;
    if (auto model = window_->get_entries())
      for (const SettingsEntry& row : model->rows()) keys.push_back(row.key);
    return keys;
  }

  int row_index(const std::string& key) const {
    const std::vector<std::string> keys = shown_keys();
    const auto at = std::find(keys.begin(), keys.end(), key);
    return at == keys.end() ? -1 : static_cast<int>(at - keys.begin());
  }

  const SettingsEntry& shown_row(const std::string& key) const {
    static const SettingsEntry kNone;
    const int index = row_index(key);
    return index < 0 ? kNone : window_->get_entries()->rows()[static_cast<std::size_t>(index)];
  }

  // The window's edits are saved on the settings worker: waits for their answers.
  void edited() { ASSERT_TRUE(test::wait_for([&] { return context_.edits->idle(); }, 20000)); }

  void select(const std::string& page) {
    window_->invoke_page_selected(page);
    test::settle();
  }

  test::TempDir dir_;
  test::ScopedEnv data_{"VEMRA_PORTABLE_DIR", dir_.path().c_str()};
  SettingsWindowHandle window_;
  SettingsContext context_;
  std::unique_ptr<ui::settings::SettingsController> controller_;
};

TEST_F(SettingsController, OpensOnGeneralAndShowsTheSelectedPage) {
  controller().open();
  test::settle();
  EXPECT_TRUE(window_->window()->isVisible());
  ASSERT_TRUE(window_->get_pages());
  EXPECT_EQ(window_->get_pages()->rows().size(), 9u);
  EXPECT_EQ(window_->get_current_page_title(), "General");
  EXPECT_EQ(shown_keys(), (std::vector<std::string>{"hotkey", "show_on_startup", "run_at_sign_in",
                                                    "hide_on_focus_loss", "create_desktop_shortcut"}));
  window_->set_status_text("stale");
  select("plugin/weather");
  EXPECT_EQ(window_->get_current_page_id(), "plugin/weather");
  EXPECT_EQ(window_->get_current_page_title(), "Weather");
  EXPECT_EQ(window_->get_status_text(), "");
  EXPECT_EQ(shown_keys(), (std::vector<std::string>{"plugin:weather:enabled",
                                                    "plugin:weather:command:forecast:action_words"}));
  EXPECT_NE(in_row(window_, 0, "toggle_switch"), nullptr);
}

TEST_F(SettingsController, AToggleClickSavesItAndRewritesOnlyThatRow) {
  controller();
  auto model = window_->get_entries();
  ASSERT_TRUE(model);
  QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
  QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
  controller().config_reloaded(saved());
  EXPECT_EQ(changed.count(), 0);

  const int row = row_index("show_on_startup");
  click(window_, in_row(window_, row, "toggle_click_area"));
  edited();
  EXPECT_FALSE(saved().show_on_startup);
  EXPECT_EQ(shown_row("show_on_startup").value, "false");
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), row);
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(window_->get_entries(), model);
}

TEST_F(SettingsController, StepsANumberChoosesAppliesATextAndResetsTheOrder) {
  controller();
  select("appearance");
  click(window_, in_row(window_, row_index("font_size"), "increment_click_area"));
  edited();
  EXPECT_EQ(saved().font_size, 15u);
  EXPECT_EQ(shown_row("font_size").value, "15");
  EXPECT_EQ(window_->get_font_size(), 15.0f);

  window_->invoke_setting_changed(std::string("theme"), std::string("dark"));
  edited();
  EXPECT_EQ(saved().theme, "dark");
  EXPECT_TRUE(window_->get_dark_mode());
  EXPECT_EQ(shown_row("theme").selected_index, 2);

  window_->invoke_setting_changed(std::string("accent_color"), std::string("#ABCDEF"));
  edited();
  EXPECT_EQ(saved().accent_color, "#abcdef");
  EXPECT_EQ(shown_row("accent_color").value, "#abcdef");
  EXPECT_EQ(window_->get_accent_color(), (Color{0xAB, 0xCD, 0xEF, 0xFF}));

  window_->invoke_setting_changed(std::string("accent_color"), std::string("blue"));
  edited();
  EXPECT_TRUE(window_->get_status_is_error());
  EXPECT_EQ(window_->get_status_text(), "Accent color must be empty, system, or an explicit #RRGGBB value");
  EXPECT_EQ(saved().accent_color, "#abcdef");

  select("search");
  EXPECT_EQ(window_->get_status_text(), "");
  window_->invoke_setting_changed(std::string("priority:category:application"), std::string("__move_up__"));
  edited();
  EXPECT_EQ(saved().result_order.front(), "application");
  EXPECT_EQ(shown_row("priority:category:application").value, "1");
  window_->invoke_setting_changed(std::string("priority:reset"), std::string("__reset__"));
  edited();
  EXPECT_EQ(saved().result_order, default_result_order());
  EXPECT_EQ(saved().plugin_order, (std::vector<std::string>{"alpha", "weather"}));
}

TEST_F(SettingsController, ATypedKeywordIsAppliedWithTheApplyButton) {
  controller();
  select("shortcuts");
  const int row = row_index("shortcut_keywords.web_search");
  QWindow* win = window_->window();
  click(window_, in_row(window_, row, "text_input"));
  QTest::keyClick(win, Qt::Key_End);
  QTest::keyClick(win, Qt::Key_Backspace);
  QTest::keyClick(win, Qt::Key_S);
  test::settle();
  click(window_, in_row(window_, row, "apply_click_area"));
  edited();
  EXPECT_EQ(saved().shortcut_keywords.web_search, "s");
  EXPECT_EQ(shown_row("shortcut_keywords.web_search").value, "s");
  EXPECT_FALSE(in_row(window_, row, "apply_click_area"));  // the draft is the stored value again

  // ">" is the command keyword: refused, and the file keeps "s".
  click(window_, in_row(window_, row, "text_input"));
  QTest::keyClick(win, Qt::Key_End);
  QTest::keyClick(win, Qt::Key_Backspace);
  QTest::keyClick(win, Qt::Key_Greater, Qt::ShiftModifier);
  test::settle();
  click(window_, in_row(window_, row, "apply_click_area"));
  edited();
  EXPECT_EQ(window_->get_status_text(), "Built-in shortcut keywords must be different");
  EXPECT_EQ(saved().shortcut_keywords.web_search, "s");
}

TEST_F(SettingsController, DropsReorderWithinOneListOnly) {
  controller();
  select("search");
  const auto drag = [](std::string text) { return DragData{std::move(text)}; };
  EXPECT_TRUE(window_->invoke_can_drop_priority(drag("priority:plugin:alpha"), std::string("priority:plugin:weather")));
  EXPECT_FALSE(
      window_->invoke_can_drop_priority(drag("priority:plugin:alpha"), std::string("priority:category:game")));
  EXPECT_FALSE(window_->invoke_can_drop_priority(DragData{}, std::string("priority:category:game")));

  window_->invoke_priority_dropped(drag("priority:category:website"), std::string("priority:category:calculator"),
                                   false);
  edited();
  EXPECT_EQ(saved().result_order.front(), "website");
  EXPECT_EQ(shown_row("priority:category:website").value, "1");
  window_->invoke_priority_dropped(drag("priority:plugin:alpha"), std::string("priority:plugin:weather"), true);
  edited();
  EXPECT_EQ(saved().plugin_order, (std::vector<std::string>{"weather", "alpha"}));

  const Config before = saved();
  window_->invoke_priority_dropped(drag("priority:plugin:alpha"), std::string("priority:category:game"), false);
  edited();
  EXPECT_EQ(window_->get_status_text(), "Priority items must be dropped within the same list");
  EXPECT_TRUE(window_->get_status_is_error());
  window_->invoke_priority_dropped(DragData{}, std::string("priority:category:game"), false);
  edited();
  EXPECT_EQ(window_->get_status_text(), "Type not supplied by data transfer");
  EXPECT_EQ(saved(), before);
}

// The global hotkey pauses while the hotkey field records, and comes back when the field has
// recorded, is cancelled, or goes with its page or the window.
TEST_F(SettingsController, TheHotkeyPausesWhileItsFieldRecords) {
  std::vector<bool> pauses;
  context_.services.pause_hotkey = [&pauses](bool paused) { pauses.push_back(paused); };
  controller().open();
  test::settle();
  auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString());
    QCoreApplication::sendEvent(window_->window(), &event);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString());
    QCoreApplication::sendEvent(window_->window(), &release);
  };
  auto record = [&] {
    click(window_, in_row(window_, row_index("hotkey"), "hotkey_click_area"));
    test::settle();
  };
  struct Case {
    const char* name;
    std::function<void()> end;
  };
  const std::vector<Case> cases = {
      {"ctrl tapped twice", [&] { press(Qt::Key_Control, Qt::ControlModifier); press(Qt::Key_Control, Qt::ControlModifier); }},
      {"escape", [&] { press(Qt::Key_Escape, Qt::NoModifier); }},
      {"another page", [&] { select("appearance"); select("general"); }},
      {"the window closed", [&] { window_->invoke_close_requested(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!window_->window()->isVisible()) controller().open();
    test::settle();
    pauses.clear();
    record();
    EXPECT_EQ(pauses, std::vector<bool>{true});
    c.end();
    test::settle();
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
  }
  edited();
}

TEST(SettingsDrops, MovesAnItemBeforeOrAfterItsTarget) {
  struct Case {
    std::string source, target;
    bool after;
    std::vector<std::string> expected;
    std::string error;
  };
  const Case cases[] = {
      {"a", "b", true, {"b", "a", "c"}, ""},
      {"a", "b", false, {"a", "b", "c"}, ""},
      {"c", "a", false, {"c", "a", "b"}, ""},
      {"b", "b", true, {"a", "b", "c"}, ""},
      {"x", "b", true, {}, "Priority item no longer exists: x"},
      {"a", "y", true, {}, "Priority drop target no longer exists: y"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> list = {"a", "b", "c"};
    const Status status = drop_priority_item(list, c.source, c.target, c.after);
    if (c.error.empty()) {
      ASSERT_TRUE(status.ok()) << c.source;
      EXPECT_EQ(list, c.expected) << c.source << ">" << c.target;
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().message(), c.error);
    }
  }
}

TEST(SettingsShortcutForm, ChecksAShortcutBeforeItIsStored) {
  const auto form = [](std::string prefix, std::string type = "url", std::string url = "https://x/?q={query}",
                       std::string target = "") {
    return ShortcutForm{"", " about ", "execute", " Name ", "", std::move(prefix), std::move(type), std::move(target),
                        std::move(url)};
  };
  struct Case {
    std::int32_t index;
    ShortcutForm form;
    std::string error;
  };
  const Case cases[] = {
      {-1, form(" docs "), ""},
      {0, form("g"), ""},
      {-1, form("g"), "Shortcut prefix is already in use"},
      {-1, form("G2"), ""},
      {-1, form("h"), ""},  // "H" is stored exactly; the comparison is exact
      {-1, form("W"), "Shortcut prefix is already used by a built-in shortcut"},
      {-1, form("WX"), "Shortcut prefix is already used by a plugin"},
      {-1, form(""), "Shortcut name and prefix are required"},
      {-1, form("d", "web"), "Invalid shortcut type"},
      {-1, ShortcutForm{"", "", "Execute", "N", "", "d", "url", "", "{query}"}, "Invalid shortcut mode"},
      {-1, form("d", "url", "https://x/"), "URL template must contain {query}"},
      {-1, form("d", "command", "", ""), "Application or command target is required"},
      {-1, form("d", "command", "", "ls"), ""},
      {5, form("d"), "Shortcut no longer exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form.prefix + " at " + std::to_string(c.index));
    Config config;
    config.shortcuts.push_back(ShortcutConfig{"Upper", "H ", "", "url", "execute", "https://h/{query}", "", "", ""});
    const Status status = save_shortcut_to_config(config, sample_plugins(), c.index, c.form);
    if (!c.error.empty()) {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(status.ok()) << status.error().chain();
    const ShortcutConfig& stored = c.index == -1 ? config.shortcuts.back() : config.shortcuts[0];
    EXPECT_EQ(stored.prefix, trim(c.form.prefix));
    EXPECT_EQ(stored.name, "Name");
    EXPECT_EQ(stored.description, "about");
  }
}

TEST_F(SettingsController, SavesAndDeletesShortcutsFromTheForm) {
  controller();
  select("shortcuts");
  window_->invoke_shortcut_saved(-1, std::string(""), std::string("Docs"), std::string("search"),
                                 std::string(" Docs "), std::string(""), std::string("d "), std::string("url"),
                                 std::string(""), std::string("https://docs/?q={query}"));
  edited();
  ASSERT_EQ(saved().shortcuts.size(), 2u);
  EXPECT_EQ(saved().shortcuts[1].prefix, "d ");  // the loader's form: one trailing blank
  EXPECT_EQ(shown_row("shortcuts:1").title, "Docs");
  EXPECT_EQ(shown_row("shortcuts:1").description, "d · Docs");
  EXPECT_EQ(window_->get_status_text(), "");

  window_->invoke_shortcut_deleted(-1);
  edited();
  EXPECT_EQ(window_->get_status_text(), "Shortcut no longer exists");
  window_->invoke_shortcut_deleted(0);
  edited();
  ASSERT_EQ(saved().shortcuts.size(), 1u);
  EXPECT_EQ(saved().shortcuts[0].name, "Docs");
  EXPECT_EQ(row_index("shortcuts:1"), -1);
  EXPECT_EQ(window_->get_status_text(), "");
}

TEST_F(SettingsController, BrowsedFolderIsIndexedAndACancelChangesNothing) {
  const fs::path folder = dir_.path() / "Music";
  fs::create_directories(folder);
  std::optional<std::string> answer;
  context_.services.pick_folder = [&](std::optional<std::uint64_t>) -> Result<std::optional<std::string>> {
    return answer;
  };
  controller();
  select("providers");
  const Config before = saved();
  window_->invoke_browse_folder(std::string("providers.indexed_directories:add"));
  edited();
  EXPECT_EQ(saved(), before);
  EXPECT_EQ(window_->get_status_text(), "");

  answer = folder.string();
  window_->invoke_browse_folder(std::string("providers.indexed_directories:add"));
  edited();
  EXPECT_EQ(saved().providers.indexed_directories, (std::vector<fs::path>{folder}));
  EXPECT_EQ(shown_row("providers.indexed_directories:0").value, folder.string());
  window_->invoke_browse_folder(std::string("providers.indexed_directories:add"));
  edited();
  EXPECT_EQ(window_->get_status_text(), "Folder is already indexed");
  EXPECT_TRUE(window_->get_status_is_error());
}

TEST_F(SettingsController, APluginPageWithoutItsPluginFallsBackToGeneral) {
  controller();
  select("plugin/weather");
  controller().set_plugins({sample_plugins()[0]});
  controller().config_reloaded(saved());
  EXPECT_EQ(window_->get_current_page_id(), "general");
  EXPECT_EQ(window_->get_current_page_title(), "General");
  EXPECT_EQ(window_->get_entries_scroll_offset(), 0.0f);
  EXPECT_EQ(window_->get_pages()->rows().size(), 8u);
}

TEST_F(SettingsController, SelectingAPageWithADamagedFileUsesTheDefaults) {
  controller();
  dir_.write("data/config.json", "{ not json");
  window_->set_status_text("stale");
  select("appearance");
  EXPECT_EQ(window_->get_status_text(), "");
  EXPECT_EQ(shown_row("theme").value, "system");
  window_->invoke_setting_changed(std::string("theme"), std::string("dark"));
  edited();
  EXPECT_TRUE(window_->get_status_is_error());
  EXPECT_EQ(test::read_file(dir_.path() / "data" / "config.json"), "{ not json");
}

TEST_F(SettingsController, FontChoicesAppearOnceTheWarmUpHasListedThem) {
  controller();
  select("appearance");
  controller().fonts_ready();
  std::vector<std::string> expected = {""};
  const auto& installed = platform::installed_font_families();
  expected.insert(expected.end(), installed.begin(), installed.end());
  EXPECT_EQ(option_texts(shown_row("font_family").option_values), expected);
}

TEST(SettingsPluginList, IsOrderedByLowerCasedName) {
  SettingsPlugins plugins(3);
  plugins[0].name = "beta";
  plugins[1].name = "Gamma";
  plugins[2].name = "Alpha";
  std::vector<std::string> names;
  for (const SettingsPluginInfo& plugin : ordered_settings_plugins(plugins)) names.push_back(plugin.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
}

}  // namespace
}  // namespace vemra::ui::settings
