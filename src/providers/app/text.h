// Text rules of the discovery steps beyond utils/text.h: Unicode lower case, the lossy text of
// paths and the parts of a file name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "utils/text.h"

namespace vemra::discovery {

// Full Unicode lower-case mapping; invalid sequences become U+FFFD first.
std::string unicode_lower(std::string_view text);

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
// The value of an environment variable as UTF-8; none when it is unset or not valid text.
std::optional<std::string> env_text(const std::string& name);

// Old names of rules in utils/text.h, for callers not moved to them yet.
using vemra::is_blank;
using vemra::trim_view;
inline bool iequals_ascii(std::string_view a, std::string_view b) { return equals_ignore_ascii_case(a, b); }

}  // namespace vemra::discovery
