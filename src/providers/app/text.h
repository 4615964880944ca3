// Text rules shared by the discovery steps: Unicode trimming and lower case, ASCII folding,
// the lossy text of paths and the parts of a file name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vemra::discovery {

// Without leading and trailing Unicode white space.
std::string_view trim_view(std::string_view text);
inline std::string trim(std::string_view text) { return std::string(trim_view(text)); }
bool is_blank(std::string_view text);

// Full Unicode lower-case mapping; invalid sequences become U+FFFD first.
std::string unicode_lower(std::string_view text);

std::string ascii_lower(std::string_view text);
bool iequals_ascii(std::string_view a, std::string_view b);
bool istarts_with_ascii(std::string_view text, std::string_view prefix);

// The path's text with invalid sequences replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The file name without its last extension, and the last extension without its dot; none when
// there is none or it is not valid text. ".bashrc" has the stem ".bashrc" and no extension.
std::optional<std::string> file_stem_text(const std::filesystem::path& path);
std::optional<std::string> extension_text(const std::filesystem::path& path);
bool has_extension_ascii(const std::filesystem::path& path, std::string_view ext);

// Writes one line to the error stream in a single call, so that lines of threads do not mix.
void write_error_line(std::string_view line);

bool env_present(const char* name);

}  // namespace vemra::discovery
