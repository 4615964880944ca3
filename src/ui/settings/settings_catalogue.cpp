#include "ui/settings/settings_catalogue.h"

#include <utility>

#include "core/config/config.h"
#include "core/model/plugin_values.h"

namespace vemra::ui::settings {
namespace {

constexpr std::string_view kPrefMarker = ":pref:";

// Texts that name what this system does where the Windows build names a Windows facility.
#ifdef _WIN32
constexpr const char* kSignInDescription = "Start Vemra when you sign in to Windows.";
constexpr const char* kBackendDescription = "Automatic prefers Everything and falls back to the Windows Search index.";
constexpr const char* kAppsTitle = "Store apps";
constexpr const char* kAppsDescription = "Include installed Microsoft Store apps.";
constexpr const char* kPanelsTitle = "Control Panel and Windows Settings";
constexpr const char* kPanelsDescription = "Include Control Panel items and Windows Settings pages.";
#else
constexpr const char* kSignInDescription = "Start Vemra when you sign in to the desktop session.";
constexpr const char* kBackendDescription =
    "Automatic prefers the plocate database and falls back to searching the home folder.";
constexpr const char* kAppsTitle = "Applications";
constexpr const char* kAppsDescription = "Include applications from desktop entries.";
constexpr const char* kPanelsTitle = "Settings panels";
constexpr const char* kPanelsDescription = "Include the desktop's settings panels.";
#endif

SettingDefinition entry(std::string key, std::string page, std::string title, std::string description,
                        std::string kind) {
  SettingDefinition d;
  d.key = std::move(key);
  d.page = std::move(page);
  d.title = std::move(title);
  d.description = std::move(description);
  d.kind = std::move(kind);
  return d;
}

SettingDefinition number_entry(std::string key, std::string page, std::string title, std::string description,
                               std::int32_t minimum, std::int32_t maximum, std::int32_t step) {
  SettingDefinition d = entry(std::move(key), std::move(page), std::move(title), std::move(description), "number");
  d.minimum = minimum;
  d.maximum = maximum;
  d.step = step;
  return d;
}

}  // namespace

SettingDefinition make_choice_entry(std::string key, std::string page, std::string title, std::string description,
                                    std::vector<std::string> options) {
  SettingDefinition d = entry(std::move(key), std::move(page), std::move(title), std::move(description), "choice");
  d.options = std::move(options);
  return d;
}

std::vector<SettingDefinition> build_settings_catalog() {
  std::vector<SettingDefinition> c;
  c.reserve(27);
  c.push_back(entry("hotkey", "general", "Global hotkey",
                    "Click the field and press a modifier plus a key, or tap Ctrl twice. Press Escape to cancel.",
                    "hotkey"));
  c.push_back(entry("show_on_startup", "general", "Show on startup",
                    "Open the launcher when Vemra starts. Restart Vemra to apply.", "toggle"));
  c.push_back(entry("run_at_sign_in", "general", "Run at sign-in", kSignInDescription,
                    "toggle"));
  c.push_back(entry("hide_on_focus_loss", "general", "Hide when focus is lost",
                    "Dismiss the launcher after another window receives focus.", "toggle"));
  c.push_back(make_choice_entry("theme", "appearance", "Theme", "Choose the interface color theme.",
                                {"system", "light", "dark"}));
  c.push_back(make_choice_entry("language", "appearance", "Language",
                                "Language used by Vemra and its built-in providers.", {"system", "en", "zh-CN"}));
  c.push_back(entry("animations_enabled", "appearance", "Interface animations",
                    "Animate small interface feedback. Disable for instant changes.", "toggle"));
  c.push_back(entry("accent_color", "appearance", "Accent color",
                    "Leave empty for the default blue-violet, enter system to follow the system accent, or specify "
                    "#RRGGBB.",
                    "text"));
  c.push_back(make_choice_entry("renderer", "appearance", "Renderer",
                                "Graphics backend. Restart Vemra to switch the renderer.",
                                {kRendererDefault, kRendererGpu, kRendererSkia, kRendererSkiaOpenGl,
                                 kRendererSoftware}));
  c.push_back(number_entry("list_item_height", "appearance", "List row height", "Height of each result in list view.",
                           36, 96, 2));
  // Its choices are the installed families, gathered when the row is built.
  c.push_back(make_choice_entry(
      "font_family", "appearance", "Font family",
      "Choose an installed font family. System default uses the platform UI font when available.", {}));
  c.push_back(number_entry("font_size", "appearance", "Font size", "Base text size used throughout the interface.", 11,
                           20, 1));
  c.push_back(entry("fuzzy_search", "search", "Fuzzy search",
                    "Match results even when query characters are not adjacent.", "toggle"));
  c.push_back(entry("file_search_enabled", "search", "File search",
                    "Show file search in the launcher and accept its keyword.", "toggle"));
  c.push_back(make_choice_entry("file_search_backend", "search", "File search backend",
                                kBackendDescription,
                                {"auto", "everything", "windows-index"}));
  c.push_back(entry("file_search_keyword", "search", "File search keyword",
                    "Keyword used to enter file search; use one word without spaces.", "text"));
  c.push_back(entry("compact_search", "search", "Compact empty search",
                    "Hide results for an empty root search until you press Down.", "toggle"));
  c.push_back(entry("separate_launch_entries", "search", "Separate launch entries",
                    "Show each additional application launch action as its own result.", "toggle"));
  c.push_back(entry("show_advanced_details", "search", "Advanced result details",
                    "Show additional diagnostic details in result panels.", "toggle"));
  c.push_back(entry("show_advanced_launch_entries", "search", "Advanced launch actions",
                    "Include advanced launch actions in result menus.", "toggle"));
  c.push_back(entry("providers.store_apps", "providers", kAppsTitle, kAppsDescription,
                    "toggle"));
  c.push_back(entry("providers.start_menu", "providers", "Start menu", "Include shortcuts from the Start menu.",
                    "toggle"));
  c.push_back(entry("providers.desktop", "providers", "Desktop shortcuts", "Include shortcuts from the desktop.",
                    "toggle"));
  c.push_back(entry("providers.control_panel", "providers", kPanelsTitle, kPanelsDescription, "toggle"));
  c.push_back(entry("providers.indexed_extensions", "providers", "Indexed extensions",
                    "Semicolon-separated file extensions, with or without dots.", "text"));
  c.push_back(entry("shortcut_keywords.web_search", "shortcuts", "Web search keyword",
                    "Keyword used to enter the built-in web search shortcut.", "text"));
  c.push_back(entry("shortcut_keywords.command", "shortcuts", "Command keyword",
                    "Keyword used to enter the built-in command shortcut.", "text"));
  return c;
}

bool setting_shown_here(std::string_view key) {
#ifdef _WIN32
  (void)key;
  return true;
#else
  // This system has no Start menu folders: the toggle would switch nothing.
  return key != "providers.start_menu";
#endif
}

std::optional<PluginPreferenceKey> split_plugin_preference_key(std::string_view key) {
  if (!key.starts_with(kPluginIdPrefix)) return std::nullopt;
  const std::string_view rest = key.substr(kPluginIdPrefix.size());
  const std::size_t marker = rest.find(kPrefMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  return PluginPreferenceKey{rest.substr(0, marker), rest.substr(marker + kPrefMarker.size())};
}

const SettingsPluginInfo* find_settings_plugin(const SettingsPlugins& plugins, std::string_view id) {
  for (const SettingsPluginInfo& plugin : plugins)
    if (plugin.id == id) return &plugin;
  return nullptr;
}

const SettingsPluginPreference* find_plugin_preference(const SettingsPluginInfo& plugin, std::string_view key) {
  for (const SettingsPluginPreference& preference : plugin.preferences)
    if (preference.key == key) return &preference;
  return nullptr;
}

Result<SettingRange> settings_entry_for_key(std::string_view key, const SettingsPlugins& plugins) {
  for (const SettingDefinition& d : build_settings_catalog())
    if (d.key == key) return SettingRange{d.step, d.minimum, d.maximum};
  if (const auto parts = split_plugin_preference_key(key); parts && !plugins.empty()) {
    const SettingsPluginInfo* plugin = find_settings_plugin(plugins, parts->plugin_id);
    const SettingsPluginPreference* preference =
        plugin ? find_plugin_preference(*plugin, parts->preference_key) : nullptr;
    if (preference && (preference->type == "number" || preference->type == "integer"))
      return SettingRange{10, -1000, 1000};
  }
  return Error("setting does not support numeric input: " + std::string(key));
}

}  // namespace vemra::ui::settings
