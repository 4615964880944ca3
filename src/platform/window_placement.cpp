#include "platform/window_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vemra::platform {

std::int32_t saturating_round(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(rounded);
}

PixelPoint centered_position(const PixelRect& work_area, std::int32_t width, float logical_height,
                             double scale) {
  const std::int32_t height = saturating_round(static_cast<double>(logical_height) * scale);
  // 64-bit, so that extreme sizes cannot overflow the differences.
  const std::int64_t free_x = std::max<std::int64_t>(
      std::int64_t{work_area.right} - work_area.left - width, 0);
  const std::int64_t free_y = std::max<std::int64_t>(
      std::int64_t{work_area.bottom} - work_area.top - height, 0);
  return {static_cast<std::int32_t>(work_area.left + free_x / 2),
          static_cast<std::int32_t>(work_area.top + free_y / 2)};
}

}  // namespace vemra::platform
