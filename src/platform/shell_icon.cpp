#include "platform/shell_icon.h"

#include <utility>

namespace vemra::platform {

std::optional<RgbaImage> icon_bitmaps_to_rgba(std::vector<std::uint8_t> color, const std::vector<std::uint8_t>* mask,
                                              std::uint32_t width, std::uint32_t height) {
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
  if (width == 0 || height == 0 || color.size() != bytes) return std::nullopt;
  bool has_alpha = false;
  for (std::size_t i = 3; i < bytes; i += 4) {
    if (color[i] != 0) {
      has_alpha = true;
      break;
    }
  }
  if (!has_alpha) {
    const bool mask_usable = mask != nullptr && mask->size() == bytes;
    for (std::size_t i = 0; i < bytes; i += 4) {
      // The AND mask: white is transparent, black is opaque.
      const bool transparent =
          mask_usable && ((*mask)[i] >= 128 || (*mask)[i + 1] >= 128 || (*mask)[i + 2] >= 128);
      color[i + 3] = transparent ? 0 : 255;
    }
  }
  for (std::size_t i = 0; i < bytes; i += 4) std::swap(color[i], color[i + 2]);
  return RgbaImage{std::move(color), width, height};
}

}  // namespace vemra::platform
