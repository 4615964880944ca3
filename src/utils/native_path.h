// Paths in the system's native form and their UTF-8 text. The records keep text as UTF-8, so
// every path crosses this conversion: on Linux a path is bytes that need not be UTF-8; on Windows
// it is UTF-16 with either slash as separator, where an unpaired surrogate has no UTF-8 form.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vemra {

// UTF-8 to a native path: the bytes as they are on Linux; on Windows bytes that are not UTF-8
// become U+FFFD.
std::filesystem::path path_from_utf8(std::string_view utf8);

// The UTF-8 form of a native path, or nothing when it has none.
std::optional<std::string> utf8_from_path(const std::filesystem::path& path);

// The path's lossy text, with U+FFFD for what has no UTF-8 form: for messages, traces and keys.
std::string path_text(const std::filesystem::path& path);

// The file name without its last extension, and the last extension without its dot; none when
// there is none or it is not valid text. ".bashrc" has the stem ".bashrc" and no extension.
std::optional<std::string> file_stem_text(const std::filesystem::path& path);
std::optional<std::string> extension_text(const std::filesystem::path& path);
// Whether the last extension (without its dot) is `ext`, ignoring ASCII case.
bool has_extension_ascii(const std::filesystem::path& path, std::string_view ext);

// The value of an environment variable as UTF-8; none when it is unset or not valid text.
std::optional<std::string> env_text(const std::string& name);
// The value of an environment variable as a path, whatever its text (the empty one included);
// none when it is unset.
std::optional<std::filesystem::path> env_path(const std::string& name);

}  // namespace vemra
