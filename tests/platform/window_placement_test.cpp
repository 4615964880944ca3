#include "platform/window_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vemra::platform {
namespace {

TEST(CenteredPosition, Cases) {
  struct Case {
    const char* name;
    PixelRect work;
    std::int32_t width;
    float height;
    double scale;
    PixelPoint expected;
  };
  const Case cases[] = {
      {"Centred", {0, 0, 1920, 1040}, 800, 600.0f, 1.0, {560, 220}},
      {"OffsetWorkArea", {1920, 40, 3840, 1080}, 800, 600.0f, 1.0, {2480, 260}},
      {"WiderThanWorkArea", {100, 0, 1000, 1000}, 1200, 100.0f, 1.0, {100, 450}},
      {"TallerThanWorkArea", {0, 30, 1000, 500}, 200, 800.0f, 1.0, {400, 30}},
      {"ScaleApplied", {0, 0, 2000, 2000}, 1000, 500.0f, 2.0, {500, 500}},
      {"FractionalRoundsHalfAway", {0, 0, 1000, 1001}, 0, 100.5f, 1.0, {500, 450}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(centered_position(c.work, c.width, c.height, c.scale), c.expected) << c.name;
  }
}

TEST(SaturatingRound, Limits) {
  EXPECT_EQ(saturating_round(2.5), 3);
  EXPECT_EQ(saturating_round(-2.5), -3);
  EXPECT_EQ(saturating_round(std::nan("")), 0);
  EXPECT_EQ(saturating_round(1e20), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturating_round(-1e20), std::numeric_limits<std::int32_t>::min());
}

}  // namespace
}  // namespace vemra::platform
