// Applying settings to a real "config.json" in a temporary data folder, with the real settings
// window offscreen for the status line.
#include "ui/settings/settings_apply.h"
#include "ui/settings/settings_parse_p.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "core/config/config_file.h"
#include "launcher_fixture.h"
#include "platform/linux/linux_platform.h"
#include "support/temp_dir.h"

namespace vemra::ui::settings {
namespace {

namespace fs = std::filesystem;
using test::read_file;

// Runs setting changes through apply_setting() and checks both ends: the bytes of the config file
// on disk and what the settings window then shows. The fixture redirects the data, config and home
// folders into a temporary directory, then gives the context a window, a platform and these two
// plugins. A test normally saves a starting Config, calls apply(), which blocks until the edit
// queue is idle, and only then reads the file or the window; reading earlier would race with the
// save. The last tests need no fixture and call the parsing, translation and accent helpers
// directly.
SettingsPlugins sample_plugins() {
  SettingsPluginInfo weather;
  weather.id = "weather";
  weather.name = "Weather";
  weather.preferences = {{"days", "Days", "", "integer", {}, {}, json::Value(3)},
                         {"unit", "Unit", "", "enum", {"metric", "imperial"}, {}, json::Value("metric")}};
  SettingsPluginInfo alpha;
  alpha.id = "alpha";
  alpha.name = "Alpha";
  return {alpha, weather};
}

// Members are built before SetUp() runs, so the environment already points into the temporary
// folder when the window and the platform object are created.
class SettingsApply : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application object has to exist before a window can be created.
    test::ensure_offscreen_app();
    auto created = new_settings_window();
    ASSERT_TRUE(created.ok()) << created.error().chain();
    window_ = std::move(created).value();
    context_.plugins = sample_plugins();
    context_.settings = window_;
    context_.platform = platform::linux_desktop::make_linux_platform();
    // The flag is shared rather than copied, so a test can read back through context_ what the
    // applied change stored in it.
    context_.animations_enabled = std::make_shared<std::atomic<bool>>(true);
  }

  // Built from the temporary folder by hand, so it also proves that save_config(), which is given
  // no path, follows VEMRA_PORTABLE_DIR.
  fs::path config_path() const { return dir_ / "data" / "config.json"; }

  void save(const Config& config) { ASSERT_TRUE(save_config(config).ok()); }

  // Reads the file afresh instead of trusting anything in memory. The check is an EXPECT because
  // ASSERT cannot be used in a function that returns a value; on a load failure the test is marked
  // failed and goes on with a default Config.
  Config saved() const {
    auto loaded = load_config_from(config_path());
    EXPECT_TRUE(loaded.ok()) << loaded.error().chain();
    return loaded.ok() ? loaded.value() : Config{};
  }

  // The change is saved on the settings worker: waits for its answer.
  void apply(const std::string& key, const std::string& value) {
    apply_setting(context_, key, value);
    // A timeout here fails the test but returns only from apply(), so the caller's next checks
    // still run.
    ASSERT_TRUE(test::wait_for([&] { return context_.edits->idle(); }, 20000));
  }

  // Declared first because the initialisers below take its path. Members are destroyed in reverse
  // order, so the folder outlives the three variables that point into it.
  test::TempDir dir_;
  test::ScopedEnv data_{"VEMRA_PORTABLE_DIR", dir_.path().c_str()};
  // Keeps the sign-in entry out of the user's real autostart folder; it lands in xdg/autostart
  // under the temporary folder.
  test::ScopedEnv config_home_{"XDG_CONFIG_HOME", (dir_.path() / "xdg").c_str()};
  // The desktop shortcut is created in home/Desktop, so this keeps it off the real desktop.
  test::ScopedEnv home_{"HOME", (dir_.path() / "home").c_str()};
  SettingsWindowHandle window_;
  SettingsContext context_;
};

