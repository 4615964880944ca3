#include "utils/translation.h"

#include <map>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vemra {
namespace {

using test::ScopedEnv;

TEST(Translation, KnownTextsInBothLanguages) {
  struct Case {
    const char* setting;
    const char* context;
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {"en", "Launcher", "No results", "No results"},
      {"en", "Launcher", "Weather keyword", "weather"},
      {"en", "Launcher", "window target is invalid", "This window is no longer available."},
      {"en", "Launcher", "window target changed; search again", "This window changed. Search again."},
      {"en", "Launcher", "Windows refused to activate the window", "Windows could not activate this window."},
      {"en", "Launcher", "the window manager did not activate the window", "The window manager did not activate this window."},
      {"zh-CN", "Launcher", "the window manager did not activate the window", "窗口管理器未激活此窗口。"},
      {"en", "Windows Settings", "AltAndTab", "Alt+Tab"},
      {"en", "Windows Settings", "AppMMC", "Microsoft Management Console"},
      {"en", "Windows Settings", "AreaSystem", "System"},
      {"zh-CN", "Tray", "Exit", "退出"},
      {"ZH-cn", "Tray", "Exit", "退出"},
      {"zh-CN", "Launcher", "{} results", "{} 个结果"},
      {"zh-CN", "Launcher", "Searching...", "正在搜索..."},
      {"zh-CN", "Launcher", "↑ ↓  Navigate     Enter  Open     Esc  Hide", "↑ ↓  导航     Enter  打开     Esc  隐藏"},
      {"zh-CN", "Launcher", "Google Translate", "谷歌翻译"},
      {"zh-CN", "Launcher", "Everything", "Everything"},
      {"zh-CN", "Settings", "Folder does not exist: {path}", "文件夹不存在：{path}"},
      {"zh-CN", "Settings", "URL template must contain {query}", "网址模板必须包含 {query}。"},
      {"zh-CN", "SettingsWindow", "URL template (include {{query}})", "网址模板（包含 {{query}}）"},
      {"zh-CN", "ContextMenu", "Maximum number of favorites reached", "收藏数量已达上限"},
      {"zh-CN", "Windows Settings", "AreaSystem", "系统"},
      {"zh-CN", "Windows Settings", "AppMMC", "Microsoft 管理控制台"},
      {"zh-CN", "Windows Settings", "AltAndTab", "Alt+Tab"},
      {"zh-CN", "Launcher", "Application", "应用"},
      {"zh-CN", "SettingsWindow", "Application", "应用程序"},
      {"zh-CN", "Settings", "General", "通用"},
      {"zh-CN", "Windows Settings", "General", "常规"},
      // An empty context takes the first row of the source in table order.
      {"zh-CN", "", "Settings", "设置"},
      {"zh-CN", "", "Application", "应用"},
      {"zh-CN", "", "Shortcuts", "快捷搜索"},
#ifndef _WIN32
      // This build's own wording wins over the shared row of the same text.
      {"zh-CN", "Settings", "Applications", "应用程序"},
      {"zh-CN", "", "Applications", "应用程序"},
      {"en", "Settings", "Applications", "Applications"},
#else
      {"zh-CN", "Settings", "Applications", "应用"},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(translate_text(c.setting, c.context, c.source), c.expected) << c.setting << " " << c.context << " " << c.source;
  }
}

TEST(Translation, UnknownTextsComeBackUnchanged) {
  struct Case {
    const char* setting;
    const char* context;
    const char* source;
  };
  const Case cases[] = {
      {"zh-CN", "Launcher", "Not in the table"},
      {"zh-CN", "Tray", "No results"},  // known source, wrong context
      {"fr", "Tray", "Exit"},          // a language without rows
      {"", "Tray", "Exit"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookup_translation(c.setting, c.context, c.source), std::nullopt) << c.source;
    EXPECT_EQ(translate_text(c.setting, c.context, c.source), c.source);
  }
}

TEST(Translation, SystemSettingFollowsTheLocaleVariables) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, "zh_CN.UTF-8", "zh-CN"},
      {nullptr, nullptr, "zh_TW.UTF-8", "zh-CN"},
      {nullptr, nullptr, "fr_FR.UTF-8", "en"},
      {nullptr, nullptr, nullptr, "en"},
      {"", "", "", "en"},
      {"C", nullptr, "zh_CN.UTF-8", "en"},  // LC_ALL wins over everything
      {nullptr, "zh_HK.UTF-8", "en_US.UTF-8", "zh-CN"},
      {"", "en_GB.UTF-8", "zh_CN.UTF-8", "en"},  // an empty variable does not count
  };
  for (const Case& c : cases) {
    ScopedEnv all("LC_ALL", c.lc_all), messages("LC_MESSAGES", c.lc_messages), lang("LANG", c.lang);
#if !defined(_WIN32)
    EXPECT_EQ(resolve_ui_language("system"), c.expected) << (c.lang ? c.lang : "(unset)");
#endif
  }
  ScopedEnv all("LC_ALL", "zh_CN.UTF-8");
