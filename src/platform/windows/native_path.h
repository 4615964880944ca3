// Paths in Windows' native form: UTF-16 with either slash as separator. The records keep text
// as UTF-8, so every path crosses this conversion; an unpaired surrogate has no UTF-8 form.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vemra::windows {

// UTF-8 to a native path; bytes that are not UTF-8 become U+FFFD.
std::filesystem::path path_from_utf8(std::string_view utf8);

// The UTF-8 form of a native path, or nothing when it holds an unpaired surrogate.
std::optional<std::string> utf8_from_path(const std::filesystem::path& path);

// The same with U+FFFD for each unpaired surrogate, for messages and traces.
std::string utf8_lossy_from_path(const std::filesystem::path& path);

}  // namespace vemra::windows