// One table covers three outcomes: the value is stored as given, stored in a corrected form, or
// refused with an exact message. Refusal has to leave the file byte for byte as it was.
TEST_F(SettingsApply, WritesNormalisesOrRefusesEachKindOfChange) {
  // The folder must exist on disk, since adding a missing one is refused. A later row has DOCS
  // indexed already and expects Docs to be refused, so the duplicate check ignores letter case.
  const fs::path folder_a = dir_.path() / "Docs";
  fs::create_directories(folder_a);
  struct Case {
    std::string key;
    std::string value;
    // Null when the case starts from the default Config.
    std::function<void(Config&)> setup;
    std::string error;  // empty: the change is saved
    // Null for refused changes, where the loop compares the raw file instead.
    std::function<void(const Config&)> check;
  };
  // Numbers move by their step and stop at the range ends: list_item_height goes 50 to 52 but
  // stays at 36, typed 200 becomes 96, and days goes from 995 to 1000, not 1005. With nothing
  // stored, days starts from the plugin's default, so 3 less 10 gives -7. Moving calculator up
  // changes nothing because it is already first. Moving weather up with old and alpha stored gives
  // weather, alpha, old: the installed plugins are ordered first and the id that is not installed
  // is kept at the end.
  const Case cases[] = {
      {"font_size", "__increment__", [](Config& c) { c.font_size = 20; }, "",
       [](const Config& c) { EXPECT_EQ(c.font_size, 20u); }},
      {"list_item_height", "__decrement__", [](Config& c) { c.list_item_height = 36; }, "",
       [](const Config& c) { EXPECT_EQ(c.list_item_height, 36u); }},
      {"list_item_height", "__increment__", [](Config& c) { c.list_item_height = 50; }, "",
       [](const Config& c) { EXPECT_EQ(c.list_item_height, 52u); }},
      {"plugin:weather:pref:days", "__increment__",
       [](Config& c) { c.plugins["weather"].preferences["days"] = json::Value(995); }, "",
       [](const Config& c) { EXPECT_EQ(c.plugins.at("weather").preferences.at("days"), json::Value(1000)); }},
      {"plugin:weather:pref:days", "__decrement__", nullptr, "",
       [](const Config& c) { EXPECT_EQ(c.plugins.at("weather").preferences.at("days"), json::Value(-7)); }},
      {"hotkey", "__increment__", nullptr, "setting is not numeric: hotkey", nullptr},
      {"font_size", "25", nullptr, "", [](const Config& c) { EXPECT_EQ(c.font_size, 20u); }},
      {"font_size", "abc", nullptr, "invalid unsigned integer for font_size: invalid digit found in string", nullptr},
      {"font_size", "", nullptr, "invalid unsigned integer for font_size: cannot parse integer from empty string",
       nullptr},
      {"list_item_height", "200", nullptr, "", [](const Config& c) { EXPECT_EQ(c.list_item_height, 96u); }},
      {"accent_color", "##ABCDEF", nullptr, "", [](const Config& c) { EXPECT_EQ(c.accent_color, "#abcdef"); }},
      {"accent_color", "   ", [](Config& c) { c.accent_color = "#123456"; }, "",
       [](const Config& c) { EXPECT_EQ(c.accent_color, ""); }},
      {"accent_color", "SyStem", nullptr, "", [](const Config& c) { EXPECT_EQ(c.accent_color, "system"); }},
      {"accent_color", "#abcde", nullptr, "Accent color must be empty, system, or an explicit #RRGGBB value",
       nullptr},
      {"theme", "__cycle__", nullptr, "", [](const Config& c) { EXPECT_EQ(c.theme, "light"); }},
      {"theme", "__cycle__", [](Config& c) { c.theme = "dark"; }, "",
       [](const Config& c) { EXPECT_EQ(c.theme, "system"); }},
      {"hotkey", "__cycle__", nullptr, "setting does not support choices: hotkey", nullptr},
      {"show_on_startup", "false", nullptr, "", [](const Config& c) { EXPECT_FALSE(c.show_on_startup); }},
      {"providers.desktop", "false", nullptr, "", [](const Config& c) { EXPECT_FALSE(c.providers.desktop); }},
      {"show_on_startup", "TRUE", nullptr, "expected a boolean, got TRUE", nullptr},
      {"file_search_backend", "everything", nullptr, "",
       [](const Config& c) { EXPECT_EQ(c.file_search_backend, "everything"); }},
      {"file_search_backend", "Everything", nullptr, "unknown file search backend: Everything", nullptr},
      {"file_search_keyword", "two words", nullptr, "",
       [](const Config& c) { EXPECT_EQ(c.file_search_keyword, "e"); }},
      {"font_family", "  DejaVu Sans ", nullptr, "",
       [](const Config& c) { EXPECT_EQ(c.font_family, "DejaVu Sans"); }},
      {"providers.indexed_extensions", ".LNK;exe; ;.lnk", nullptr, "",
       [](const Config& c) { EXPECT_EQ(c.providers.indexed_extensions, (std::vector<std::string>{"exe", "lnk"})); }},
      {"priority:category:calculator", "__move_up__", nullptr, "",
       [](const Config& c) { EXPECT_EQ(c.result_order.front(), "calculator"); }},
      {"priority:category:application", "__move_up__", nullptr, "",
       [](const Config& c) { EXPECT_EQ(c.result_order.front(), "application"); }},
      {"priority:category:files", "__move_up__", nullptr, "unknown result category: files", nullptr},
      {"priority:category:window", "sideways", nullptr, "invalid priority move: sideways", nullptr},
      {"priority:plugin:gone", "__move_up__", nullptr, "plugin is not installed: gone", nullptr},
      {"priority:plugin:weather", "__move_up__", [](Config& c) { c.plugin_order = {"old", "alpha"}; }, "",
       [](const Config& c) { EXPECT_EQ(c.plugin_order, (std::vector<std::string>{"weather", "alpha", "old"})); }},
      {"priority:reset", "anything",
       [](Config& c) {
         // Both lists are deliberately off: the first is short and reordered, the second names a
         // plugin that is not installed.
         c.result_order = {"website", "calculator"};
         c.plugin_order = {"weather", "old"};
       },
       "",
       [](const Config& c) {
         EXPECT_EQ(c.result_order, Config{}.result_order);
         // Reset writes out the installed plugins instead of leaving the list empty, and drops
         // old, unlike a move, which keeps it.
         EXPECT_EQ(c.plugin_order, (std::vector<std::string>{"alpha", "weather"}));
       }},
      {"providers.indexed_directories:add", folder_a.string(), nullptr, "",
       [&](const Config& c) { EXPECT_EQ(c.providers.indexed_directories, (std::vector<fs::path>{folder_a})); }},
      {"providers.indexed_directories:add", folder_a.string(),
       [&](Config& c) { c.providers.indexed_directories = {dir_.path() / "DOCS"}; }, "Folder is already indexed",
       nullptr},
      {"providers.indexed_directories:add", (dir_.path() / "missing").string(), nullptr,
       "Folder does not exist: " + (dir_.path() / "missing").string(), nullptr},
      {"providers.indexed_directories:3", "__remove__",
       [&](Config& c) { c.providers.indexed_directories = {folder_a, dir_.path()}; }, "Indexed folder no longer exists",
       nullptr},
      {"providers.indexed_directories:one", "__remove__",
       [&](Config& c) { c.providers.indexed_directories = {folder_a}; }, "invalid indexed folder", nullptr},
      {"providers.indexed_directories:+0", "__remove__",
       [&](Config& c) { c.providers.indexed_directories = {folder_a}; }, "",
       [](const Config& c) { EXPECT_TRUE(c.providers.indexed_directories.empty()); }},
      {"window_width", "800", nullptr, "unknown setting: window_width", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " = " + c.value);
    // A new Config for each row keeps the rows independent; an earlier change cannot leak into a
    // later one.
    Config start;
    if (c.setup) c.setup(start);
    save(start);
    // Taken after the save and before the change, so it is the exact content a refused change must
    // leave behind.
    const std::string before = read_file(config_path());
    // Without this marker an empty status after a success would prove nothing, because the text
    // might never have been set. Success has to clear it.
    window_->set_status_text("stale");
    apply(c.key, c.value);
    if (c.error.empty()) {
      EXPECT_EQ(window_->get_status_text(), "");
      EXPECT_FALSE(window_->get_status_is_error());
      if (c.check) c.check(saved());
    } else {
      EXPECT_EQ(window_->get_status_text(), c.error);
      EXPECT_TRUE(window_->get_status_is_error());
      // Comparing bytes, not parsed values, also catches a refused change that rewrites the file
      // with equal settings.
      EXPECT_EQ(read_file(config_path()), before);
    }
  }
}

