#include "platform/shell_icon.h"

#include <gtest/gtest.h>

namespace vemra::platform {
namespace {

TEST(ShellIcon, AlphaChannelOrMaskDecidesTransparency) {
  // Two pixels: BGRA.
  const std::vector<std::uint8_t> with_alpha = {1, 2, 3, 0, 4, 5, 6, 77};
  EXPECT_EQ(icon_bitmaps_to_rgba(with_alpha, nullptr, 2, 1), (RgbaImage{{3, 2, 1, 0, 6, 5, 4, 77}, 2, 1}));
  const std::vector<std::uint8_t> no_alpha = {1, 2, 3, 0, 4, 5, 6, 0};
  const std::vector<std::uint8_t> mask = {255, 255, 255, 0, 0, 0, 0, 0};  // white, then black
  EXPECT_EQ(icon_bitmaps_to_rgba(no_alpha, &mask, 2, 1), (RgbaImage{{3, 2, 1, 0, 6, 5, 4, 255}, 2, 1}));
  const std::vector<std::uint8_t> short_mask = {255, 255, 255, 0};
  EXPECT_EQ(icon_bitmaps_to_rgba(no_alpha, &short_mask, 2, 1), (RgbaImage{{3, 2, 1, 255, 6, 5, 4, 255}, 2, 1}));
  EXPECT_EQ(icon_bitmaps_to_rgba(no_alpha, nullptr, 3, 1), std::nullopt);
}

}  // namespace
}  // namespace vemra::platform
