// What both windows take from the configuration alike: theme, accent, fonts and interface
// language, and the one place that applies them to both windows. Each window class is a
// StyledWindow, so this place needs neither of them. Event loop only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "platform/platform.h"
#include "ui/shared/view_records.h"

namespace vemra::ui {

struct AccentColors {
  Color accent;
  Color translucent;
  bool operator==(const AccentColors&) const = default;
};

// The appearance a window takes from the configuration.
class StyledWindow {
 public:
  virtual void apply_theme(bool dark, const AccentColors& colors, bool animations_enabled) = 0;
  virtual void apply_fonts(const std::string& family, float size) = 0;
  // False when the window has no translation for the language (it keeps its own).
  virtual bool select_language(const std::string& name) = 0;

 protected:
  ~StyledWindow() = default;
};
// Empty: the default blue-violet (#9492DC dark, #6260A8 light); "system": the desktop's accent;
// else the configured #RRGGBB (the default when it does not parse).
AccentColors resolve_accent_colors(const Config& config, std::uint32_t system_accent, bool dark);
// "dark", "light", else the desktop's answer.
bool use_dark_theme(const Config& config, const platform::Platform& platform);

// The installed font families once the warm-up has listed them; empty before that, so that no
// page build waits for the font database.
const std::vector<std::string>& installed_font_family_list();
// Called on the event loop when the warm-up has listed the families.
void set_font_families_ready();
// The configured family trimmed; else the desktop's interface font when it is installed; else
// empty (the toolkit's choice).
std::string effective_font_family(const std::string& font_family);

// Either window may be absent (null).
void apply_theme_to_windows(bool dark, const Config& config, const platform::Platform& platform,
                            StyledWindow* launcher, StyledWindow* settings);
void apply_fonts_to_windows(const std::string& family, float size, StyledWindow* launcher, StyledWindow* settings);
// `language` as `resolve_ui_language` gives it; a window without it keeps its language.
void select_language_in_windows(const std::string& language, StyledWindow* launcher, StyledWindow* settings);

}  // namespace vemra::ui