// The changes build on one another here, each applied to the file the previous one saved, and the
// window is checked without being reopened.
TEST_F(SettingsApply, ReAppliesLanguageThemeFontsAndTheShownPage) {
  Config start;
  // An explicit light theme makes the later switch to dark a real change, whatever the desktop
  // prefers.
  start.theme = "light";
  save(start);
  // The shown page decides which title and rows are rebuilt after a change, so it must be set
  // before the first apply().
  window_->set_current_page_id("appearance");
  apply("language", "zh-CN");
  EXPECT_EQ(saved().language, "zh-CN");
  EXPECT_EQ(window_->get_language(), "zh-CN");
  // The title is translated again for the page already on screen, so a language change does not
  // wait for the next navigation.
  EXPECT_EQ(window_->get_current_page_title(), "外观");
  apply("theme", "dark");
  EXPECT_TRUE(window_->get_dark_mode());
  // No accent is configured yet, so this is the built-in accent for the dark theme; SettingsAccent
  // below expects the same colour for an empty setting.
  EXPECT_EQ(window_->get_accent_color(), (Color{0x94, 0x92, 0xDC, 0xFF}));
  apply("accent_color", "#102030");
  EXPECT_EQ(window_->get_accent_color(), (Color{0x10, 0x20, 0x30, 0xFF}));
  apply("animations_enabled", "false");
  // Two places must agree: the flag shared through the context and the window's own property.
  EXPECT_FALSE(context_.animations_enabled->load());
  EXPECT_FALSE(window_->get_animations_enabled());
  apply("font_size", "__decrement__");
  // The step is 1, so 13 means that the default of 14 was lowered once.
  EXPECT_EQ(window_->get_font_size(), 13.0f);
  auto rows = window_->get_entries();
  ASSERT_TRUE(rows);
  bool found = false;
  // The property above could change while the list still showed the old number, so the row itself
  // is looked up too.
  for (const SettingsEntry& row : rows->rows())
    if (row.key == "font_size") found = row.value == "13";
  EXPECT_TRUE(found);
}

