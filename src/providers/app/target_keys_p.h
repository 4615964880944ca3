// Keys by which the same program, file, web page or packaged application is recognised in the
// different spellings that different sources give it. Paths compare case-sensitively here, and
// without regard to case on Windows.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/path.h"
#include "core/model/search_result.h"

namespace vemra::discovery {

inline constexpr std::string_view kAppsFolderPrefix = "shell:AppsFolder\\";

// Trimmed text beginning with "shell:" (ASCII case ignored) or "::".
bool is_shell_namespace_target(std::string_view target);

// Normal form of a path: "file:" URLs turned into paths, "." and ".." resolved, repeated
// separators dropped; with VEMRA_RESOLVE_LINKS the file system's final path. Letter case stays.
// On Windows: short names made long, "\\" as the separator, a leading "\\\\" kept and the whole
// text in Unicode lower case.
std::string canonical_file_path(std::string_view path);
inline std::string canonical_file_path(const std::filesystem::path& path) {
  return canonical_file_path(std::string_view(native_path_text(path)));
}

bool is_web_url(std::string_view target);
std::optional<std::string> url_identity(std::string_view text);
// The target's own identity, else the first argument word (quotes stripped) that has one.
std::optional<std::string> url_identity_of_target(std::string_view target, const std::optional<std::string>& arguments);
// The AUMID inside "shell:AppsFolder\<aumid>" (prefix ASCII case ignored), quotes and blanks removed.
std::optional<std::string> aumid_from_target(std::string_view text);

std::optional<std::string> file_system_key(std::string_view target);
std::optional<std::string> launch_entry_fs_key(const LaunchEntry& entry);
bool same_file_system_key(const LaunchEntry& a, const LaunchEntry& b);

// Resolves a path stored in a shortcut: variables expanded, a relative result joined to the
// shortcut's folder; the fallback when there is no path.
std::filesystem::path resolve_shortcut_path(const std::filesystem::path& shortcut_file,
                                            const std::optional<std::filesystem::path>& path,
                                            const std::filesystem::path& fallback);
// "%NAME%" references replaced by the variables' values; unknown ones stay as written.
std::string expand_env_references(std::string_view path);

// The ASCII letters and digits, lower case.
std::string alnum_key(std::string_view text);

bool package_identity_conflict(const SearchResult& a, const SearchResult& b);

}  // namespace vemra::discovery
