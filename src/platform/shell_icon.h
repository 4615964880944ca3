// Icons of files, folders, file types and apps-folder items as plain RGBA images that the user
// interface can draw. Nothing is cached here; the callers keep their own icon caches.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vemra::platform {

inline constexpr std::uint32_t kShellIconSize = 32;
inline constexpr std::uint32_t kMaxShellIconSize = 128;

// Four bytes a pixel (red, green, blue, alpha), rows top to bottom without padding; alpha as the
// source has it, not premultiplied.
struct RgbaImage {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const RgbaImage&) const = default;
};

// Blue-green-red-alpha icon pixels to RGBA. When no pixel has alpha (an icon without an alpha
// channel) the mask decides: a mask pixel with any of blue, green or red at 128 or more is
// transparent, else opaque; without a usable mask the icon is opaque. Nothing when the colour
// pixels do not fill width x height.
std::optional<RgbaImage> icon_bitmaps_to_rgba(std::vector<std::uint8_t> color_bgra,
                                              const std::vector<std::uint8_t>* mask_bgra, std::uint32_t width,
                                              std::uint32_t height);

// ---- platform layer -------------------------------------------------------------------------

// The icon the desktop shows for a path at size x size pixels (clamped to 1..128): by file type
// only (the file need not exist), or for the path itself (a folder, a file by its content type,
// a desktop entry by its Icon), or for an apps-folder item. Nothing when none can be had.
// Safe to call from background jobs once the application object exists.
std::optional<RgbaImage> load_shell_icon_rgba(std::string_view path, bool by_type_only,
                                              std::uint32_t size = kShellIconSize);

// One large icon among the icon resources of a file (a program, a library, an icon file), by its
// index as a shortcut's icon location gives it (a negative index names a resource ID), at
// kShellIconSize pixels; nothing when the file has no such icon.
std::optional<RgbaImage> load_indexed_icon_rgba(std::string_view path, std::int32_t index);

}  // namespace vemra::platform
