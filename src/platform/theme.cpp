#include "platform/theme.h"

#include <cmath>

namespace vemra::platform {

bool color_scheme_is_dark(std::optional<std::uint32_t> color_scheme) {
  return color_scheme.has_value() && *color_scheme == 1;
}

std::uint32_t accent_color_from_rgb(std::optional<double> red, std::optional<double> green,
                                    std::optional<double> blue) {
  if (!red || !green || !blue) return kDefaultAccentColor;
  auto channel = [](double v, std::uint32_t& out) {
    if (!(v >= 0.0 && v <= 1.0)) return false;  // also rejects NaN
    out = static_cast<std::uint32_t>(std::lround(v * 255.0));
    return true;
  };
  std::uint32_t r = 0, g = 0, b = 0;
  if (!channel(*red, r) || !channel(*green, g) || !channel(*blue, b)) return kDefaultAccentColor;
  return (r << 16) | (g << 8) | b;
}

std::uint32_t accent_color_from_abgr(std::uint32_t abgr) {
  return ((abgr & 0xFF) << 16) | (abgr & 0xFF00) | ((abgr >> 16) & 0xFF);
}

}  // namespace vemra::platform