// A file that cannot be parsed must not be replaced by defaults plus the one change, as that would
// lose whatever the user could still rescue by hand.
TEST_F(SettingsApply, LeavesADamagedFileAloneAndSaysWhy) {
  const fs::path path = config_path();
  fs::create_directories(path.parent_path());
  // Cut off after a comma with the object still open, so it is not valid JSON although its start
  // looks normal.
  const std::string damaged = "{ \"theme\": \"dark\", ";
  dir_.write("data/config.json", damaged);
  apply("theme", "light");
  EXPECT_EQ(read_file(path), damaged);
  EXPECT_TRUE(window_->get_status_is_error());
  // Only the presence of a message is checked, which leaves the parser's wording free to change.
  EXPECT_NE(window_->get_status_text(), "");
}

TEST_F(SettingsApply, AFailedWriteLeavesTheOldFileWhole) {
  Config start;
  start.theme = "dark";
  save(start);
  const std::string before = read_file(config_path());
  // No file may grow past a few bytes now: the new file cannot be written.
  struct rlimit old_limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Going over the size limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
  // the write fail with an ordinary error that the save code can report.
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  // Copying the old limits keeps the hard limit unchanged, so the soft one can be raised again
  // afterwards without special rights.
  struct rlimit small = old_limit;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit holds for the whole process, including the settings worker, and apply() returns only
  // once that worker is done, so it is still in force during the write.
  apply("theme", "light");
  // Lifted before the signal handler is put back; the other way round, a write in between could
  // still end the process.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(read_file(config_path()), before);
  EXPECT_TRUE(window_->get_status_is_error());
}

