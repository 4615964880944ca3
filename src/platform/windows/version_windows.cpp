#include "platform/windows/version_windows_p.h"

#include <windows.h>

#include "platform/pe_version.h"
#include "platform/win_util.h"

namespace vemra::platform::windows_desktop {

std::optional<std::vector<std::uint8_t>> system_file_version_info(const std::filesystem::path& path) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0 || size > kMaxVersionBlockBytes) return std::nullopt;
  std::vector<std::uint8_t> block(size, 0);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return std::nullopt;
  return block;
}

std::optional<std::string> system_version_text(std::vector<std::uint8_t>& block, std::string_view sub_block) {
  const std::wstring path = windows::wide_from_utf8(sub_block);
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || value == nullptr || length == 0) {
    return std::nullopt;
  }
  std::wstring_view text(static_cast<const wchar_t*>(value), length);
  text = text.substr(0, text.find(L'\0'));
  return windows::utf8_from_wide(text);
}

}  // namespace vemra::platform::windows_desktop
