#include "ui/shared/window_appearance.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QString>

#include <algorithm>

#include "core/config/config_normalize.h"
#include "utils/text.h"
#include "platform/font_families.h"

namespace vemra::ui {
namespace {

// Set on the event loop once the warm-up thread has listed the fonts; read there only.
bool g_font_families_ready = false;

Color color_of(std::uint32_t rgb, std::uint8_t alpha = 255) {
  return Color{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
               static_cast<std::uint8_t>(rgb), alpha};
}

}  // namespace

AccentColors resolve_accent_colors(const Config& config, std::uint32_t system_accent, bool dark) {
  std::uint32_t accent = dark ? 0x9492DC : 0x6260A8;
  const std::string configured = trim(config.accent_color);
  if (equals_ignore_ascii_case(configured, "system")) {
    accent = system_accent;
  } else if (!configured.empty()) {
    if (auto parsed = parse_hex_color(configured)) accent = *parsed;
  }
  // The selection tint needs more weight on a dark panel than on a light one.
  return {color_of(accent), color_of(accent, dark ? 0x42 : 0x28)};
}

bool use_dark_theme(const Config& config, const platform::Platform& platform) {
  if (config.theme == "dark") return true;
  if (config.theme == "light") return false;
  return platform.system_uses_dark_theme();
}

const std::vector<std::string>& installed_font_family_list() {
  static const std::vector<std::string> kNone;
  return g_font_families_ready ? platform::installed_font_families() : kNone;
}

void set_font_families_ready() { g_font_families_ready = true; }

std::string effective_font_family(const std::string& font_family) {
  std::string family = trim(font_family);
  if (!family.empty() || QGuiApplication::instance() == nullptr) return family;
  // The desktop's interface font stands for "System default" once the families are known.
  const std::string system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
  const std::vector<std::string>& installed = installed_font_family_list();
  // Before the warm-up has listed the families, an empty family would let Qt Quick resolve it
  // through the whole font list and land on a serif face, so the interface font stands in.
  if (installed.empty()) return system;
  const bool present = std::any_of(installed.begin(), installed.end(), [&](const std::string& name) {
    return equals_ignore_ascii_case(name, system);
  });
  return present ? system : std::string();
}

void apply_theme_to_windows(bool dark, const Config& config, const platform::Platform& platform,
                            StyledWindow* launcher, StyledWindow* settings) {
  const AccentColors colors = resolve_accent_colors(config, platform.system_accent_color(), dark);
  for (StyledWindow* window : {launcher, settings}) {
    if (window) window->apply_theme(dark, colors, config.animations_enabled);
  }
}

void apply_fonts_to_windows(const std::string& family, float size, StyledWindow* launcher, StyledWindow* settings) {
  for (StyledWindow* window : {launcher, settings}) {
    if (window) window->apply_fonts(family, size);
  }
}

void select_language_in_windows(const std::string& language, StyledWindow* launcher, StyledWindow* settings) {
  for (StyledWindow* window : {launcher, settings}) {
    if (window) (void)window->select_language(language);
  }
}

}  // namespace vemra::ui
