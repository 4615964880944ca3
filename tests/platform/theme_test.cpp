#include "platform/theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vemra::platform {
namespace {

TEST(Theme, ColorScheme) {
  EXPECT_FALSE(color_scheme_is_dark(std::nullopt));  // no desktop answer: light
  EXPECT_FALSE(color_scheme_is_dark(0u));
  EXPECT_TRUE(color_scheme_is_dark(1u));
  EXPECT_FALSE(color_scheme_is_dark(2u));
}

TEST(Theme, AccentColor) {
  EXPECT_EQ(accent_color_from_rgb(0.0, 120.0 / 255, 212.0 / 255), 0x0078D4u);
  EXPECT_EQ(accent_color_from_rgb(1.0, 0.5, 0.0), 0xFF8000u);
  EXPECT_EQ(accent_color_from_rgb(-1.0, -1.0, -1.0), kDefaultAccentColor);  // "not set"
  EXPECT_EQ(accent_color_from_rgb(1.5, 0.0, 0.0), kDefaultAccentColor);
  EXPECT_EQ(accent_color_from_rgb(std::nan(""), 0.0, 0.0), kDefaultAccentColor);
  EXPECT_EQ(accent_color_from_rgb(std::nullopt, 0.0, 0.0), kDefaultAccentColor);
  EXPECT_EQ(accent_color_from_abgr(0xFFD47800u), 0x0078D4u);
}

}  // namespace
}  // namespace vemra::platform
