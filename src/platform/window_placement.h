// Where the launcher goes on its monitor.
#pragma once

#include <cstdint>

namespace vemra::platform {

// A rectangle in physical pixels; right and bottom are exclusive.
struct PixelRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool operator==(const PixelRect&) const = default;
};

struct PixelPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PixelPoint&) const = default;
};

// Rounds half away from zero into a signed 32-bit value; NaN gives 0, values out of range
// the nearest limit.
std::int32_t saturating_round(double value);

// The top left corner that centres a window of the given physical width and of the given
// logical height at the scale factor on the work area; a window larger than the work area
// goes to its top left corner.
PixelPoint centered_position(const PixelRect& work_area, std::int32_t width, float logical_height,
                             double scale);

}  // namespace vemra::platform
