#include "utils/translation.h"

#include <cstdlib>
#include <mutex>

#include "utils/text.h"
#include "utils/utf8.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace vemra {

namespace {

std::string language_of_locale(std::string_view locale) {
  std::string lower;
  for (char c : locale) lower += ascii_lower(c);
  // Every Chinese locale (zh-TW and zh-HK included) gets the one Chinese translation we have.
  return lower.starts_with("zh") ? "zh-CN" : "en";
}

std::mutex g_setting_mutex;
std::string g_setting = "system";  // guarded by g_setting_mutex

}  // namespace

std::string system_ui_language() {
#if defined(_WIN32)
  wchar_t buf[LOCALE_NAME_MAX_LENGTH] = {};
  int n = GetUserDefaultLocaleName(buf, LOCALE_NAME_MAX_LENGTH);
  if (n <= 0) return "en";
  std::u16string units(reinterpret_cast<const char16_t*>(buf), static_cast<std::size_t>(n - 1));
  for (char16_t u : units) {
    if (u >= 0xD800 && u <= 0xDFFF) return "en";  // not valid UTF-16: treat as unreadable
  }
  return language_of_locale(utf16_to_utf8_lossy(units));
#else
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return language_of_locale(value);
  }
  return "en";
#endif
}

std::string resolve_ui_language(std::string_view setting) {
  if (setting == "system") return system_ui_language();
  return std::string(setting);
}

std::optional<std::string_view> lookup_translation(std::string_view setting, std::string_view context,
                                                   std::string_view source) {
  const std::string language = resolve_ui_language(setting);
  for (const TranslationRow& row : translation_table()) {
    if (!equals_ignore_ascii_case(row.language, language)) continue;
    if (!context.empty() && row.context != context) continue;
    if (row.source == source) return row.translation;
  }
  return std::nullopt;
}

std::string translate_text(std::string_view setting, std::string_view context, std::string_view source) {
  return std::string(lookup_translation(setting, context, source).value_or(source));
}

std::string translate_text(std::string_view context, std::string_view source) {
  return translate_text(ui_language_setting(), context, source);
}

void set_ui_language_setting(std::string setting) {
  std::lock_guard lock(g_setting_mutex);
  g_setting = std::move(setting);
}

std::string ui_language_setting() {
  std::lock_guard lock(g_setting_mutex);
  return g_setting;
}

}  // namespace vemra
