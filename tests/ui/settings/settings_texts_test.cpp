// Every page the program builds, with its bundled plugins, in both languages at the default font
// size, on the real settings window offscreen: no text is shown cut short. The pages are written
// to VEMRA_UI_SCREENSHOT_DIR as PNGs for a look by eye.
#include <QFont>
#include <QFontInfo>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_plugins.h"
#include "core/config/config_file.h"
#include "platform/linux/linux_platform.h"
#include "settings_fixture.h"
#include "support/temp_dir.h"
#include "ui/settings/settings_controller.h"

namespace vemra::ui::settings {
namespace {

void collect_cut_texts(const QQuickItem* item, std::vector<std::string>& out) {
  if (!item->isVisible()) return;
  if (item->inherits("QQuickText") && test::cut_short(*item))
    out.push_back(item->objectName().toStdString() + ": \"" + item->property("text").toString().toStdString() + "\"");
  for (const QQuickItem* child : item->childItems()) collect_cut_texts(child, out);
}

TEST(SettingsTexts, NoTextOfAnyPageIsCutShortInEitherLanguage) {
  test::TempDir dir;
  test::ScopedEnv data("VEMRA_PORTABLE_DIR", dir.path().c_str());
  test::ScopedEnv bundle("VEMRA_BUNDLED_PLUGIN_DIR", VEMRA_SOURCE_PLUGIN_DIR);
  const char* shots = std::getenv("VEMRA_UI_SCREENSHOT_DIR");
  if (shots != nullptr) std::filesystem::create_directories(shots);
  for (const std::string language : {"en", "zh-CN"}) {
    SCOPED_TRACE(language);
    Config config;
    config.language = language;
    ASSERT_TRUE(save_config(config).ok());
    const plugin::PluginHost plugins = app::start_plugins(config);
    SettingsWindowHandle window = test::make_shown_settings_window();
    ASSERT_TRUE(window);
    // As the program does at start-up: the window's built-in texts in the language.
    ASSERT_TRUE(window->select_language(language));
    // The default width, tall enough that every row of a page is laid out at once.
    window->window()->resize(900, 2400);
    SettingsContext context;
    context.plugins = app::settings_plugins_of(plugins);
    context.settings = window;
    context.platform = platform::linux_desktop::make_linux_platform();
    context.animations_enabled = std::make_shared<std::atomic<bool>>(true);
    SettingsController controller(context);
    controller.open();
    // The face the program shows under X11, where the desktop's interface font "Sans Serif"
    // resolves through fontconfig; offscreen there is no interface font to stand in.
    const std::string face = QFontInfo(QFont(QStringLiteral("Sans Serif"))).family().toStdString();
    window->set_font_family(face);
    test::settle();

    std::vector<std::string> pages;
    for (const SettingsPageItem& page : window->get_pages()->rows()) pages.push_back(page.id);
    ASSERT_GE(pages.size(), 10u);  // the plugins' own pages are there
    for (const std::string& page : pages) {
      window->invoke_page_selected(page);
      test::settle();
      ASSERT_EQ(window->get_current_page_id(), page);
      ASSERT_EQ(window->get_font_size(), 14);
      ASSERT_EQ(window->get_font_family(), face);
      std::vector<std::string> cut;
      collect_cut_texts(window->window()->contentItem(), cut);
      EXPECT_TRUE(cut.empty()) << page << ":\n  " << testing::PrintToString(cut);
      if (shots != nullptr) {
        std::string name = "settings-" + language + "-" + page + ".png";
        for (char& c : name) c = c == '/' ? '-' : c;
        test::grab(window->window()).copy(0, 0, 900, 650).save(QString::fromStdString(std::string(shots) + "/" + name));
      }
    }
    plugin::stop_plugin_handlers(plugins);
  }
}

}  // namespace
}  // namespace vemra::ui::settings
