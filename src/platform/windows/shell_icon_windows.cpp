#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "platform/shell_icon.h"
#include "platform/shell_launch.h"
#include "platform/windows/win_util_p.h"

namespace vemra::platform {
namespace {

// Blue, green, red, alpha bytes of a bitmap, top-down rows; nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> read_icon_bitmap_bits(HBITMAP bitmap, std::uint32_t width,
                                                               std::uint32_t height) {
  if (bitmap == nullptr) return std::nullopt;
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(width) * height * 4, 0);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const HDC dc = GetDC(nullptr);
  if (dc == nullptr) return std::nullopt;
  const int lines = GetDIBits(dc, bitmap, 0, height, bits.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (lines == 0) return std::nullopt;
  return bits;
}

std::optional<RgbaImage> icon_to_rgba(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) {
    DestroyIcon(icon);
    return std::nullopt;
  }
  std::optional<RgbaImage> image;
  if (auto color = read_icon_bitmap_bits(info.hbmColor, kShellIconSize, kShellIconSize)) {
    const auto mask = read_icon_bitmap_bits(info.hbmMask, kShellIconSize, kShellIconSize);
    image = icon_bitmaps_to_rgba(std::move(*color), mask ? &*mask : nullptr, kShellIconSize, kShellIconSize);
  }
  DestroyIcon(icon);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return image;
}

// A shell namespace item's image from its image factory, accepted at 1..128 pixels a side.
std::optional<RgbaImage> namespace_item_image(std::string_view path, std::uint32_t size) {
  windows::ComApartment com;
  if (!com.ok()) return std::nullopt;
  windows::ComPtr<IShellItemImageFactory> factory;
  HRESULT hr = E_FAIL;
  if (const auto list = decode_shell_id_list(path)) {
    hr = SHCreateItemFromIDList(reinterpret_cast<PCIDLIST_ABSOLUTE>(list->data()), IID_IShellItemImageFactory,
                                factory.put_void());
  } else {
    const std::wstring name = windows::wide_from_utf8(path);
    hr = SHCreateItemFromParsingName(name.c_str(), nullptr, IID_IShellItemImageFactory, factory.put_void());
  }
  if (FAILED(hr) || !factory) return std::nullopt;
  HBITMAP bitmap = nullptr;
  const SIZE wanted{static_cast<LONG>(size), static_cast<LONG>(size)};
  if (FAILED(factory->GetImage(wanted, SIIGBF_ICONONLY, &bitmap)) || bitmap == nullptr) return std::nullopt;
  BITMAP facts{};
  std::optional<RgbaImage> image;
  if (GetObjectW(bitmap, sizeof facts, &facts) != 0 && facts.bmWidth >= 1 && facts.bmWidth <= 128 &&
      facts.bmHeight != 0 && std::abs(facts.bmHeight) <= 128) {
    const auto w = static_cast<std::uint32_t>(facts.bmWidth);
    const auto h = static_cast<std::uint32_t>(std::abs(facts.bmHeight));
    if (auto bits = read_icon_bitmap_bits(bitmap, w, h)) image = icon_bitmaps_to_rgba(std::move(*bits), nullptr, w, h);
  }
  DeleteObject(bitmap);
  return image;
}

}  // namespace

std::optional<RgbaImage> load_shell_icon_rgba(std::string_view path, bool by_type_only, std::uint32_t size) {
  if (!by_type_only && is_shell_namespace_target(path)) return namespace_item_image(path, size);
  const std::wstring wide = windows::wide_from_utf8(path);
  SHFILEINFOW info{};
  const UINT flags = SHGFI_ICON | (by_type_only ? SHGFI_USEFILEATTRIBUTES : 0);
  const DWORD attributes = by_type_only ? FILE_ATTRIBUTE_NORMAL : 0;
  if (SHGetFileInfoW(wide.c_str(), attributes, &info, sizeof info, flags) == 0 || info.hIcon == nullptr) {
    return std::nullopt;
  }
  return icon_to_rgba(info.hIcon);
}

}  // namespace vemra::platform
