// The interface language and the built-in translation table. Texts the user sees are English
// source texts looked up within a context ("Launcher", "Settings", "SettingsWindow",
// "ContextMenu", "Tray", "Windows Settings"); a text without a table entry is shown unchanged.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vemra {

struct TranslationRow {
  std::string_view language;  // "en" or "zh-CN"
  std::string_view context;   // empty for the one context-free row
  std::string_view source;
  std::string_view translation;
};

// The whole table in lookup order: the "en" rows, then the "zh-CN" rows, each half led by this
// build's own rows.
std::span<const TranslationRow> translation_table();

// "system" (exactly) follows the user's locale: "zh-CN" for any Chinese locale, else "en".
// Any other setting is returned unchanged, an empty one included.
std::string resolve_ui_language(std::string_view setting);

// The language code of the user's locale as `resolve_ui_language("system")` gives it. On Linux
// the locale is the first non-empty of LC_ALL, LC_MESSAGES and LANG.
std::string system_ui_language();

// The translation of `source` in `context` for the language `setting` names (resolved on every
// call). The language compares ignoring ASCII case; an empty context matches any context.
std::optional<std::string_view> lookup_translation(std::string_view setting, std::string_view context,
                                                   std::string_view source);

// The translation, or a copy of `source` when the table has none.
std::string translate_text(std::string_view setting, std::string_view context, std::string_view source);

// The same with the process-wide language setting (below).
std::string translate_text(std::string_view context, std::string_view source);

// The language setting that the two-argument `translate_text` uses; "system" until set. The
// application sets it from the configuration at start-up and after every change.
void set_ui_language_setting(std::string setting);
std::string ui_language_setting();

}  // namespace vemra
