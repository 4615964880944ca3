// Paths in the system's native form and their UTF-8 text. The records keep text as UTF-8, so
// every path crosses this conversion: on Linux a path is bytes that need not be UTF-8; on Windows
// it is UTF-16 with either slash as separator, where an unpaired surrogate has no UTF-8 form.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Whether the path names one place whatever the working folder. On Windows: a drive and a root
// ("C:\x"), or a network or device prefix ("\\server\share", "\\?\C:\x", "\\?\UNC\server\share",
// "\\.\pipe\x"), with either slash; this tool chain's std::filesystem finds no root name in the
// prefixed forms and calls them relative. On Linux: a leading "/".
bool is_absolute_path(const std::filesystem::path& path);

// `relative` inside `base`, or `relative` itself when it is absolute (`/` would put a network
// path on the base's drive).
std::filesystem::path join_path(const std::filesystem::path& base, const std::filesystem::path& relative);

// The value of an environment variable as UTF-8; none when it is unset or not valid text.
std::optional<std::string> env_text(const std::string& name);
// The value of an environment variable as a path, whatever its text (the empty one included);
// none when it is unset.
std::optional<std::filesystem::path> env_path(const std::string& name);

// The folders of PATH in order, split as the system splits it: at ";" on Windows, where a
// folder may stand in double quotes, at ":" on Linux. Empty entries are left out.
std::vector<std::filesystem::path> search_path_folders();

}  // namespace vemra