// The toggle has an effect outside the config file, so file and autostart entry must change
// together or not at all.
TEST_F(SettingsApply, SignInStartFollowsTheToggleAndAFailureSavesNothing) {
  save(Config{});
  apply("run_at_sign_in", "true");
  EXPECT_TRUE(saved().run_at_sign_in);
  EXPECT_TRUE(fs::exists(dir_.path() / "xdg" / "autostart" / "vemra.desktop"));
  apply("run_at_sign_in", "false");
  EXPECT_FALSE(saved().run_at_sign_in);
  EXPECT_FALSE(fs::exists(dir_.path() / "xdg" / "autostart" / "vemra.desktop"));

  // A file where the autostart folder belongs: the entry cannot be written.
  fs::remove_all(dir_.path() / "xdg" / "autostart");
  // A regular file with the folder's name makes creating anything below it fail, even for a user
  // who may write everywhere.
  dir_.write("xdg/autostart", "not a folder");
  const std::string before = read_file(config_path());
  apply("run_at_sign_in", "true");
  // The stored value stays false, so the settings do not claim a sign-in start that was never set
  // up.
  EXPECT_EQ(read_file(config_path()), before);
  EXPECT_TRUE(window_->get_status_is_error());
}

TEST_F(SettingsApply, DesktopShortcutActionReadsNoConfiguration) {
  // Any attempt to load this file would fail, so the success below shows that the action does not
  // depend on it.
  dir_.write("data/config.json", "{ broken");
  const fs::path program = dir_.write("bin/vemra", "#!/bin/sh\n");
  test::ScopedEnv portable("VEMRA_PORTABLE_EXECUTABLE", program.c_str());
  apply("create_desktop_shortcut", "__action__");
  EXPECT_EQ(window_->get_status_text(), "Vemra desktop shortcut created.");
  EXPECT_FALSE(window_->get_status_is_error());
  EXPECT_TRUE(fs::exists(dir_.path() / "home" / "Desktop" / "Vemra.desktop"));
  // Repeating the action reports the existing shortcut as a plain status text instead of creating
  // another.
  apply("create_desktop_shortcut", "__action__");
  EXPECT_EQ(window_->get_status_text(), "A Vemra desktop shortcut already exists.");
  EXPECT_EQ(read_file(config_path()), "{ broken");
}

// The update service is replaced by two lambdas: begin decides whether a check may start, and
// start_check only counts, so no network is used.
TEST_F(SettingsApply, UpdateButtonStartsOneCheckWhileOneRuns) {
  save(Config{});
  bool busy = false;
  int checks = 0;
  context_.services.updates.begin = [&] {
    // A default action means there is nothing to start, so the second click must not reach
    // start_check.
    if (busy) return UpdateAction{};
    busy = true;
    return UpdateAction{UpdateAction::Kind::Check, ""};
  };
  context_.services.updates.start_check = [&](SettingsWindowWeak) { ++checks; };
  window_->set_current_page_id("updates");
  apply("check_updates", "__action__");
  apply("check_updates", "__action__");
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(window_->get_status_text(), "Checking for updates…");
  auto rows = window_->get_entries();
  ASSERT_TRUE(rows);
  ASSERT_FALSE(rows->rows().empty());
  EXPECT_EQ(rows->rows()[0].value, "Checking…");
  EXPECT_EQ(rows->rows()[0].description, "Installed version: v0.1.9. Contacting the Vemra update service.");

  // A state that arrives while another page is shown leaves that page's rows alone.
  busy = false;
  window_->set_current_page_id("general");
  // Null serves as a marker: if the incoming state rebuilt the rows, the list would no longer be
  // null.
  window_->set_entries(nullptr);
  apply("check_updates", "__action__");
  EXPECT_EQ(checks, 2);
  EXPECT_FALSE(window_->get_entries());
  EXPECT_EQ(window_->get_current_page_id(), "general");
}

