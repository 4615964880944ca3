#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <climits>
#include <vector>

#include "platform/shell_icon.h"
#include "platform/shell_launch.h"
#include "platform/win_util.h"
#include "platform/windows/shell_icon_windows_p.h"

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

// The image factory's picture of a shell item, accepted at 1..128 pixels a side.
std::optional<RgbaImage> factory_image(IShellItemImageFactory* factory, std::uint32_t size) {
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

// The file-information icon of an item ID list; null when there is none.
HICON id_list_icon(PCIDLIST_ABSOLUTE list) {
  SHFILEINFOW info{};
  if (SHGetFileInfoW(reinterpret_cast<LPCWSTR>(list), 0, &info, sizeof info, SHGFI_ICON | SHGFI_PIDL) == 0) {
    return nullptr;
  }
  return info.hIcon;
}

// The file-information icon of a namespace item: of its own ID list, else of the list its name
// parses to. COM must be set up on the thread.
HICON namespace_item_icon(std::string_view path, PCIDLIST_ABSOLUTE id_list) {
  if (id_list != nullptr) return id_list_icon(id_list);
  PIDLIST_ABSOLUTE parsed = nullptr;
  HICON icon = nullptr;
  if (SUCCEEDED(SHParseDisplayName(windows::wide_from_utf8(path).c_str(), nullptr, &parsed, 0, nullptr)) &&
      parsed != nullptr) {
    icon = id_list_icon(parsed);
  }
  CoTaskMemFree(parsed);
  return icon;
}

PCIDLIST_ABSOLUTE as_id_list(const std::optional<std::vector<std::uint8_t>>& bytes) {
  return bytes ? reinterpret_cast<PCIDLIST_ABSOLUTE>(bytes->data()) : nullptr;
}

// A shell namespace item's image from its image factory, else its file-information icon. The
// icon is converted once COM is let go of.
std::optional<RgbaImage> namespace_item_image(std::string_view path, std::uint32_t size) {
  HICON icon = nullptr;
  {
    windows::ComApartment com;
    if (!com.ok()) return std::nullopt;
    windows::ComPtr<IShellItemImageFactory> factory;
    const auto list = decode_shell_id_list(path);
    const HRESULT hr =
        list ? SHCreateItemFromIDList(as_id_list(list), IID_IShellItemImageFactory, factory.put_void())
             : SHCreateItemFromParsingName(windows::wide_from_utf8(path).c_str(), nullptr, IID_IShellItemImageFactory,
                                           factory.put_void());
    if (SUCCEEDED(hr) && factory) {
      if (auto image = factory_image(factory.get(), size)) return image;
    }
    icon = namespace_item_icon(path, as_id_list(list));
  }
  if (icon == nullptr) return std::nullopt;
  return icon_to_rgba(icon);
}

}  // namespace

std::optional<RgbaImage> namespace_item_file_icon(std::string_view path) {
  HICON icon = nullptr;
  {
    windows::ComApartment com;
    if (!com.ok()) return std::nullopt;
    icon = namespace_item_icon(path, as_id_list(decode_shell_id_list(path)));
  }
  if (icon == nullptr) return std::nullopt;
  return icon_to_rgba(icon);
}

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

std::optional<RgbaImage> load_indexed_icon_rgba(std::string_view path, std::int32_t index) {
  HICON large = nullptr;
  const UINT extracted = ExtractIconExW(windows::wide_from_utf8(path).c_str(), index, &large, nullptr, 1);
  if (extracted == 0 || extracted == UINT_MAX || large == nullptr) return std::nullopt;
  return icon_to_rgba(large);  // releases the icon and its bitmaps
}

}  // namespace vemra::platform
