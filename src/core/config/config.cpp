#include "core/config/config.h"

namespace vemra {

ShortcutConfig default_search_shortcut() {
  ShortcutConfig shortcut;
  shortcut.name = "Search with Google";
  shortcut.prefix = "g ";
  shortcut.type = "url";
  shortcut.mode = "execute";
  shortcut.url_template = "https://www.google.com/search?q={query}";
  return shortcut;
}

Config default_config() { return Config{}; }

ShortcutKeywords default_shortcut_keywords() { return ShortcutKeywords{}; }

}  // namespace vemra
