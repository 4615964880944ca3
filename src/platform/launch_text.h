// Small text helpers shared by the launch, version, manifest and desktop-entry readers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "utils/utf8.h"  // is_valid_utf8, append_utf8

namespace vemra::platform {

bool equals_ignore_ascii_case(std::string_view a, std::string_view b);
bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix);
std::string ascii_lower(std::string_view text);

// Trims ASCII white space (blank, tab, line breaks, vertical tab, form feed).
std::string_view trim_ascii_space(std::string_view text);
// Trims characters with the Unicode White_Space property (text must be UTF-8).
std::string_view trim_unicode_space(std::string_view text);
// Whether the UTF-8 text holds any character with the Unicode White_Space property.
bool contains_unicode_space(std::string_view text);

// UTF-16 little-endian units to UTF-8: cut at the first NUL, invalid units replaced by U+FFFD.
std::string utf16le_to_utf8(const std::uint8_t* data, std::size_t units);

// A path as UTF-8 text on every system (the narrow form is the ANSI code page on Windows).
std::string path_to_utf8(const std::filesystem::path& path);

// Full lower-casing of UTF-8 text for keys (U+0130 becomes "i" + U+0307); invalid bytes are
// replaced by U+FFFD.
std::string unicode_lower(std::string_view text);

}  // namespace vemra::platform
