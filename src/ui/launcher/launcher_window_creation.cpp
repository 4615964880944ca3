#include "ui/launcher/launcher_window_creation.h"

#include <QQuickWindow>

#include <cmath>
#include <iostream>
#include <limits>

#include "core/config/config_file.h"
#include "ui/shared/window_creation.h"

namespace vemra::ui {
namespace {

std::uint32_t round_saturated(double value) {
  if (!(value > 0)) return 0;  // negative and NaN
  const double r = std::round(value);
  if (r >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

}  // namespace

Result<LauncherWindowHandle> create_launcher_window(std::string_view renderer,
                                                    const std::function<Result<LauncherWindowHandle>()>& create) {
  VEMRA_TRY(create_backend_for_renderer(renderer));
  Result<LauncherWindowHandle> window = create();
  if (window || renderer == kRendererSoftware) return window;
  std::cerr << renderer << " renderer could not create a window: " << window.error().chain()
            << "; falling back to software renderer\n";
  VEMRA_TRY(create_backend_for_renderer(kRendererSoftware));
  return create();
}

std::pair<std::uint32_t, std::uint32_t> saved_window_size(double physical_width, double physical_height, double scale,
                                                          double expanded_height) {
  if (!(scale > 0)) scale = 1.0;
  const double width = physical_width / scale;
  const double height = physical_height / scale;
  const std::uint32_t saved_height =
      height >= kMinSavedWindowHeight ? round_saturated(height) : round_saturated(expanded_height);
  return {round_saturated(width), saved_height};
}

void save_window_size(LauncherWindow& window) {
  auto config = load_config();
  if (!config) {
    std::cerr << "could not save window size: configuration is unreadable or invalid\n";
    return;
  }
  QQuickWindow* native = window.window();
  if (!native) return;
  const double scale = native->devicePixelRatio();
  const auto [width, height] =
      saved_window_size(native->width() * scale, native->height() * scale, scale, window.get_window_height());
  config->window_width = width;
  config->window_height = height;
  if (auto saved = save_config(*config); !saved) {
    std::cerr << "could not save window size: " << saved.error().chain() << "\n";
  }
}

}  // namespace vemra::ui
