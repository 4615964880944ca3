// Small text helpers shared by the launch, version, manifest and desktop-entry readers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "utils/text.h"

namespace vemra::platform {

// Old names of the trimming rules in utils/text.h, for callers not moved to them yet.
inline std::string_view trim_unicode_space(std::string_view text) { return trim_view(text); }
inline bool contains_unicode_space(std::string_view text) { return contains_white_space(text); }

// UTF-16 little-endian units to UTF-8: cut at the first NUL, invalid units replaced by U+FFFD.
std::string utf16le_to_utf8(const std::uint8_t* data, std::size_t units);

// A path as UTF-8 text on every system (the narrow form is the ANSI code page on Windows).
std::string path_to_utf8(const std::filesystem::path& path);

// Full lower-casing of UTF-8 text for keys (U+0130 becomes "i" + U+0307); invalid bytes are
// replaced by U+FFFD.
std::string unicode_lower(std::string_view text);

}  // namespace vemra::platform