#if !defined(_WIN32)
  EXPECT_EQ(translate_text("system", "Tray", "Exit"), "退出");
#endif
  EXPECT_EQ(resolve_ui_language("System"), "System");  // only the exact word follows the locale
  EXPECT_EQ(resolve_ui_language(""), "");
  EXPECT_EQ(resolve_ui_language("zh-CN"), "zh-CN");
}

TEST(Translation, ProcessWideSettingServesTheShortForm) {
  set_ui_language_setting("zh-CN");
  EXPECT_EQ(translate_text("Settings", "Global hotkey"), "全局快捷键");
  set_ui_language_setting("en");
  EXPECT_EQ(translate_text("Settings", "Global hotkey"), "Global hotkey");
  set_ui_language_setting("system");
}

// Both halves hold the same (context, source) pairs, keep the placeholders, and the row counts
// per context are those the interface relies on.
TEST(Translation, TableHalvesMatch) {
  std::map<std::pair<std::string, std::string>, std::map<std::string, std::string>> pairs;
  std::map<std::string, int> en_rows;
  int en = 0, zh = 0;
  for (const TranslationRow& r : translation_table()) {
    pairs[{std::string(r.context), std::string(r.source)}][std::string(r.language)] = r.translation;
    if (r.language == "en") {
      ++en;
      ++en_rows[std::string(r.context)];
    } else {
      ++zh;
    }
  }
  // Beside the shared rows, this system's own texts for what the Windows build names a
  // Windows facility.
#ifdef _WIN32
  const int linux_launcher = 0, linux_settings = 0;
#else
  const int linux_launcher = 8, linux_settings = 8;
#endif
  EXPECT_EQ(en, 832 + linux_launcher + linux_settings);
  EXPECT_EQ(zh, 832 + linux_launcher + linux_settings);
  EXPECT_EQ(en_rows["Windows Settings"], 521);
  EXPECT_EQ(en_rows["Settings"], 163 + linux_settings);
  EXPECT_EQ(en_rows["Launcher"], 106 + linux_launcher);
  EXPECT_EQ(en_rows["SettingsWindow"], 31);
  EXPECT_EQ(en_rows["ContextMenu"], 9);
  EXPECT_EQ(en_rows["Tray"], 1);
  EXPECT_EQ(en_rows[""], 1);
  for (const auto& [key, by_language] : pairs) {
    ASSERT_EQ(by_language.size(), 2u) << key.first << " / " << key.second;
    const std::string& chinese = by_language.at("zh-CN");
    for (const char* ph : {"{}", "{path}", "{id}", "{target}", "{query}", "{{query}}"}) {
      if (key.second.find(ph) != std::string::npos) {
        EXPECT_NE(chinese.find(ph), std::string::npos) << key.second;
      }
    }
  }
}

}  // namespace
}  // namespace vemra
