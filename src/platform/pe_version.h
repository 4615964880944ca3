// The version resource of a Windows program file (PE image), read without the Windows API:
// the resource tree of the image leads to the VS_VERSIONINFO block, whose nodes are then looked
// up by path as VerQueryValueW does. Every offset is checked against the file and the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vemra::platform {

inline constexpr std::size_t kMaxVersionBlockBytes = 2 * 1024 * 1024;

// The whole version resource of a program file; nothing when the file is not a PE image, has
// no version resource, or the resource is empty or larger than kMaxVersionBlockBytes.
std::optional<std::vector<std::uint8_t>> read_file_version_info(const std::filesystem::path& path);

struct VersionValue {
  std::size_t offset = 0;  // into the block
  std::size_t length = 0;  // UTF-16 units for text values, bytes for binary ones
  bool is_text = false;
};

// One lookup by sub-block path such as "\StringFileInfo\040904b0\ProductName" or
// "\VarFileInfo\Translation" (keys compared ignoring ASCII case); nothing when the path is not
// there or its value is empty. A text value's length never reaches past its node.
std::optional<VersionValue> query_version_value(const std::vector<std::uint8_t>& block, std::string_view sub_block);

}  // namespace vemra::platform