TEST(SettingsTexts, TranslatesErrorsWithTheirPlaceholders) {
  EXPECT_EQ(translate_settings_error("en", "Folder does not exist: /x"), "Folder does not exist: /x");
  // The path must survive translation, and the next check wants the text around it to differ, so
  // the Chinese wording itself is not pinned.
  EXPECT_EQ(translate_settings_error("zh-CN", "Folder does not exist: /x").find("/x") != std::string::npos, true);
  EXPECT_NE(translate_settings_error("zh-CN", "Folder does not exist: /x"), "Folder does not exist: /x");
  // Text without a translation comes back unchanged, so an unexpected error is still shown.
  EXPECT_EQ(translate_settings_error("zh-CN", "no such text anywhere"), "no such text anywhere");
}

TEST(SettingsTexts, ParsesIntegersWithTheirReasons) {
  struct Case {
    std::string text;
    std::string error;  // empty: parses
    // Not compared when an error is expected, hence the zeros.
    std::int32_t value;
  };
  // Both limits of the 32-bit range parse, and one step beyond either names its direction. A
  // leading plus is accepted, but a lone minus or a leading space counts as an invalid digit,
  // since nothing is trimmed.
  const Case cases[] = {
      {"+7", "", 7},
      {"-2147483648", "", INT32_MIN},
      {"2147483647", "", INT32_MAX},
      {"2147483648", "invalid integer for k: number too large to fit in target type", 0},
      {"-2147483649", "invalid integer for k: number too small to fit in target type", 0},
      {"", "invalid integer for k: cannot parse integer from empty string", 0},
      {"-", "invalid integer for k: invalid digit found in string", 0},
      {" 1", "invalid integer for k: invalid digit found in string", 0},
  };
  for (const Case& c : cases) {
    auto parsed = parse_setting_i32(c.text, "k");
    ASSERT_EQ(parsed.ok(), c.error.empty()) << c.text;
    if (parsed.ok()) {
      EXPECT_EQ(*parsed, c.value);
    } else {
      EXPECT_EQ(parsed.error().message(), c.error);
    }
  }
  // One more than the largest unsigned 32-bit value, 4294967295.
  EXPECT_EQ(parse_setting_u32("4294967296", "k").error().message(),
            "invalid unsigned integer for k: number too large to fit in target type");
  // For unsigned values the minus sign itself is the invalid digit; the result is not reported as
  // too small.
  EXPECT_EQ(parse_setting_u32("-1", "k").error().message(),
            "invalid unsigned integer for k: invalid digit found in string");
}

TEST(SettingsAccent, ResolvesWithATintWeightedForTheTheme) {
  struct Case {
    const char* setting;
    bool dark;
    Color accent;
    std::uint8_t tint_alpha;
  };
  // The same colour as the packed 0x123456 passed below, which shows that red sits in the highest
  // of the three bytes.
  const Color platform_accent{0x12, 0x34, 0x56};
  // The theme alone picks the tint alpha, 0x42 for dark and 0x28 for light. The word system is
  // matched after trimming and without regard to case. Text that is neither that word nor a #
  // colour, such as systems or 0067C0 without its #, falls back to the built-in accent of the
  // theme.
  const Case cases[] = {
      {"", true, {0x94, 0x92, 0xDC}, 0x42},
      {"", false, {0x62, 0x60, 0xA8}, 0x28},
      {"#0067c0", true, {0x00, 0x67, 0xC0}, 0x42},
      {"#0067C0", false, {0x00, 0x67, 0xC0}, 0x28},
      {"  SYSTEM ", false, platform_accent, 0x28},
      {"System", true, platform_accent, 0x42},
      {"systems", true, {0x94, 0x92, 0xDC}, 0x42},
      {"0067C0", false, {0x62, 0x60, 0xA8}, 0x28},
  };
  for (const Case& c : cases) {
    Config config;
    config.accent_color = c.setting;
    const AccentColors got = resolve_accent_colors(config, 0x123456, c.dark);
    // The tint is the accent with only its alpha replaced, so red, green and blue must match
    // exactly.
    Color tint = c.accent;
    tint.a = c.tint_alpha;
    EXPECT_EQ(got, (AccentColors{c.accent, tint})) << "'" << c.setting << "' dark " << c.dark;
  }
}

}  // namespace
}  // namespace vemra::ui::settings
