// The system theme as the desktop reports it, turned into what the windows use.
#pragma once

#include <cstdint>
#include <optional>

namespace vemra::platform {

// The accent colour when the desktop offers none (0xRRGGBB).
inline constexpr std::uint32_t kDefaultAccentColor = 0x0078D4;

// The desktop's colour-scheme preference: 0 no preference, 1 dark, 2 light. Anything but
// dark is light.
bool color_scheme_is_dark(std::optional<std::uint32_t> color_scheme);

// An accent of three channels in 0..1 as 0xRRGGBB; channels outside 0..1 (the desktop's way
// of saying "not set") or missing give the default.
std::uint32_t accent_color_from_rgb(std::optional<double> red, std::optional<double> green,
                                    std::optional<double> blue);

// A stored 0xAABBGGRR value as 0xRRGGBB, without the alpha byte.
std::uint32_t accent_color_from_abgr(std::uint32_t abgr);

}  // namespace vemra::platform
