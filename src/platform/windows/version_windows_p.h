// Version resources as Windows itself reads them (GetFileVersionInfoW, VerQueryValueW); the
// program reads them with the portable reader, and this is what that reader is held against.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::platform::windows_desktop {

// The version block of a file; nothing when it has none or it is larger than 2 MiB.
std::optional<std::vector<std::uint8_t>> system_file_version_info(const std::filesystem::path& path);

// A text value of the block ("\StringFileInfo\040904b0\ProductName"), cut at its first NUL;
// nothing when the lookup fails or gives an empty value.
std::optional<std::string> system_version_text(std::vector<std::uint8_t>& block, std::string_view sub_block);

}  // namespace vemra::platform::windows_desktop
